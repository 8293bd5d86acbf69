"""The stage for the user stories and the demo: Tavelink.exe with the
emulator build of Kelvaro.dll, the handset emulator and the Skype simulator
with the sample contact book, all in one harness.Session.

    with harness.Session("story-x") as s:
        st = story.Stage(s)
        st.start()                          # attached, contacts loaded, idle screen
        call = st.sim.incoming("li.wei")
        st.wait_screen("小李")              # what the LCD shows
        st.press("send")
        st.sim.wait_for_command(f"set call {call} status inprogress")

What the user sees is read off the emulator's picture (lcd_text.Reader);
what Skype was told is the simulator's command log.

Python 3 standard library only.
"""

import re
import struct

import harness
import handset_emu as he
import lcd_text
import skype_sim

CONTACTS = 12  # friends in data/sim/contacts.txt (buddy status 2 or 3)


def logo_picture(bmp):
    """The standby picture of a 24-bit, 128-pixel-wide BMP as the handset
    shows it: the top 64 rows, dark where any colour value is 15 or less."""
    offset, = struct.unpack_from("<I", bmp, 10)
    width, height = struct.unpack_from("<ii", bmp, 18)
    row = (3 * width + 3) // 4 * 4
    out = bytearray(he.IMAGE_BYTES)
    for y in range(64):
        start = offset + (height - 1 - y) * row  # rows are stored bottom-up
        for x in range(128):
            b, g, r = bmp[start + 3 * x:start + 3 * x + 3]
            if min(b, g, r) <= 15:
                out[(y // 8) * 128 + x] |= 1 << (y % 8)
    return bytes(out)


class Stage:
    def __init__(self, session, folder=None, contacts=None, friends=CONTACTS):
        """`contacts`: a contact book (Unix path) for the simulator instead
        of the sample, with `friends` friends in it."""
        self.s = session
        self.folder = folder
        self.contacts = contacts
        self.friends = friends
        self.emu = None
        self.sim = None
        self.program = None
        self.reader = lcd_text.Reader.from_build()
        if self.reader is None:
            harness.cannot_run("no native build with bin/glyphdump (TAVELINK_BINARY_DIR) to read the LCD")

    # ----------------------------------------------------------- start-up
    def start(self, registry=None, emu_args=(), sim_args=(), wait_idle=True, show_sim=False):
        """Installs the program, starts the emulator, the simulator and the
        program, and waits until the contacts are loaded and the idle screen
        is up. `registry`: {name: (kind, data)} stored in the program's key
        before it starts."""
        if self.folder is None:
            self.folder = self.s.install()
        if not (self.folder / "tools" / "HandsetEmu.exe").exists():
            harness.cannot_run("no handset emulator in the build")
        for name, (kind, data) in (registry or {}).items():
            self.s.reg_add(harness.PROGRAM_KEY, name, data, kind)
        self.emu = he.HandsetEmu.start(self.s, self.folder, args=emu_args)
        self.start_skype(sim_args + (("--show",) if show_sim else ()))
        self.program = harness.start_tavelink(self.s, self.folder, env=self.emu.library_env())
        if wait_idle:
            self.wait_loaded()
        return self

    def start_skype(self, args=()):
        self.sim = skype_sim.start(self.s, self.folder, contacts=self.contacts, attach="connected",
                                   args=tuple(args))
        return self.sim

    def wait_loaded(self, timeout=120, start=0, since=0, idle=None):
        """Waits until the contact list is loaded (from program output line
        `start` and simulator log entry `since` on): the handles, then every
        contact's names, status and buddy status asked for and answered,
        then the idle screen. Call lines that come while the list loads are
        not read, so a story waits for this before a call."""
        self.program.wait_for_line(rf"^TOTAL NO OF NAME = {self.friends} $", timeout=timeout, start=start)

        def all_asked():
            asked = [c for c in self.sim.log()[since:] if c.endswith(" buddystatus")]
            return len(asked) >= self.friends
        harness.wait_until(all_asked, timeout=timeout, interval=0.2, what="the buddy-status pass")
        harness.wait_until(lambda: self.sim.client()["queued"] == 0, timeout=20, interval=0.1,
                           what="the simulator's replies delivered")
        self.sim.program_marker(self.program)  # and handled
        if idle is None:
            idle = lambda t: "Skype Phone" in t or "Missed Call" in t  # noqa: E731 (English texts)

        # The idle screen as the program drew it from output line `start` on
        # (its "LCD:" trace line names the picture): after an unplug the
        # handset still shows the picture from before, which may read the same.
        def drawn_since_start():
            picture = self.emu.picture()
            text = self.reader.text(picture)
            drawn = {int(m.group(1), 16) for m in self.program.find_lines(r"^LCD: ([0-9A-F]{4}) sent ", start)}
            return picture if idle(text) and he.crc16(picture) in drawn else None
        return harness.wait_until(drawn_since_start, timeout=60, interval=0.15,
                                  what="the idle screen, drawn since the start of the wait")

    # ------------------------------------------------------------- handset
    def press(self, *keys):
        """Presses handset keys one after another (names of handset_emu.KEYS).
        They need no pause between them: the library hands the program the
        next input report only once it has consumed the last, and the
        program handles each in turn; what they do shows in what the caller
        waits for next."""
        for key in keys:
            self.emu.press(key)

    def picture(self):
        return self.emu.picture()

    def fresh_picture(self, timeout=30):
        """A picture drawn after every line Skype has sent so far was
        handled: the PONG marker, then one more line that asks for a redraw
        (the user's status as the simulator has it), and the picture that
        redraw made (its check value in the "LCD:" trace line) once the
        handset shows it. A redraw whose picture the handset shows already
        sends nothing, so waiting for the next image would wait for ever."""
        self.sim.program_marker(self.program)
        mark = self.program.mark()
        self.sim.send(f"USERSTATUS {self.sim.state()['userstatus']}")
        self.program.wait_for_line(r"^RECEIVE: \tUSERSTATUS ", timeout=timeout, start=mark)
        crc = int(self.program.wait_for_line(r"^LCD: ([0-9A-F]{4}) ", timeout=timeout, start=mark).group(1), 16)
        return harness.wait_until(lambda: (lambda p: p if he.crc16(p) == crc else None)(self.emu.picture()),
                                  timeout=timeout, interval=0.1, what=f"the handset showing picture {crc:04X}")

    def screen(self):
        """The four lines the LCD shows now."""
        return self.reader.lines(self.emu.picture())

    def screen_text(self):
        return "\n".join(self.screen())

    def wait_screen(self, want, timeout=20, what=None):
        """Waits until the LCD shows `want` (a text on one line, a compiled
        regex over the four lines, or a predicate of the text); returns the
        picture."""
        if isinstance(want, str):
            check = lambda text: any(want in line for line in text.split("\n"))
        elif isinstance(want, re.Pattern):
            check = want.search
        else:
            check = want
        last = {}

        def seen():
            picture = self.emu.picture()
            last["text"] = self.reader.text(picture)
            return picture if check(last["text"]) else None
        try:
            return harness.wait_until(seen, timeout=timeout, interval=0.15,
                                      what=what or f"the LCD showing {want!r}")
        except AssertionError as e:
            raise AssertionError(f"{e}; the LCD shows:\n{last.get('text')}")

    def wait_standby(self, timeout=60):
        """Waits for the standby logo, bit for bit; returns the picture."""
        want = logo_picture((self.folder / "logo" / "skype_128.bmp").read_bytes())
        harness.wait_until(lambda: self.emu.picture() == want, timeout=timeout, interval=0.3,
                           what="the standby logo")
        return want

    # ---------------------------------------------------------------- tray
    def tray(self):
        """(state, icon, tooltip) of the last tray state change."""
        found = self.program.find_lines(r"^TRAY: state=(\S+) icon=(\d+) tip=(.*)$")
        m = found[-1]
        return m.group(1), int(m.group(2)), m.group(3)

    def wait_tray(self, state, timeout=30):
        return harness.wait_until(lambda: self.tray()[0] == state and self.tray(), timeout=timeout,
                                  what=f"tray state {state}")

    # --------------------------------------------------------------- skype
    def commands_since(self, index):
        return self.sim.log()[index:]

    def wait_command(self, command, timeout=20, since=0):
        """Waits until `command` (text or regex) is in the log from index
        `since` on; returns the log from there."""
        def seen():
            log = self.sim.log()[since:]
            if isinstance(command, re.Pattern):
                return log if any(command.search(c) for c in log) else None
            return log if command in log else None
        try:
            return harness.wait_until(seen, timeout=timeout, interval=0.1,
                                      what=f"command {command!r}")
        except AssertionError as e:
            raise AssertionError(f"{e}; log since {since}: {self.sim.log()[since:]}")

    def mark(self):
        """(program output mark, simulator log length): 'from now on'."""
        return self.program.mark(), len(self.sim.log())

    def call_status(self, call_id):
        for c in self.sim.calls():
            if str(c.get("id")) == str(call_id):
                return c.get("status")
        return None

    def wait_call_status(self, call_id, status, timeout=20):
        return harness.wait_until(lambda: self.call_status(call_id) == status, timeout=timeout,
                                  what=f"call {call_id} {status} at the simulator "
                                       f"(calls: {self.sim.calls()})")
