"""The SIP account page under Wine, hosted by SettingsHost.exe, with [Peer]
naming the SIP bridge: a page of the sheet only then; an address that is not
sip:user@host is refused with a message on the page and nothing written;
typed fields, transport and media encryption written into the bridge's INI
[Account] in one write, the other keys and sections kept; the password never
in clear on disk, its blob decrypting (for this user) to the password typed;
an empty password field keeps the stored blob; the bridge's state shown live
and in the current language."""

import pathlib
import re

import gui_wait as gw
import harness
import sheet_driver as sd

ACCOUNT = 4  # audio, phone, ringing, version, account
ADDRESS, PASSWORD, AUTH_USER, TRANSPORT, ENCRYPTION, STATE, MESSAGE, SAVE = (
    1201, 1203, 1206, 1210, 1216, 1218, 1219, 1220)
PEER = "\r\n[Peer]\r\nProcessName=TavelinkSipBridge.exe\r\nPath=bridge\\TavelinkSipBridge.exe\r\n"
SHIPPED = (pathlib.Path(__file__).resolve().parents[2] / "bridge" / "TavelinkSipBridge.ini").read_bytes()
SECRET = "s3cret-pw!7"


def bridge_setup(folder):
    cfg = folder / "TavelinkCFG.ini"
    cfg.write_bytes(cfg.read_bytes() + PEER.encode())
    (folder / "bridge").mkdir(exist_ok=True)
    ini = folder / "bridge" / "TavelinkSipBridge.ini"
    ini.write_bytes(SHIPPED.replace(b"Domain=", b"Domain=corp.example.org"))
    return ini


def type_into(s, d, cid, text):
    """Replaces an edit's text: a click in it, End, Shift+Home, the text."""
    d.click(cid)
    s.key("End")
    s.key("shift+Home")
    s.key("BackSpace")
    if text:
        s.xdotool("type", "--delay", "20", text)


def save(s, d, host, want):
    mark = host.process.mark()
    d.click(SAVE)
    return host.process.wait_for_line(want, start=mark, timeout=20)


