"""Waiting on what a program under Wine shows instead of on the clock, for
the Wine tests of the settings sheet, the tray and the synthetic keys.

A posted request to SettingsHost.exe (its state, its layout) is handled
before any mouse or key input that is still queued for the same thread
(Windows hands out posted messages first), so a read-back right after a
click may still see the old state; these helpers read again until the
state the test expects is there, and fail naming the last one read.
Input itself is handled in the order it was made, so a click after a click
needs no wait; a later input whose effect is seen shows that every earlier
one has been handled ("a marker"), which is how a test shows that nothing
else happened.

Python 3 standard library only.
"""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "settings" / "testhost"))
import harness  # noqa: E402
import sheet_driver as sd  # noqa: E402
import story  # noqa: E402

SHEET = f"^{sd.SHEET_TITLE}$"


def wait_state(host, want, timeout=15):
    """Waits until SettingsHost's state has every item of `want` (names and
    their texts); returns the whole state."""
    return harness.wait_for_value(host.state, lambda st: all(st.get(k) == v for k, v in want.items()),
                                  timeout=timeout, interval=0.1, what=f"host state {want}")


def wait_sheet_gone(session, timeout=15, what="the sheet hidden"):
    session.wait_no_window(name=SHEET, timeout=timeout, what=what)


def show_sheet(session, host, timeout=20):
    """Shows the host's sheet and waits until its window is on the screen
    (clicks before it is mapped would land on whatever is below)."""
    host.request(sd.SHOW)
    return session.wait_for_window(name=SHEET, timeout=timeout)


class Sheet(sd.SheetDriver):
    """The sheet driver with tabs that wait for the page they select.

    With the host the tab control's selection is read back, then the new
    page's layout; without one (the sheet inside Tavelink.exe, positions
    recorded from the host) the click alone, since whatever the test does
    next on the page is input that is handled after it."""

    def __init__(self, session, layout_source, host=None):
        super().__init__(session, layout_source)
        self.host = host
        self.side = 1

    def tab(self, index):
        x, y, w, h = self.layout["tabs"][index]
        sx, sy = self.layout["sheet"][:2]
        # Two clicks on one spot within the double-click time are a double
        # click, which the tab control ignores; so each click is made a
        # little to the other side of the tab's centre.
        self.side = -self.side
        self.session.click_at(sx + x + w // 2 + self.side * (w // 6), sy + y + h // 2)
        if self.host is not None:
            wait_state(self.host, {"page": str(index)})
        return self.refresh()

    def inputs_handled(self):
        """Marker: selects another page and back, each seen in the host's
        state; every click and key given before has been handled then."""
        page = int(self.host.state()["page"])
        self.tab(0 if page else 1)
        return self.tab(page)


def wait_contacts_loaded(sim, program, timeout=90):
    """Waits until the program has asked for the buddy status of every friend
    of the sample book (the last pass of the loading), the simulator has
    delivered every answer and the program has handled them (the PONG
    marker): a key pressed before the last answer is handled finds the list
    not ready, and only starts the loading again."""
    harness.wait_until(lambda: sum(1 for c in sim.log() if c.endswith(" buddystatus")) >= story.CONTACTS,
                       timeout=timeout, what="the buddy-status pass")
    harness.wait_until(lambda: sim.client()["queued"] == 0, timeout=20, interval=0.1,
                       what="the simulator's answers delivered")
    sim.program_marker(program)


def wait_screen(emu, reader, want, timeout=20, what=None):
    """Waits until a line of the handset's LCD shows `want` (a text, or a
    predicate of the four lines as one text); returns that text."""
    check = want if callable(want) else lambda text: any(want in line for line in text.split("\n"))
    return harness.wait_for_value(lambda: reader.text(emu.picture()), check, timeout=timeout, interval=0.15,
                                  what=what or f"the LCD showing {want!r}")


def idle_screen(text):
    """The idle screen (English): the product's name or the missed calls."""
    return "Skype Phone" in text or "Missed Call" in text
