"""The Skype simulator's own protocol: the reply to every command the
program sends, read back as the program's transport received it, the
contact book (with Chinese and Japanese names), and the refusal of a bad
contact book."""
import re

import harness
import skype_sim

BOOK_FRIENDS = ("alice.w, bob_m, carol.d, dave-k, echo123, frank.l, li.wei, wang.fang, zhang.min, "
                "tanaka.h, sato.yuki, grace.p")

# command sent -> the lines the simulator delivers for it, in order
CASES = [
    ("protocol 5", ["PROTOCOL 5"]),
    ("get connstatus", ["CONNSTATUS ONLINE"]),
    ("get skypeversion", ["SKYPEVERSION 3.8.0.188"]),
    ("get userstatus", ["USERSTATUS ONLINE"]),
    ("search friends", ["USERS " + BOOK_FRIENDS]),
    ("get user li.wei fullname", ["USER li.wei FULLNAME 李伟"]),
    ("get user li.wei displayname", ["USER li.wei DISPLAYNAME 小李"]),
    ("get user tanaka.h fullname", ["USER tanaka.h FULLNAME 田中 浩"]),
    ("get user zhang.min onlinestatus", ["USER zhang.min ONLINESTATUS OFFLINE"]),
    ("get user wang.fang onlinestatus", ["USER wang.fang ONLINESTATUS SKYPEME"]),
    ("get user bob_m onlinestatus", ["USER bob_m ONLINESTATUS AWAY"]),
    ("get user grace.p buddystatus", ["USER grace.p BUDDYSTATUS 2"]),
    ("get user oscar.old buddystatus", ["USER oscar.old BUDDYSTATUS 1"]),
    ("get user nobody onlinestatus", ["USER nobody ONLINESTATUS UNKNOWN"]),
    ("get user  onlinestatus", ["ERROR 8 Invalid user handle"]),
    ("set mute on", ["MUTE ON"]),
    ("set mute off", ["MUTE OFF"]),
    ("set audio_in USB Audio Handset", ["AUDIO_IN USB Audio Handset"]),
    ("set audio_out USB Audio Handset", ["AUDIO_OUT USB Audio Handset"]),
    ("set ringer USB Audio Handset", ["RINGER USB Audio Handset"]),
    ("set audio_in", ["AUDIO_IN"]),
    ("set ringtone 1 C:\\Tavelink\\Ring\\ringtone.wav", ["RINGTONE 1 C:\\Tavelink\\Ring\\ringtone.wav"]),
    ("focus", ["FOCUS"]),
    ("open contacts", ["OPEN CONTACTS"]),
    ("BTN_PRESSED T", ["BTN_PRESSED T"]),
    ("BTN_RELEASED T", ["BTN_RELEASED T", "CONTACTS FOCUSED tanaka.h"]),
    ("BTN_PRESSED DOWN", ["BTN_PRESSED DOWN"]),
    ("BTN_RELEASED DOWN", ["BTN_RELEASED DOWN", "CONTACTS FOCUSED sato.yuki"]),
    ("BTN_PRESSED NO", ["BTN_PRESSED NO"]),
    ("BTN_RELEASED NO", ["BTN_RELEASED NO"]),
    ("MINIMIZE", ["MINIMIZE"]),
    ("get call 9999 partner_handle", ["ERROR 11 Invalid call id"]),
    ("set call 9999 status finished", ["ERROR 11 Invalid call id"]),
    ("call 112", ["ERROR 91 CALL: Emergency numbers are not supported"]),
    ("call +49 30", ["ERROR 34 Invalid user handle"]),
    ("frobnicate", ["ERROR 2 Unknown command"]),
]


def delivered_since(sim, start, count, timeout=10):
    def enough():
        sent = sim.sent()
        return sent[start:] if len(sent) - start >= count else None
    return harness.wait_until(enough, timeout=timeout, interval=0.05, what=f"{count} replies")


