"""SIP over TLS and SRTP through the whole product: Tavelink, the handset
emulator and the SIP bridge under Wine, the shipped baresip.exe started by
the bridge (Start=, Config=; srtp loaded before the account), the account
in the bridge's INI as the SIP account page writes it (Transport=tls,
MediaEncryption=required, the password typed into the page), the test
registrar with Kamailio's TLS module on 127.0.0.1 and a native far party
(user 5551234, SRTP required, registered over UDP). The registrar's
certificate comes from the test's authority, made trusted in the prefix's
Windows root store (tls_certs.trust). One story after another:

- the password typed and saved: the bridge registers over TLS; the tray's
  tooltip and the page say "Registered as ...", the handset is idle, the
  registrar's contact for the agent is a TLS one;
- a call dialled from the handset reaches the far party through the proxy,
  SRTP both ways: each side receives the other's tone, the far party
  reports the audio secure, and the tooltip says "Call encrypted (SRTP)"
  during the call and no longer after it;
- a registrar whose certificate is from an authority Windows does not
  trust, and one whose certificate is for another host (libre has no hosts
  file, so the account names 127.0.0.1 and the certificate does not: an IP
  mismatch): each refused, the bridge's SIPSTATE CERT carries baresip's
  reason, the handset shows BAD CERTIFICATE, the tooltip "Certificate not
  trusted: <reason>" (cut to the tooltip's 63 characters) and the page
  the whole sentence; nothing registered;
- the proxy set back to the trusted registrar and media encryption set to
  "when offered": registered again, the reason gone from the tooltip and
  the handset;
- a call from the handset's contact list to a far party without SRTP
  (bob): in the clear, tones both ways, the tooltip "Call not encrypted"
  during the call.

The account's proxy (and at the end its media encryption) is changed
between the stories by rewriting its line in the INI the page wrote while
Tavelink and the bridge are stopped, so
that each baresip process sees one account change (docs/sip-bridge.md,
the registrar section: more crash the Windows build).

What the user sees is read off the emulator's LCD and Tavelink's tray and
page trace lines; the network's side is the registrar's location table
and the far agent's ctrl_tcp."""
import re

import harness
import registrar
import sip_stage
import test_sip_account_register as account
import tls_certs
from registrar import DOMAIN, Registrar
from sip_stage import DEVICE_TONE, FAR_TONE, FAR_USER, IDLE, check_tone
from test_sip_account_register import AOR, PASSWORD, USER, pcm_seconds
from test_sip_tls import far_agent

ENCRYPTED = "Call encrypted (SRTP)"
CLEAR = "Call not encrypted"
PLAIN_USER, PLAIN_TONE = "bob", sip_stage.SECOND_TONE  # the far party without SRTP
UNTRUSTED = "Certificate not trusted: "
TIP_CHARS = 63

# The shipped baresip's configuration of the account stories with srtp
# loaded before the account module, which refuses an account with
# mediaenc otherwise.
WINDOWS_CONFIG = account.WINDOWS_CONFIG.replace("module_app account.so", "module srtp.so\nmodule_app account.so")
assert "module srtp.so\nmodule_app account.so" in WINDOWS_CONFIG


def proxy_line(reg):
    return f"OutboundProxy=sip:127.0.0.1:{reg.tls_port}"


