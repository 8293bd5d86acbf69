"""The settings sheet inside Tavelink.exe, with the Skype simulator, the
handset emulator and (when PulseAudio is there) a null sink named
"USB_Audio_Handset" as the handset's sound device: hidden at start, opened
from the tray frame, every page operated with the mouse; afterwards the
registry, the simulator's command log and the emulator show the effect.
Closing hides, opening again keeps the page. The handset's arrival and
removal route Skype's devices; Exit stores "Syn" and "Contrast".

The positions of the controls come from SettingsHost.exe in the same prefix
(the same templates and fonts), moved by the difference between the two
sheets' places on the screen."""

import pathlib
import re

import gui_wait as gw
import harness
import handset_emu as he
import sheet_driver as sd
import skype_sim

KEY = harness.PROGRAM_KEY
MAPPER = r"HKCU\Software\Microsoft\Multimedia\Sound Mapper"
ID_SETTING = 32771
WDD = "Windows Default Device"


def recorded_layouts(s, folder, env):
    """The layout of each page, from SettingsHost, and the host sheet's X
    position."""
    host = sd.Host(s, folder, env=env)
    names = [m.group(1) for m in host.process.find_lines(r'^HOST: mixer \d+ "(.*)"$')]
    window = gw.show_sheet(s, host)[0]
    d = gw.Sheet(s, host.layout, host)
    d.refresh()
    layouts = [d.tab(i) for i in range(4)]
    where = s.window_geometry(window)[:2]
    host.exit()
    gw.wait_sheet_gone(s, what="the host's sheet gone")
    return layouts, where, names


def test():
    with harness.Session("settings-program") as s:
        folder = s.install()
        if not (folder / "tools" / "HandsetEmu.exe").exists():
            harness.cannot_run("no handset emulator in the build")
        with sd.PulseAudio([("handset", "USB_Audio_Handset"), ("speakers", "Speakers")]) as pa:
            run(s, folder, pa)


