"""A Skype that floods while StateLock is held: the real transport
(SkypeApiHost.exe) sends a command with the lock held, and the simulator
answers it with 1,500 lines from inside the send. Every line finds the lock
taken and goes to the deferral queue, which takes at most 1,000 records: the
rest are answered 0 and dropped (traced), and the queued ones are parsed in
order once the lock is free."""
import harness
import skype_sim

LINES = 1500
BOUND = 1000  # kDeferredRecords


def test():
    with harness.Session("skype-flood") as s:
        folder = s.install()
        sim, host = skype_sim.attached_pair(s, folder)
        mark = host.process.mark()
        sim.flood(LINES, "USERSTATUS AWAY")
        host.send("ping", locked=True)
        sim.process.wait_for_line(r"^FLOOD: ", timeout=60)
        results = [r for line, r in sim.sent() if line == "USERSTATUS AWAY"]
        assert len(results) == LINES, len(results)
        taken = results.count(1)
        assert taken <= BOUND, f"{taken} records queued at once"
        assert results[:taken] == [1] * taken, "a record was refused before the queue was full"
        if taken == BOUND:  # the send did not time out first: the rest were dropped for the bound
            dropped = host.process.find_lines(r"^RECEIVE-DROPPED: \(1000 records, \d+ bytes queued\) \tUSERSTATUS AWAY$",
                                              start=mark)
            assert len(dropped) == LINES - BOUND, len(dropped)
        harness.wait_until(lambda: len(host.process.find_lines(r"^RECEIVE: \tUSERSTATUS AWAY$", start=mark)) == taken,
                           timeout=30, what="the queued records parsed")
        host.wait_dump(lambda d: d["user_status"] == 3, what="USERSTATUS AWAY read")
        print(f"{taken} of {LINES} lines taken while the lock was held", flush=True)


if __name__ == "__main__":
    harness.main(test)