class TlsStage(account.AccountStage):
    """The account stage over TLS: a Kamailio with a certificate from the
    test's own authority (trusted in the prefix's root store), a far party
    that requires SRTP and a plain one, and an account that requires it."""
    CONFIG = WINDOWS_CONFIG
    REGISTER_SECONDS = 60

    def start(self):
        registrar.require_tls()
        return super().start()

    def stage_parties(self, work, mode401):
        self.certs = tls_certs.make(work / "certs")
        tls_certs.trust(self.s, self.certs.ca)
        self.reg = Registrar(work / "registrar", tls=self.certs.server).start()
        self.far = far_agent(work / "far", FAR_USER, FAR_TONE)
        registrar.register(self.far, self.reg.account_line(FAR_USER, regint=600, extra=";mediaenc=srtp-mand"))
        self.plain = registrar.agent(work / "plain", PLAIN_USER, PLAIN_TONE)
        registrar.register(self.plain, self.reg.account_line(PLAIN_USER, regint=600))

    def contact_lines(self):
        return [f'"Far Party" <sip:{FAR_USER}@{DOMAIN}>', f'"Plain Party" <sip:{PLAIN_USER}@{DOMAIN}>']

    def account_lines(self):
        return f"{proxy_line(self.reg)}\r\nTransport=tls\r\nMediaEncryption=required\r\n"

    def account_keys(self):
        """{key: value} of the INI's [Account] section as it is now."""
        keys, inside = {}, False
        for line in self.ini.read_text().splitlines():
            if line.startswith("["):
                inside = line.strip().lower() == "[account]"
            elif inside and "=" in line:
                k, v = line.split("=", 1)
                keys[k.strip()] = v.strip()
        return keys

    def restart_with(self, reg, encryption=None):
        """Tavelink and the bridge (with its baresip) stopped, the account's
        proxy in the INI the page wrote set to `reg`'s TLS port (and its
        media encryption to `encryption`), both started again: the fresh
        baresip gets the account once. Returns the bridge's output mark to
        wait from: 0, the new bridge's first line."""
        self.stop_programs()
        text = self.ini.read_text()
        lines = [proxy_line(reg)] + ([f"MediaEncryption={encryption}"] if encryption else [])
        for line in lines:
            key = line.split("=", 1)[0]
            text, n = re.subn(rf"(?m)^{key}=.*$", line, text)
            assert n == 1, f"no single {key} line in the INI:\n{text}"
        self.ini.write_text(text)
        self.start_programs()
        return 0

    def close_agents(self):
        if getattr(self, "plain", None) is not None:
            self.plain.stop()
        super().close_agents()

    def tooltip(self):
        return self.tray()[2]


# ------------------------------------------------------------------ stories
def registered_over_tls(st):
    since = st.type_password(PASSWORD)
    keys = st.account_keys()
    # The page wrote the whole section; the choices the story relies on are
    # the ones it kept.
    assert keys.get("Transport") == "tls" and keys.get("MediaEncryption") == "required", keys
    assert keys.get("PasswordDpapi") and "Password" not in keys, keys
    st.wait_sip_state(rf"REGISTERED {re.escape(AOR)}", since=since)
    st.wait_shown(f"Registered as {AOR}", f"Registered as {AOR}", None, timeout=20)
    line = st.bridge.find_lines(r"^BARESIP> uanew .*$", start=since)[-1].group(0)
    assert ";transport=tls>" in line and f'outbound="sip:127.0.0.1:{st.reg.tls_port};transport=tls"' in line \
        and ";mediaenc=srtp-mand" in line and PASSWORD not in line, line
    contacts = st.reg.wait_contact(USER)
    print(f"figure: registered over TLS: {contacts}", flush=True)
    # Over TLS the contact is the agent's TLS address, not its UDP port.
    assert any(re.fullmatch(rf"sip:{USER}-\w+@127\.0\.0\.1:\d+;transport=tls", c) for c in contacts), contacts
    st.wait_contacts()
    st.wait_screen(lambda t: IDLE in t or "Missed Call" in t, what="the idle screen")


