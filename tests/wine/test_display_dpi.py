"""The program at 144 DPI (Wine's LogPixels) against 96, under Wine:

- the handset's pictures, drawn by the program through GDI and received by
  the handset emulator, are the same bit for bit at both: the idle screen,
  the contact list and a jump into it, an incoming call from a contact with
  a Chinese name and the idle screen with the missed call. The clock is the
  one part that two runs may show differently (a minute may turn between
  them); there each picture's clock must read as a time, cell for cell with
  the native rasteriser's digits, and the rest must agree;
- the settings sheet is laid out without clipping, in all four languages: on
  every page, every visible control lies inside the page's client area, and
  every label's text, drawn in its control's font, fits its control (a
  static's wrapped at its width, a button's on one line beside its box).

With TAVELINK_SETTINGS_SHOTS set to a folder, a screenshot of every page at
144 DPI goes there (docs/settings/*-en-144dpi.png)."""
import os
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "settings" / "testhost"))
import gui_wait as gw  # noqa: E402
import handset_emu as he  # noqa: E402
import harness  # noqa: E402
import label_fit  # noqa: E402
import sheet_driver as sd  # noqa: E402
import story  # noqa: E402

PAGES = ["audio", "phone", "ringing", "version", "account"]
# The account page is in the sheet only when [Peer] names the SIP bridge.
BRIDGE_PEER = b"\r\n[Peer]\r\nProcessName=TavelinkSipBridge.exe\r\nPath=bridge\\TavelinkSipBridge.exe\r\n"
LANGUAGES = [0, 1, 2, 6]  # English, Simplified and Traditional Chinese, Japanese
CLOCK_CELLS = range(9, 15)  # the status line's " HH:MM", columns 72..119
CLOCK = re.compile(r"^ \d\d:\d\d$")


def sheet_pages(s, folder, shots):
    """Every page's client size and controls, in each language; screenshots
    of the English pages when asked. The peer is the SIP bridge meanwhile,
    so that the account page is there too; the handset's pictures after it
    are Skype's."""
    cfg = pathlib.Path(folder) / "TavelinkCFG.ini"
    shipped = cfg.read_bytes()
    cfg.write_bytes(shipped + BRIDGE_PEER)
    host = sd.Host(s, folder)
    gw.show_sheet(s, host)
    d = gw.Sheet(s, host.layout, host)
    d.refresh()
    pages = {}
    for language in LANGUAGES:
        host.request(sd.LANGUAGE, language)
        for index, page in enumerate(PAGES):
            if shots and language == 0:
                d.tab(index)
                d.screenshot(pathlib.Path(shots) / f"{page}-en-{s.dpi}dpi.png")
            pages[language, page] = host.page(index)
    host.request(sd.LANGUAGE, 0)
    host.exit()
    cfg.write_bytes(shipped)
    return pages


def check_sheet(pages, dpi):
    for (language, page), (size, ctrls) in pages.items():
        where = f"{dpi} DPI, language {language}, {page} page"
        assert size and ctrls, (where, size, ctrls)
        width, height = size
        outside = label_fit.outside(ctrls, width, height)
        assert not outside, f"{where} ({width} x {height}): controls outside it: {outside}"
        cut = label_fit.cut(ctrls)
        assert not cut, f"{where}: labels that do not fit their controls: {cut}"


def settled(st, want, what):
    """The picture once the LCD shows `want` and two reads agree."""
    st.wait_screen(want, timeout=30, what=what)
    last = [None]

    def same():
        now = st.emu.picture()
        done = now == last[0]
        last[0] = now
        return now if done else None
    return harness.wait_until(same, timeout=30, interval=0.3, what=f"{what}, settled")


def lcd_pictures(s, folder):
    """The pictures of the screens named in the module's text, in order."""
    st = story.Stage(s, folder).start()
    shots = [("idle", settled(st, "Skype Phone", "the idle screen"))]
    st.press("ok")
    shots.append(("contacts", settled(st, "Alice Walker", "the contact list")))
    st.press("8")  # t: the first name from "t" on
    shots.append(("jump", settled(st, "たなか", "the jump to t")))
    st.press("end")
    settled(st, "Skype Phone", "the idle screen again")
    call = st.sim.incoming("li.wei")
    shots.append(("incoming", settled(st, "小李", "the incoming call")))
    st.sim.hangup(call)
    shots.append(("missed", settled(st, "Missed Call", "the idle screen with the missed call")))
    return st.reader, shots


def clock_mask(picture):
    """The picture with the clock's cells cleared."""
    out = bytearray(picture)
    for page in (0, 1):
        for x in range(8 * CLOCK_CELLS[0], 8 * (CLOCK_CELLS[-1] + 1)):
            out[page * he.WIDTH + x] = 0
    return bytes(out)


def compare(reader, at96, at144):
    for (name, a), (_, b) in zip(at96, at144):
        if a == b:
            continue
        clocks = ["".join(reader.line(p, 0)[i] for i in CLOCK_CELLS) for p in (a, b)]
        assert all(CLOCK.match(c) for c in clocks), (name, clocks)
        assert clocks[0] != clocks[1] and clock_mask(a) == clock_mask(b), (
            f"{name}: the picture at 144 DPI differs from the one at 96 "
            f"({len(he.diff_pixels(a, b))} pixels):\n" + reader.text(a) + "\n--\n" + reader.text(b))


def run(dpi, shots):
    with harness.Session(f"dpi-{dpi}", dpi=dpi) as s:
        folder = s.install()
        pages = sheet_pages(s, folder, shots if dpi != 96 else None)
        reader, pictures = lcd_pictures(s, folder)
    return pages, reader, pictures


def test():
    shots = os.environ.get("TAVELINK_SETTINGS_SHOTS")
    pages96, reader, at96 = run(96, shots)
    pages144, _, at144 = run(144, shots)
    check_sheet(pages96, 96)
    check_sheet(pages144, 144)
    # The sheet does grow with the DPI: the pages are laid out in dialog units.
    phone96, phone144 = pages96[0, "phone"][0], pages144[0, "phone"][0]
    assert phone144[0] > phone96[0] * 1.3, (phone96, phone144)
    assert [n for n, _ in at96] == [n for n, _ in at144]
    compare(reader, at96, at144)


if __name__ == "__main__":
    harness.main(test)
