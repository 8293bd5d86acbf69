"""The phone page under Wine, hosted by SettingsHost.exe: the contrast slider
and the contrast service, the ring tone and logo choosers (one at a time,
"Name too long!" at 200 characters), AutoRun and its Run entry, Run with
Skype, Synchronous; stored values of the wrong type."""

import pathlib

import gui_wait as gw
import harness
import sheet_driver as sd

KEY = harness.PROGRAM_KEY
RUN = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
PHONE = 1


def open_phone_page(s, host):
    gw.show_sheet(s, host)
    d = gw.Sheet(s, host.layout, host)
    d.refresh()
    d.tab(PHONE)
    return d


def test():
    with harness.Session("settings-phone") as s:
        folder = s.install()
        ring = folder / "Ring"
        long_dir = ring / ("d" * 90)
        long_dir.mkdir(parents=True, exist_ok=True)
        ok_name = "r" * 87 + ".wav"     # C:\Tavelink\Ring\<90>\<91>: 199 characters
        long_name = "r" * 88 + ".wav"   # 200 characters
        (long_dir / ok_name).write_bytes((ring / "ringtone.wav").read_bytes())
        (long_dir / long_name).write_bytes((ring / "ringtone.wav").read_bytes())
        ok_path = "C:\\Tavelink\\Ring\\" + "d" * 90 + "\\" + ok_name
        long_path = "C:\\Tavelink\\Ring\\" + "d" * 90 + "\\" + long_name
        assert len(ok_path) == 199 and len(long_path) == 200

        # Values of the wrong type: read as they are, never a crash.
        s.reg_add(KEY, "Contrast", "abc")
        s.reg_add(KEY, "Syn", "1")
        s.reg_add(KEY, "Autorun", 1, kind="REG_DWORD")
        host = sd.Host(s, folder)
        d = open_phone_page(s, host)
        assert host.process.running()
        assert d.slider(1011)[0] == 4, d.layout["values"][1011]  # contrast 32 with ContrastLow 20
        assert d.layout["values"][1115] == "1"
        host.exit()

        s.reg_add(KEY, "Contrast", 44, kind="REG_DWORD")
        s.reg_add(KEY, "Syn", 0, kind="REG_DWORD")
        s.reg_add(KEY, "Autorun", 0, kind="REG_DWORD")
        s.reg_add(KEY, "TavelinkPath", "C:\\Program Files\\Tavelink")
        host = sd.Host(s, folder)
        d = open_phone_page(s, host)
        lay = d.layout
        assert d.slider(1011)[0] == 8, lay["values"][1011]
        assert [lay["values"][i] for i in (1115, 1116, 1111)] == ["0", "0", "0"]
        assert host.state()["contrast"] == "44"

        # Contrast slider: released at p, the handset gets ContrastLow + 3p.
        d.drag(1011, 0.45)

        def released():
            p = d.refresh() and d.slider(1011)[0]
            return p, host.state()
        p, st = harness.wait_for_value(released, lambda v: 0 < v[0] < 8 and v[1]["contrast"] == str(20 + 3 * v[0])
                                       and v[1]["contrastRequest"] == "1", timeout=15,
                                       what="the contrast of the released slider")
        # The contrast service puts a value on the slider and the page in front.
        d.tab(0)
        host.request(sd.CONTRAST, 26)
        assert host.state()["page"] == "1"
        assert d.refresh() and d.slider(1011)[0] == 2

        # Ring tone chooser, opened in the current directory's Ring folder.
        mark = host.process.mark()
        d.click(1110)
        s.wait_for_window(name="^Open$", timeout=20)
        d.click(1113)  # the other chooser stays closed while one is open
        chooser = s.find_windows(name="^Open$", only_visible=True)
        assert len(chooser) == 1
        # Escape, which closes the chooser, is handled after the click; a
        # second chooser would be left on the screen.
        s.xdotool("windowfocus", "--sync", chooser[0], check=False)
        s.key("Escape")
        s.wait_no_window(name="^Open$", timeout=15, what="the chooser closed")
        assert len(host.process.find_lines(r"^SETTINGS: file chooser in ", start=mark)) == 1
        d.click(1110)
        s.wait_for_window(name="^Open$", timeout=20)
        d.type_into_chooser("ringtone.wav")
        harness.wait_until(lambda: s.reg_query(KEY, "MusicPath") is not None, timeout=15, what="MusicPath stored")
        assert s.reg_query(KEY, "MusicPath") == ("REG_SZ", "C:\\Tavelink\\Ring\\ringtone.wav")
        host.process.wait_for_line(r"^SENDMESSAGE: set ringtone 1 C:\\Tavelink\\Ring\\ringtone\.wav$", start=mark)
        assert d.refresh()["values"][1109] == "C:\\Tavelink\\Ring\\ringtone.wav"

        # 199 characters are taken, 200 give "Name too long!" and change nothing.
        d.click(1110)
        d.type_into_chooser(ok_path)
        harness.wait_until(lambda: s.reg_query(KEY, "MusicPath") == ("REG_SZ", ok_path), timeout=15,
                           what="a 199-character path stored")
        d.click(1110)
        d.type_into_chooser(long_path)
        box = s.wait_for_window(name="^Larkmere$", timeout=15)
        s.screenshot(pathlib.Path(s.root) / "too-long.png")
        s.xdotool("windowfocus", "--sync", box[0], check=False)
        s.key("Return")
        s.wait_no_window(name="^Larkmere$", timeout=15, what="the box closed")
        assert s.reg_query(KEY, "MusicPath") == ("REG_SZ", ok_path)
        assert d.refresh()["values"][1109] == ok_path
        assert not host.process.find_lines(r"^SENDMESSAGE: set ringtone 1 .*" + "r" * 88)

        # Logo chooser: the UI loop's logo path and "IconPath"; nothing to Skype.
        mark = host.process.mark()
        # (The choosers change the current directory, as the platform chooser
        # does, so the logo is named with its full path.)
        d.click(1113)
        d.type_into_chooser("C:\\Tavelink\\logo\\skype_128.bmp")
        harness.wait_until(lambda: s.reg_query(KEY, "IconPath") is not None, timeout=15, what="IconPath stored")
        assert s.reg_query(KEY, "IconPath") == ("REG_SZ", "C:\\Tavelink\\logo\\skype_128.bmp")
        assert host.state()["logo"] == "C:\\Tavelink\\logo\\skype_128.bmp"
        assert not host.process.find_lines(r"^SENDMESSAGE:", start=mark)

        # AutoRun: the Run entry points at the program folder's shortcut, quoted.
        d.click(1115, fx=0.1)
        s.wait_reg(RUN, "Tavelink", ("REG_SZ", "\"C:\\Program Files\\Tavelink\\Tavelink.lnk\""), timeout=15)
        s.wait_reg(KEY, "Autorun", ("REG_DWORD", 1), timeout=15)
        d.click(1115, fx=0.1)
        s.wait_reg(RUN, "Tavelink", None, timeout=15)
        s.wait_reg(KEY, "Autorun", ("REG_DWORD", 0), timeout=15)

        d.click(1116, fx=0.1)
        s.wait_reg(KEY, "RunWithSkype", ("REG_DWORD", 1), timeout=15)

        # Synchronous: the frame's setting changes at once; not stored here.
        d.click(1111, fx=0.1)
        gw.wait_state(host, {"syn": "1"})
        assert s.reg_query(KEY, "Syn") == ("REG_DWORD", 0)
        host.exit()
        assert host.process.find_lines(r"^HOST: exit syn=1$")


if __name__ == "__main__":
    harness.main(test)
