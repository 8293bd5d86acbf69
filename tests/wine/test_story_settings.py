"""Mute and language, as a user meets them, through Tavelink.exe, the
handset emulator and the Skype simulator under Wine:

- during a call the handset's Mute key mutes the microphone (Skype is told,
  the LCD's status line shows it) and unmutes it again; then the mute box
  of the settings sheet, opened from the tray, does the same;
- the tray menu switches the language to Simplified Chinese, Traditional
  Chinese, Japanese and back to English: the choice is stored, the handset's
  screens speak the language at their next redraw, and the tray tooltip
  takes it at the next state change (the handset pulled out and put back).

The sheet's control positions come from SettingsHost.exe, which shows the
same sheet and prints where its controls are."""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "settings" / "testhost"))
import harness  # noqa: E402
import sheet_driver as sd  # noqa: E402
import story  # noqa: E402

ID_SETTING = 32771
MUTE_BOX = 1105
AUDIO_TAB = 0

# command, LanguageIndex, the volume screen's title, the missed-call line on
# the idle screen, tray tips for "no handset" and "connected"
LANGUAGES = [
    (32779, 1, "音量", "1 个未接来电", "RovozAvuvu 未连接", "RovozAvuvu 已连接"),
    (32778, 2, "音量", "1 個未接來電", "RovozAvuvu 沒有連接", "RovozAvuvu 已連接"),
    (32782, 6, "音量", "不在着信 1 件", "DISCONNECT", "SKYPE PHONE CONNECTED"),
    (32777, 0, "Volume", "1 Missed Call", "Skype Disconnected", "RovozAvuvu Connected"),
]


def status_icons(picture):
    """The status line left of the clock (pages 0 and 1, columns 0..79),
    where the microphone's state shows."""
    return bytes(picture[page * 128 + x] for page in (0, 1) for x in range(80))


