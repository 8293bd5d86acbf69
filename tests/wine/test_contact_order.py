"""The contact list's order under Wine: the real program, the handset
emulator and the Skype simulator with a contact book of its own, whose names
mix accented, punctuated, Chinese and Japanese ones. The list is sorted by
the system's comparison (StrCmpIW: the locale's order, case ignored), and the
handset's jump by letter follows the same order. The names are read from the
program's trace lines (the LCD reader knows only the characters the stories
use)."""

import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import harness  # noqa: E402
import skype_sim  # noqa: E402
import story  # noqa: E402

NAMES = ["Émile", "emma", "Zoë", "~tilde", "李伟", "たなか", "Alice", "bob", "1st floor", "@home"]
# StrCmpIW's order under Wine (measured): punctuation first, then digits, an
# accent sorts with its letter, then Japanese kana, then Chinese. The ordinal
# order that folds only ASCII and Latin-1 would be 1st floor, @home, Alice,
# bob, emma, Zoë, ~tilde, Émile, たなか, 李伟.
ORDER = ["@home", "~tilde", "1st floor", "Alice", "bob", "Émile", "emma", "Zoë", "たなか", "李伟"]
# Jump by letter, from the contact list: key, the name under the cursor
# (the table of docs/developer-guide.md, "The order of names"). "3" three
# times is d, e, f: an accented É is where d and e begin. The digit and
# symbol keys stop at the first name that sorts from them on: "~tilde" and
# "@home" sort ahead of every letter, so they stop no letter.
JUMPS = [("1", "1st floor"), ("0", "1st floor"), ("#", "@home"), ("*", "@home"),
         ("3", "Émile"), ("3", "Émile"), ("3", "Zoë"), ("2", "Alice"), ("9", "Zoë")]


class OrderStage(story.Stage):
    """The story stage with the contact book above."""

    def start_skype(self, args=()):
        book = pathlib.Path(self.s.root) / "order-contacts.txt"
        lines = [f"user{i}\t{name}\t\tONLINE\t3" for i, name in enumerate(NAMES)]
        book.write_text("\n".join(lines) + "\n", encoding="utf-8")
        self.sim = skype_sim.start(self.s, self.folder, contacts=book, attach="connected", args=tuple(args))
        return self.sim

    def wait_loaded(self, timeout=120, start=0, since=0, idle=None):
        self.program.wait_for_line(rf"^TOTAL NO OF NAME = {len(NAMES)} $", timeout=timeout, start=start)
        harness.wait_until(lambda: len([c for c in self.sim.log() if c.endswith(" buddystatus")]) >= len(NAMES),
                           timeout=timeout, interval=0.2, what="the buddy-status pass")
        harness.wait_until(lambda: self.sim.client()["queued"] == 0, timeout=20, interval=0.1,
                           what="the simulator's replies delivered")
        self.sim.program_marker(self.program)  # and handled
        return self.wait_screen(lambda t: "Skype Phone" in t, timeout=60, what="the idle screen")


def press_and_read(st, key, pattern, timeout=10):
    """Presses a handset key and returns the first group of the program's
    next trace line that matches `pattern`."""
    mark = st.program.mark()
    st.press(key)
    return st.program.wait_for_line(pattern, start=mark, timeout=timeout).group(1)


def test():
    with harness.Session("contact-order") as s:
        st = OrderStage(s)
        st.start()
        st.press("ok")  # the contact list, at its first entry
        seen = []
        for _ in range(len(NAMES)):
            line = press_and_read(st, "down", r"^Name position now is \d+ and the name is (.*)$")
            seen.append(line)
        # Down from the first entry: the second, ..., the last, then the first.
        assert seen[-1:] + seen[:-1] == ORDER, seen[-1:] + seen[:-1]

        jumps = [(key, press_and_read(st, key, r"^Name Now is (.*)$")) for key, _ in JUMPS]
        assert jumps == JUMPS, jumps
        st.press("end")


if __name__ == "__main__":
    harness.main(test)