def srtp_call_from_the_handset(st):
    far_dumps = list(st.far.dumps.glob("*.wav"))
    st.heard.unlink(missing_ok=True)
    since, far_events = st.mark(), st.far.mark()
    st.press(*FAR_USER)
    st.wait_screen(FAR_USER)
    st.press("send")
    st.bridge.wait_for_line(rf"^BARESIP> dial sip:{FAR_USER}@{re.escape(DOMAIN)}$", start=since)
    incoming = st.far.wait_event("CALL_INCOMING", since=far_events)
    assert incoming["peeruri"] == f"sip:{USER}@{DOMAIN}", incoming
    st.far.command("accept")
    st.wait_screen("IN PROGRESS...")
    secure = st.far.wait_event("CALL_MENC", since=far_events, param="0,audio")
    suite = st.bridge.wait_for_line(r"^OUT: SIPCALL \d+ MEDIA ENCRYPTED (\S+)$", start=since).group(1)
    print(f"figure: far party secure: {secure.get('param')!r}; bridge: encrypted {suite}", flush=True)
    harness.wait_for_value(st.tooltip, lambda t: t.endswith(" - " + ENCRYPTED) and len(t) <= TIP_CHARS,
                           timeout=20, what=f"the tooltip ending {ENCRYPTED!r} during the call")
    print(f"figure: tooltip during the call: {st.tooltip()!r}", flush=True)
    heard_far = st.wait_audio(st.far, far_dumps)
    harness.wait_until(lambda: pcm_seconds(st.heard) >= 2.0, timeout=30, what="2 s of audio at the handset's side")
    # Still encrypted at the end of the call: no other state came between.
    assert st.tooltip().endswith(" - " + ENCRYPTED), st.tooltip()
    st.press("end")
    st.far.wait_event("CALL_CLOSED", since=far_events)
    st.wait_out(r"CALL \d+ STATUS FINISHED", since=since)
    st.wait_screen(IDLE)
    harness.wait_for_value(st.tooltip, lambda t: ENCRYPTED not in t and t.endswith(f"Registered as {AOR}"),
                           timeout=20, what="the tooltip without the call's privacy after it")
    check_tone(st.heard, FAR_TONE, "the handset's side received (SRTP)")
    check_tone(heard_far, DEVICE_TONE, "the far party received (SRTP)")
    st.bridge.assert_no_line(r"media in the clear", start=since)


# (story, the registrar's certificate, baresip's reason)
REFUSALS = [
    ("an authority Windows does not trust", "rogue", "unable to get local issuer certificate"),
    ("a certificate for another host", "wrong_host", "IP address mismatch"),
]


def refused_certificates(st):
    for what, pair, reason in REFUSALS:
        print(f"story: refused, {what}", flush=True)
        with Registrar(st.s.root / "sip" / f"registrar-{pair}", tls=getattr(st.certs, pair)) as bad:
            since = st.restart_with(bad)
            state = st.wait_sip_state(rf"CERT {re.escape(AOR)} .*", since=since, timeout=60)
            print(f"figure: {what}: SIPSTATE {state}", flush=True)
            assert state == f"CERT {AOR} {reason}", state
            sentence = UNTRUSTED + reason
            st.wait_shown(UNTRUSTED, sentence, "BAD CERTIFICATE", timeout=20)
            tip = st.tooltip()
            print(f"figure: {what}: tooltip {tip!r}, page {st.page_state()!r}, "
                  f"handset {st.screen_text().splitlines()!r}", flush=True)
            # The program's state first, then the sentence with as much of
            # the reason as the tooltip's 63 characters hold.
            m = re.fullmatch(rf"(.+) - {re.escape(UNTRUSTED)}(.+)", tip)
            assert m and len(tip) <= TIP_CHARS, tip
            shown = m.group(2)
            assert shown == reason or (shown.endswith("...") and len(shown) > 3 and
                                       reason.startswith(shown[:-3]) and len(tip) == TIP_CHARS), tip
            assert st.page_state() == sentence, st.page_state()
            assert not bad.contacts(USER), f"registered through a refused certificate: {bad.contacts(USER)}"