class Sheet:
    """The program's settings sheet, driven at the positions SettingsHost
    reports for the same sheet."""

    def __init__(self, s, layout, host_client):
        self.s = s
        self.layout = layout
        self.host_client = host_client  # X position of the host sheet's client area

    def open(self, folder, program):
        harness.post_to_frame(self.s, folder, harness.WM_COMMAND, ID_SETTING)
        windows = self.s.wait_for_window(name=f"^{sd.SHEET_TITLE}$", timeout=30)
        # The frame has made and placed the sheet by the time it takes the
        # marker posted after the command.
        harness.frame_marker(self.s, folder, program)
        x, y, _, _ = self.s.window_geometry(windows[0])
        hx, hy = self.host_client
        self.origin = (self.layout["sheet"][0] + x - hx, self.layout["sheet"][1] + y - hy)

    # A click's effect is what the caller waits for; the program takes the
    # clicks in order, so the next click finds the page the last one chose.
    def click_tab(self, index):
        x, y, w, h = self.layout["tabs"][index]
        self.s.click_at(self.origin[0] + x + w // 2, self.origin[1] + y + h // 2)

    def click_ctrl(self, cid, fx=0.2):
        x, y, w, h, _ = self.layout["ctrls"][cid]
        self.s.click_at(self.origin[0] + x + int(w * fx), self.origin[1] + y + h // 2)


def host_layout(s, folder):
    host = sd.Host(s, folder)
    host.request(sd.SHOW)
    windows = s.wait_for_window(name=f"^{sd.SHEET_TITLE}$", timeout=30)
    layout = host.layout()
    x, y, _, _ = s.window_geometry(windows[0])
    host.exit()
    return layout, (x, y)


def mute(st, sheet):
    since = len(st.sim.log())
    call = st.sim.incoming("tanaka.h")
    st.wait_screen("たなか")
    st.press("send")
    st.wait_command(f"set call {call} status inprogress", since=since)
    st.wait_screen("IN PROGRESS...")
    open_mic = status_icons(st.fresh_picture())

    # The handset's Mute key.
    st.press("mute")
    st.wait_command("set mute on", since=since)
    harness.wait_until(lambda: st.sim.state()["mute"] is True, timeout=10, what="Skype muted")
    harness.wait_until(lambda: status_icons(st.picture()) != open_mic, timeout=10,
                       what="the LCD showing the muted microphone")
    muted = status_icons(st.picture())
    mark = len(st.sim.log())
    st.press("mute")
    st.wait_command("set mute off", since=mark)
    harness.wait_until(lambda: st.sim.state()["mute"] is False, timeout=10, what="Skype unmuted")
    harness.wait_until(lambda: status_icons(st.picture()) == open_mic, timeout=10,
                       what="the LCD showing the open microphone")

    # The settings sheet's mute box, on the audio page.
    sheet.open(st.folder, st.program)
    sheet.click_tab(AUDIO_TAB)
    mark = len(st.sim.log())
    sheet.click_ctrl(MUTE_BOX)
    st.wait_command("set mute on", since=mark)
    harness.wait_until(lambda: st.sim.state()["mute"] is True, timeout=10, what="Skype muted from the sheet")
    harness.wait_until(lambda: status_icons(st.picture()) == muted, timeout=10,
                       what="the LCD showing the microphone muted from the sheet")
    mark = len(st.sim.log())
    sheet.click_ctrl(MUTE_BOX)
    st.wait_command("set mute off", since=mark)
    harness.wait_until(lambda: status_icons(st.picture()) == open_mic, timeout=10,
                       what="the LCD showing the microphone open again")
    assert st.reader.contains(st.picture(), "IN PROGRESS...")  # the call went on throughout

    st.press("end")
    st.wait_command(f"set call {call} status finished", since=since)
    st.wait_screen("Skype Phone")


def languages(st):
    # A missed call gives the idle screen a line in every language.
    call = st.sim.incoming("sato.yuki")
    st.wait_screen("佐藤 由紀")
    st.sim.hangup(call)
    st.wait_screen("1 Missed Call")
    # (End on the idle screen would mark it seen: not pressed from here on.)
    previous_tip = st.tray()[2]
    for command, index, volume, missed_line, tip_gone, tip_back in LANGUAGES:
        mark = st.program.mark()
        harness.post_to_frame(st.s, st.folder, harness.WM_COMMAND, command)
        st.program.wait_for_line(rf"^FRAME: language {index}$", timeout=20, start=mark)
        assert st.s.reg_query(harness.PROGRAM_KEY, "Language") == ("REG_DWORD", index)
        # The handset speaks the language at its next redraw: the volume
        # screen, then the idle screen it returns to.
        st.press("volup")
        st.wait_screen(volume)
        st.press("ok")
        st.wait_screen(missed_line)
        # The tooltip keeps its text until the next state change.
        assert st.tray()[2] == previous_tip, (st.tray(), previous_tip)
        mark = st.program.mark()
        log_mark = len(st.sim.log())
        st.emu.unplug()
        st.program.wait_for_line(rf"^TRAY: state=no-handset icon=133 tip={tip_gone}$", timeout=30, start=mark)
        st.emu.plug()
        st.program.wait_for_line(rf"^TRAY: state=connected icon=128 tip={tip_back}$", timeout=30, start=mark)
        previous_tip = tip_back
        # The replug restarts the handset's user interface, which loads the
        # contact list again; keys pressed before it is loaded only restart
        # the loading, so the next language waits for it.
        st.wait_loaded(start=mark, since=log_mark, idle=lambda t, line=missed_line: line in t)


def test():
    with harness.Session("story-settings") as s:
        folder = s.install()
        layout, host_client = host_layout(s, folder)
        st = story.Stage(s, folder).start()
        print("story: mute", flush=True)
        mute(st, Sheet(s, layout, host_client))
        print("story: languages", flush=True)
        languages(st)
        assert st.program.running()


if __name__ == "__main__":
    harness.main(test)
