"""Tavelink.exe comes online whatever the order in which it and its peer
start, stop and attach, against a simulator that says its connection status
only when asked (as a SIP bridge does that lost its word while nobody was
attached): the program started first; the peer attached offline (a bridge
with a wrong setting), was stopped and started again online, so that the
program has never been online since its start; then, online, the peer is
stopped, started again offline, and goes online (saying so, as Skype does).
A peer that goes online without a word is the native attach-order tests'."""
import harness
import handset_emu as he
import skype_sim


def test():
    with harness.Session("skype-restart-order") as s:
        folder = s.install()
        emu = he.HandsetEmu.start(s, folder, args=["--headless"])
        p = harness.start_tavelink(s, folder, env=emu.library_env())
        p.wait_for_line(r"^FRAME: event 2$")

        # ---- attached offline: the start-up waits to go online
        sim = skype_sim.start(s, folder, args=("--connstatus", "OFFLINE"))
        p.wait_for_line(r"^FRAME: event 7$", timeout=60)  # the watcher saw it start
        sim.wait_attached(60)
        p.wait_for_line(r"^RECEIVE: \tCONNSTATUS OFFLINE$", timeout=30)
        assert not p.find_lines(r"^TOTAL NO OF NAME")

        # ---- stopped, and started again online: it attaches and says nothing
        mark = p.mark()
        sim.process.kill()
        sim.close()
        p.wait_for_line(r"^FRAME: event 6$", timeout=30, start=mark)
        mark = p.mark()
        sim = skype_sim.start(s, folder)
        p.wait_for_line(r"^FRAME: event 7$", timeout=60, start=mark)
        sim.wait_attached(60)
        p.wait_for_line(r"^RECEIVE: \tCONNSTATUS ONLINE$", timeout=30, start=mark)
        p.wait_for_line(r"^TOTAL NO OF NAME = \d+ $", timeout=90, start=mark)

        # ---- online, stopped, started again offline; then online
        mark = p.mark()
        sim.process.kill()
        sim.close()
        p.wait_for_line(r"^FRAME: event 6$", timeout=30, start=mark)
        mark = p.mark()
        sim = skype_sim.start(s, folder, args=("--connstatus", "OFFLINE"))
        p.wait_for_line(r"^FRAME: event 7$", timeout=60, start=mark)
        sim.wait_attached(60)
        p.wait_for_line(r"^RECEIVE: \tCONNSTATUS OFFLINE$", timeout=30, start=mark)
        mark = p.mark()
        sim.conn_status("ONLINE")
        online = p.wait_for_mark(r"^RECEIVE: \tCONNSTATUS ONLINE$", timeout=30, start=mark)
        p.wait_for_line(r"^TOTAL NO OF NAME = \d+ $", timeout=90, start=online)  # the list loads again
        assert p.running()


if __name__ == "__main__":
    harness.main(test)