def trusted_again(st):
    """The proxy set back to the registrar with the trusted certificate, SRTP
    only when offered: the refusal is gone everywhere, registered again."""
    since = st.restart_with(st.reg, "offered")
    st.wait_sip_state(rf"REGISTERED {re.escape(AOR)}", since=since, timeout=60)
    st.wait_shown(f"Registered as {AOR}", f"Registered as {AOR}", None, timeout=20)
    assert UNTRUSTED not in st.tooltip(), st.tooltip()
    st.reg.wait_contact(USER)
    st.wait_contacts()
    st.wait_screen(lambda t: IDLE in t and "BAD CERTIFICATE" not in t, what="the idle screen without the reason")
    line = st.bridge.find_lines(r"^BARESIP> uanew .*$", start=since)[-1].group(0)
    assert ";mediaenc=srtp;" in line and f":{st.reg.tls_port};transport=tls" in line, line


def offered_call_in_the_clear(st):
    """SRTP offered to a far party that does not take it: the call goes
    ahead in the clear, and the tooltip says so."""
    far_dumps = list(st.plain.dumps.glob("*.wav"))
    st.heard.unlink(missing_ok=True)
    since, far_events = st.mark(), st.plain.mark()
    st.press("ok")
    st.wait_screen("Far Party")
    st.press("down")
    st.wait_screen("Plain Party")
    st.press("send")
    st.bridge.wait_for_line(rf"^BARESIP> dial sip:{PLAIN_USER}@{re.escape(DOMAIN)}$", start=since)
    st.plain.wait_event("CALL_INCOMING", since=far_events)
    st.plain.command("accept")
    st.wait_screen("IN PROGRESS...")
    st.bridge.wait_for_line(r"^call \d+ media in the clear$", start=since)
    harness.wait_for_value(st.tooltip, lambda t: t.endswith(" - " + CLEAR) and len(t) <= TIP_CHARS,
                           timeout=20, what=f"the tooltip ending {CLEAR!r} during the call")
    print(f"figure: tooltip during the plain call: {st.tooltip()!r}", flush=True)
    heard_far = st.wait_audio(st.plain, far_dumps)
    harness.wait_until(lambda: pcm_seconds(st.heard) >= 2.0, timeout=30, what="2 s of audio at the handset's side")
    st.press("end")
    st.plain.wait_event("CALL_CLOSED", since=far_events)
    st.wait_screen(IDLE)
    harness.wait_for_value(st.tooltip, lambda t: CLEAR not in t and t.endswith(f"Registered as {AOR}"),
                           timeout=20, what="the tooltip without the call's privacy after it")
    check_tone(st.heard, PLAIN_TONE, "the handset's side received (offered, in the clear)")
    check_tone(heard_far, DEVICE_TONE, "the far party received (offered, in the clear)")
    assert not st.bridge.find_lines(r"^OUT: SIPCALL \d+ MEDIA ENCRYPTED", start=since)
    assert not [e for e in st.plain.events[far_events:] if e.get("type") == "CALL_MENC"]


def test():
    with harness.Session("sip-tls-product") as s:
        st = TlsStage(s)
        try:
            st.start()
            for one in (registered_over_tls, srtp_call_from_the_handset, refused_certificates, trusted_again,
                        offered_call_in_the_clear):
                print(f"story: {one.__name__}", flush=True)
                one(st)
            assert st.program.running() and st.bridge.running()
            st.bridge.assert_no_line(r"^BARESIP-BROKEN|^OUT-FAILED")
        except AssertionError:
            noise = re.compile(r"(CMD: get (connstatus|userstatus)|OUT: (CONNSTATUS|USERSTATUS) \w+|ALSA .*)$")
            for p in ("bridge", "program"):
                if getattr(st, p, None) is not None:
                    lines = [x for x in getattr(st, p).lines if not noise.match(x)]
                    print(f"--- {p}'s last lines:\n" + "\n".join(lines[-80:]), flush=True)
            raise
        finally:
            st.close_agents()


if __name__ == "__main__":
    harness.main(test)
