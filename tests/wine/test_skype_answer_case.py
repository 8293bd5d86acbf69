"""Contact loading under Wine when Skype answers in another letter case: the
real program, the handset emulator and the Skype simulator started with
--answer-case upper, so that "get user alice.w fullname" is answered with
"USER ALICE.W FULLNAME ...". Skype names ignore case, so the program takes
each answer for the contact it asked about: the list loads, every question
of the loading passes is asked a bounded number of times (not again on
every UI pass), and the contacts show their names (read from the program's
trace lines while the handset walks the list) and their statuses (the
list puts the reachable contacts ahead of the offline ones)."""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import harness  # noqa: E402
import story  # noqa: E402

# The friends of data/sim/contacts.txt and the name each shows: the display
# name, else the full name, else the handle as the USERS list spelled it.
NAMES = {
    "alice.w": "Alice Walker", "bob_m": "Bobby", "carol.d": "Carol Dubois", "dave-k": "David King",
    "echo123": "Echo / Sound Test Service", "frank.l": "frank.l", "li.wei": "小李", "wang.fang": "王芳",
    "zhang.min": "張敏", "tanaka.h": "たなか", "sato.yuki": "佐藤 由紀", "grace.p": "Grace Park",
}
# Offline: listed after the reachable ones (an unknown status would be too).
OFFLINE = {"Carol Dubois", "張敏"}
PROPS = ("fullname", "displayname", "onlinestatus", "buddystatus")


def test():
    with harness.Session("skype-answer-case") as s:
        st = story.Stage(s)
        st.start(sim_args=("--answer-case", "upper"), wait_idle=False)
        try:
            st.wait_loaded()
        except AssertionError as e:
            log = st.sim.log()
            asked = {c: log.count(c) for c in dict.fromkeys(log) if c.startswith("get user ")}
            raise AssertionError(f"{e}; questions asked more than twice: "
                                 f"{ {c: n for c, n in asked.items() if n > 2} }") from None
        assert st.sim.state()["answer_case"] == "upper"

        # The simulator did answer in upper case, and the program took it.
        sent = [line for line, _ in st.sim.sent()]
        assert "USER ALICE.W FULLNAME Alice Walker" in sent, sent
        assert not any(line.startswith("USER alice.w ") for line in sent), sent

        # Each question once per list request: an answer the program failed
        # to match would be asked again on every pass of the UI loop.
        log = st.sim.log()
        lists = log.count("search friends")
        assert 1 <= lists <= 2, log
        for handle in NAMES:
            for prop in PROPS:
                n = log.count(f"get user {handle} {prop}")
                assert 1 <= n <= lists, (handle, prop, n, lists)
        assert not any(c.startswith("get user oscar.old ") for c in log), log

        # Walk the list once round: the names, reachable contacts first.
        st.press("ok")
        seen = []
        for _ in NAMES:
            mark = st.program.mark()
            st.press("down")
            line = st.program.wait_for_line(r"^Name position now is \d+ and the name is (.*)$",
                                            start=mark, timeout=10)
            seen.append(line.group(1))
        walked = seen[-1:] + seen[:-1]
        assert sorted(walked) == sorted(NAMES.values()), walked
        assert set(walked[-len(OFFLINE):]) == OFFLINE, walked
        st.press("end")


if __name__ == "__main__":
    harness.main(test)