def test():
    with harness.Session("skype-simulator") as s:
        folder = s.install()
        sim, host = skype_sim.attached_pair(s, folder, sim_args=("--show",))
        s.wait_for_window(name="^Skype simulator$")  # the log window
        for command, expected in CASES:
            start, mark = len(sim.sent()), host.process.mark()
            assert host.send(command) == 1, command
            got = delivered_since(sim, start, len(expected))
            assert [line for line, _ in got[:len(expected)]] == expected, (command, got)
            # The program's window accepted each one and received it intact.
            assert all(result == 1 for _, result in got), (command, got)
            for line in expected:
                host.process.wait_for_line("^RECEIVE: \t" + re.escape(line) + "$", timeout=10, start=mark)

        # Call commands on a live call.
        call = sim.incoming("sato.yuki")
        host.ready()
        start = len(sim.sent())
        for command, reply in ((f"get call {call} partner_dispname", f"CALL {call} PARTNER_DISPNAME 佐藤 由紀"),
                               (f"set call {call} DTMF 1", "ERROR 41 Action failed"),
                               (f"set call {call} status inprogress", f"CALL {call} STATUS INPROGRESS"),
                               (f"set call {call} DTMF 1", f"CALL {call} DTMF 1")):
            host.send(command)
            got = delivered_since(sim, start, 1)
            assert got[0][0] == reply, (command, got)
            start += 1
        other = sim.incoming("alice.w")
        # Its ringing is handled before the join (the program refuses a second
        # call while one rings: not here, one is in progress).
        sim.program_marker(host.process)
        start = len(sim.sent())
        host.send(f"set call {call} JOIN_CONFERENCE {other}")
        got = [l for l, _ in delivered_since(sim, start, 4)]
        assert got[:2] == [f"CALL {call} CONF_ID 123", f"CALL {other} CONF_ID 123"], got
        host.wait_dump(lambda d: d["ui_state"] == 7, what="conference")
        assert sim.log()[-1] == f"set call {call} JOIN_CONFERENCE {other}"

        # Scripted changes of contacts, of the user's status and of the network.
        start = len(sim.sent())
        sim.contact_status("bob_m", "online")
        sim.buddy("newbie", 2)
        sim.user_status("AWAY")
        sim.conn_status("OFFLINE")
        got = [l for l, _ in delivered_since(sim, start, 4)]
        assert got == ["USER bob_m ONLINESTATUS ONLINE", "USER newbie BUDDYSTATUS 2", "USERSTATUS AWAY",
                       "CONNSTATUS OFFLINE"], got
        state = host.wait_dump(lambda d: d["online"] == 0 and d["user_status"] == 3, what="statuses read")
        assert state["ui_state"] == 30, state
        start = len(sim.sent())
        host.send("get user bob_m onlinestatus")
        host.send("get userstatus")
        host.send("search friends")
        got = [l for l, _ in delivered_since(sim, start, 3)]
        assert got == ["USER bob_m ONLINESTATUS ONLINE", "USERSTATUS AWAY", "USERS " + BOOK_FRIENDS + ", newbie"], got
        assert sim.state()["connstatus"] == "OFFLINE"

        # Started without arguments (as the program's launcher does): the
        # book beside the executable, the control address from the environment.
        port = harness.free_port()
        bare = s.run(folder / "tools" / "Skype.exe", env={"SKYPE_SIM_CONTROL": f"127.0.0.1:{port}"},
                     name="bare Skype.exe")
        bare.wait_for_line(r"^READY", timeout=30)
        second = skype_sim.SkypeSim(bare, port)
        assert second.state()["contacts"] == 13
        second.quit()
        assert bare.wait(20) == 0

        # A contact book that cannot be read or parsed ends the simulator.
        bad = s.root / "bad.txt"
        bad.write_text("good\tGood Name\n\n  spaced handle\tX\n", encoding="utf-8")
        rc, out = s.run_sync(folder / "tools" / "Skype.exe", ["--contacts", s.win_path(bad)])
        assert rc == 1 and "ERROR: contact book: line 3" in out, (rc, out)
        rc, out = s.run_sync(folder / "tools" / "Skype.exe", ["--bogus"])
        assert rc == 2, (rc, out)


if __name__ == "__main__":
    harness.main(test)