def run(s, folder, pa):
    audio_env = pa.env if pa.available else {}
    layouts, host_where, names = recorded_layouts(s, folder, audio_env)
    device = "USB_Audio_Handset" if "USB_Audio_Handset" in names else ""
    print(f"handset sound device: {device or 'none (no PulseAudio)'}", flush=True)

    emu = he.HandsetEmu.start(s, folder)
    sim = skype_sim.start(s, folder)
    env = dict(emu.library_env())
    env.update(audio_env)
    program = harness.start_tavelink(s, folder, env=env)
    program.wait_for_line(r"^KELVARO: handset opened$", timeout=60)
    sim.wait_attached(60)
    program.wait_for_line(r"^TOTAL NO OF NAME = \d+ $", timeout=90)

    # Handset arrival while Skype runs: Skype's devices go to the handset's
    # sound device (the name the start-up mixer object found).
    sim.wait_for_command(f"set audio_in {device}".rstrip() if device else re.compile(r"^set audio_in ?$"))
    if device:
        sim.wait_for_command(f"set audio_out {device}")
        sim.wait_for_command(f"set ringer {device}")

    # Hidden until opened from the tray frame.
    assert not s.find_windows(name=f"^{sd.SHEET_TITLE}$", only_visible=True), "the sheet shows at start"
    assert harness.post_to_frame(s, folder, harness.WM_COMMAND, ID_SETTING) == 0
    window = s.wait_for_window(name=f"^{sd.SHEET_TITLE}$", timeout=20)[0]
    where = s.window_geometry(window)[:2]
    dx, dy = where[0] - host_where[0], where[1] - host_where[1]
    page = {"index": 0}

    def current():
        lay = dict(layouts[page["index"]])
        x, y, w, h = lay["sheet"]
        lay["sheet"] = (x + dx, y + dy, w, h)
        return lay

    d = gw.Sheet(s, current)
    d.refresh()

    def tab(i):
        page["index"] = i
        d.refresh()
        d.tab(i)

    # ---- audio page: Skype's devices and the Windows default
    if device:
        skype_list = sorted(names + [WDD], key=str.lower)
        windows_list = sorted(names, key=str.lower)
        sim.clear_log()
        d.choose(1107, skype_list.index(WDD))
        sim.wait_for_command(re.compile(r"^set audio_out ?$"), timeout=15)
        d.choose(1112, skype_list.index("Speakers"))
        sim.wait_for_command("set audio_in Speakers", timeout=15)
        d.choose(1108, windows_list.index("Speakers"))
        harness.wait_until(lambda: s.reg_query(MAPPER, "Playback") == ("REG_SZ", "Speakers"), timeout=10,
                           what="Playback stored")
    # Mute: Skype is told; Skype's answer comes back and the box follows.
    sim.clear_log()
    d.click(1105, fx=0.2)
    sim.wait_for_command("set mute on", timeout=15)
    d.click(1105, fx=0.2)
    sim.wait_for_command("set mute off", timeout=15)
    d.screenshot(pathlib.Path(s.root) / "audio.png")

    # ---- phone page: contrast reaches the handset; Synchronous and AutoRun
    tab(1)
    d.drag(1011, 0.8)
    he.wait_until(lambda: emu.state()["contrast"] in range(32, 57) and emu.state()["contrast"] != 32,
                  timeout=15, what="the contrast at the handset")
    contrast = emu.state()["contrast"]
    assert (contrast - 32) % 3 == 0, contrast
    d.click(1111, fx=0.1)  # Synchronous
    d.click(1115, fx=0.1)  # AutoRun
    harness.wait_until(lambda: s.reg_query(KEY, "Autorun") == ("REG_DWORD", 1), timeout=10, what="Autorun 1")
    run_value = s.reg_query(r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run", "Tavelink")
    assert run_value and run_value[1].endswith('\\Tavelink.lnk"'), run_value
    # Ring tone: the chooser, then Skype plays the chosen file.
    sim.clear_log()
    d.click(1110)
    d.type_into_chooser("ringtone.wav")
    sim.wait_for_command(re.compile(r"^set ringtone 1 C:\\Tavelink\\Ring\\ringtone\.wav$"), timeout=15)
    assert s.reg_query(KEY, "MusicPath") == ("REG_SZ", "C:\\Tavelink\\Ring\\ringtone.wav")

    # ---- ringing page: the key tone at the handset
    tab(2)
    d.click(1030, fx=0.2)  # Key Press: None
    he.wait_until(lambda: emu.state()["keytone"] == 0, timeout=15, what="key tone off at the handset")
    d.click(1029, fx=0.2)  # Key Press: Buzzer
    he.wait_until(lambda: emu.state()["keytone"] == 1, timeout=15, what="key tone on at the handset")
    d.click(1007, fx=0.2)  # Incoming Call: Buzzer
    s.wait_reg(KEY, "Incoming_Ring", ("REG_DWORD", 1), timeout=15)
    assert s.reg_query(KEY, "KeyPress_Ring") == ("REG_DWORD", 1)

    # ---- closing hides; opening again keeps the page
    for keys in (("alt+c",), ("Escape",)):
        s.key(*keys)
        gw.wait_sheet_gone(s, timeout=10, what=f"{keys} hides the sheet")
        assert harness.post_to_frame(s, folder, harness.WM_COMMAND, ID_SETTING) == 0
        s.wait_for_window(name=f"^{sd.SHEET_TITLE}$", timeout=10)
    d.screenshot(pathlib.Path(s.root) / "ringing-again.png")
    d.click(sd.OK)
    gw.wait_sheet_gone(s, timeout=10, what="OK hides the sheet")
    assert program.running()

    # ---- handset removal: Skype's devices back to the Windows default
    sim.clear_log()
    emu.unplug()
    sim.wait_for_command(re.compile(r"^set audio_in ?$"), timeout=30)
    sim.wait_for_command(re.compile(r"^set audio_out ?$"), timeout=30)
    sim.wait_for_command(re.compile(r"^set ringer ?$"), timeout=30)
    emu.plug()
    program.wait_for_line(r"^KELVARO: handset opened$", timeout=60, start=program.mark() - 1)

    # ---- Exit hands Skype's devices back and stores Synchronous and contrast
    sim.wait_for_command(f"set ringer {device}".rstrip() if device else re.compile(r"^set ringer ?$"),
                         timeout=30)
    sim.clear_log()
    assert harness.exit_tavelink(s, folder, program) == 0
    log = sim.log()
    assert [c.rstrip() for c in log if c.startswith("set audio") or c.startswith("set ringer")] == \
        ["set audio_in", "set audio_out", "set ringer"], log
    assert s.reg_query(KEY, "Syn") == ("REG_DWORD", 1)
    assert s.reg_query(KEY, "Contrast") == ("REG_DWORD", contrast)


if __name__ == "__main__":
    harness.main(test)