def test():
    with harness.Session("settings-account") as s:
        folder = s.install()

        # The Skype path: no account page, four tabs as always.
        host = sd.Host(s, folder)
        gw.show_sheet(s, host)
        assert len(host.layout()["tabs"]) == 4, host.layout()["tabs"]
        host.exit()

        ini = bridge_setup(folder)
        host = sd.Host(s, folder)
        gw.show_sheet(s, host)
        d = gw.Sheet(s, host.layout, host)
        d.refresh()
        assert len(d.layout["tabs"]) == 5, d.layout["tabs"]
        assert d.layout["titles"][ACCOUNT] == "SIP Account", d.layout["titles"]
        lay = d.tab(ACCOUNT)
        assert lay["texts"][STATE] == "No state from the SIP bridge yet", lay["texts"][STATE]
        assert lay["texts"][ADDRESS] == "", lay["texts"][ADDRESS]

        # Refused: not sip:user@host. Nothing is written.
        before = ini.read_bytes()
        type_into(s, d, ADDRESS, "alice@example.org")
        type_into(s, d, PASSWORD, SECRET)
        save(s, d, host, r"^ACCOUNT: refused \(1\)$")
        assert d.refresh()["texts"][MESSAGE] == "The address must be sip:user@host", d.layout["texts"][MESSAGE]
        assert ini.read_bytes() == before

        # Accepted: written whole, the password only as a blob.
        type_into(s, d, ADDRESS, "sip:alice@example.org")
        type_into(s, d, AUTH_USER, "alice01")
        d.choose(TRANSPORT, 2)        # TLS
        d.choose(ENCRYPTION, 2)       # Required
        save(s, d, host, r"^ACCOUNT: saved .*TavelinkSipBridge\.ini address=sip:alice@example\.org "
                         r"transport=2 encryption=2$")
        text = ini.read_text()
        section = re.search(r"\[Account\]\r?\n(.*?)(?:\r?\n\[|\Z)", text, re.S).group(1)
        keys = dict(re.findall(r"^(\w+)=(.*?)\r?$", section, re.M))
        assert keys["Address"] == "sip:alice@example.org", keys
        assert keys["AuthUser"] == "alice01" and keys["Transport"] == "tls", keys
        assert keys["MediaEncryption"] == "required" and keys["Domain"] == "corp.example.org", keys
        assert re.fullmatch(r"[A-Za-z0-9+/]+=*", keys["PasswordDpapi"]), keys
        assert "Password" not in keys and SECRET not in text, text
        assert "[Baresip]" in text and "[Bridge]" in text, text
        for f in folder.rglob("*"):
            if f.is_file() and f.stat().st_size < 4 << 20:
                assert SECRET.encode() not in f.read_bytes(), f
        assert not (folder / "bridge" / "TavelinkSipBridge.ini.new").exists()
        assert d.refresh()["texts"][MESSAGE] == "Saved: the SIP bridge applies it now"
        assert d.layout["texts"][PASSWORD] == "", "the typed password stays in the box"
        mark = host.request(sd.UNPROTECT)
        line = host.process.find_lines(r"^HOST: unprotected (\S+)$", start=mark)[-1].group(1)
        assert bytes.fromhex(line).decode() == SECRET, line
        blob = keys["PasswordDpapi"]

        # An empty password field keeps the stored blob.
        type_into(s, d, AUTH_USER, "")
        save(s, d, host, r"^ACCOUNT: saved ")
        keys2 = dict(re.findall(r"^(\w+)=(.*?)\r?$", ini.read_text(), re.M))
        assert keys2["PasswordDpapi"] == blob and keys2["AuthUser"] == "", keys2

        # The bridge's state, live while the page is open, and relabelled.
        mark = host.request(sd.SIP_STATE, 1)
        host.process.wait_for_line(r'^ACCOUNT: state "Registration refused \(403\): check the password"$',
                                   start=mark, timeout=10)
        mark = host.request(sd.SIP_STATE, 2)
        host.process.wait_for_line(r'^ACCOUNT: state "Registered as alice@example.org"$', start=mark, timeout=10)
        assert d.refresh()["texts"][STATE] == "Registered as alice@example.org"
        host.request(sd.LANGUAGE, 1)
        lay = d.refresh()
        assert lay["texts"][STATE] == "已注册为 alice@example.org", lay["texts"][STATE]
        assert d.combo(ENCRYPTION)[2] == "必需", d.combo(ENCRYPTION)
        assert d.combo(TRANSPORT)[2] == "TLS", d.combo(TRANSPORT)
        host.request(sd.LANGUAGE, 0)

        # Opened again: the stored account is shown, the password box empty.
        host.exit()
        host = sd.Host(s, folder)
        gw.show_sheet(s, host)
        d = gw.Sheet(s, host.layout, host)
        d.refresh()
        lay = d.tab(ACCOUNT)
        assert lay["texts"][ADDRESS] == "sip:alice@example.org", lay["texts"]
        assert lay["texts"][PASSWORD] == "" and d.combo(TRANSPORT)[2] == "TLS"

        # The fourth media encryption choice: DTLS-SRTP, its own INI word,
        # shown again as chosen, in each language's words.
        assert d.combo(ENCRYPTION)[:1] == (4,) and d.combo(ENCRYPTION)[2] == "Required", d.combo(ENCRYPTION)
        d.choose(ENCRYPTION, 3)
        save(s, d, host, r"^ACCOUNT: saved .* transport=2 encryption=3$")
        keys = dict(re.findall(r"^(\w+)=(.*?)\r?$", ini.read_text(), re.M))
        assert keys["MediaEncryption"] == "dtls" and keys["PasswordDpapi"] == blob, keys
        assert d.refresh()["texts"][MESSAGE] == "Saved: the SIP bridge applies it now"
        for language, text in ((0, "Required, DTLS-SRTP"), (1, "必需，DTLS-SRTP"), (2, "必要，DTLS-SRTP"),
                               (6, "必須、DTLS-SRTP")):
            host.request(sd.LANGUAGE, language)
            harness.wait_for_value(lambda: d.refresh() and d.combo(ENCRYPTION)[2], lambda v: v == text,
                                   timeout=10, what=f"the DTLS-SRTP choice in language {language}")
        host.request(sd.LANGUAGE, 0)
        host.exit()


if __name__ == "__main__":
    harness.main(test)
