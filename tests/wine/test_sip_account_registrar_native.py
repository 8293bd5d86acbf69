"""The test registrar (tests/wine/kamailio, registrar.py) with native
baresip agents only, no Wine: what the account stories rely on.

- registration with the right password; a wrong password and an unknown
  user are refused with 403, and in the 401 mode challenged again so that
  baresip gives up with 401; nothing refused is in the location table;
- calls both ways between two registered users through the proxy, each
  side's received tone measured; a call to a user who is not registered
  gets the registrar's 480, a barred number its 403;
- presence crosses the proxy for a contact marked ;presence=p2p (online,
  offline, online again), and a contact without the mark is never
  subscribed to, though its user is registered and online;
- with two calls at one agent, callfind chooses the one that hangup ends.

Python 3 standard library, Debian's kamailio and baresip."""
import pathlib
import re
import tempfile

import harness
import registrar
from baresip_agent import dominant_frequency
from registrar import DOMAIN, Registrar

TONES = {"alice": 1000, "bob": 1500}
TOLERANCE = 20  # Hz: the frequency scan's step is 10 Hz
ANSI = re.compile(r"\x1b\[[0-9;]*m")


def registration(tmp, mode401):
    refused = "401" if mode401 else "403"
    with Registrar(tmp / f"registrar-{refused}", mode401=mode401) as reg:
        a = registrar.agent(tmp / f"agent-{refused}", "alice", 1000)
        try:
            ok = registrar.register(a, reg.account_line("alice", regint=30))
            assert ok["param"].startswith("200"), ok
            contact = reg.wait_contact("alice")
            assert any(f"127.0.0.1:{a.sip}" in c for c in contact), contact
            # (user, password, more, the registrar's verdict): a wrong
            # password, an unknown user, another user's right credentials
            # for this user's address.
            for user, password, more, verdict in (("bob", "not-bobs-password", "", -2),
                                                  ("mallory", "Kx7-mallory", "", -3),
                                                  ("carol", registrar.users()["alice"], ";auth_user=alice", -8)):
                e = registrar.register(a, reg.account_line(user, password=password, extra=more),
                                       want="REGISTER_FAIL")
                print(f"figure: mode {refused}: {user} refused: {e['param']}", flush=True)
                assert e["param"].startswith(refused), f"{user}: {e['param']!r}, want {refused}"
                assert not reg.contacts(user), f"{user} registered with wrong credentials"
                # The refusal is the registrar's verdict on these
                # credentials, not a lost request.
                assert reg.log_lines(f"auth of REGISTER from sip:{user}@{DOMAIN}: {verdict}"), reg.tail()
            assert reg.contacts("alice"), "alice lost her registration"
            # The other mode, switched while the registrar runs.
            other = "403" if mode401 else "401"
            reg.set_mode401(not mode401)
            e = registrar.register(a, reg.account_line("bob", password="still-not-bobs"), want="REGISTER_FAIL")
            assert e["param"].startswith(other), f"after the switch: {e['param']!r}, want {other}"
        finally:
            a.stop()


def wait_audio(agent, before, seconds=2.0):
    """The received-audio dump, new since `before`, once it holds
    `seconds` of 8 kHz 16-bit audio."""
    def enough():
        found = [p for p in agent.dumps_since(before) if p.name.endswith("-dec.wav")]
        return found and found[-1].stat().st_size > 44 + 2 * 8000 * seconds and found[-1]
    return harness.wait_until(enough, timeout=30, interval=0.2, what=f"{seconds} s of audio at {agent.user}")


def call(caller, callee):
    before = {p: list(p.dumps.glob("*.wav")) for p in (caller, callee)}
    since_caller, since_callee = caller.mark(), callee.mark()
    caller.command("dial", f"sip:{callee.user}@{DOMAIN}")
    e = callee.wait_event("CALL_INCOMING", since=since_callee)
    assert e["peeruri"] == f"sip:{caller.user}@{DOMAIN}", e
    callee.command("accept")
    caller.wait_event("CALL_ESTABLISHED", since=since_caller)
    heard_by_caller = wait_audio(caller, before[caller])
    heard_by_callee = wait_audio(callee, before[callee])
    caller.command("hangup")
    callee.wait_event("CALL_CLOSED", since=since_callee)
    for heard, listener, speaker in ((heard_by_caller, caller, callee), (heard_by_callee, callee, caller)):
        f = dominant_frequency(heard)
        print(f"figure: {listener.user} hears {speaker.user}: dominant {f} Hz (sent {TONES[speaker.user]} Hz)",
              flush=True)
        assert abs(f - TONES[speaker.user]) <= TOLERANCE, f"{listener.user} hears {f} Hz"


def active_calls(agent):
    return ANSI.sub("", agent.command("listcalls")["data"])


def two_calls(first, second, callee):
    """Two calls at `callee`: the newest is baresip's current call, and
    callfind makes the older one current, so hangup ends that one."""
    since, since_first = callee.mark(), first.mark()
    first.command("dial", f"sip:{callee.user}@{DOMAIN}")
    older = callee.wait_event("CALL_INCOMING", since=since)
    callee.command("accept")
    first.wait_event("CALL_ESTABLISHED", since=since_first)
    since = callee.mark()
    second.command("dial", f"sip:{callee.user}@{DOMAIN}")
    newer = callee.wait_event("CALL_INCOMING", since=since)
    assert "Active calls (2)" in active_calls(callee), active_calls(callee)
    r = callee.command("callfind", older["id"])
    assert older["id"] in r["data"], r
    since = callee.mark()
    callee.command("hangup")
    closed = callee.wait_event("CALL_CLOSED", since=since)
    assert closed["id"] == older["id"], f"hangup ended {closed['peeruri']}, not the call callfind chose"
    left = active_calls(callee)
    assert "Active calls (1)" in left and f"sip:{second.user}@" in left, left
    since = callee.mark()
    callee.command("hangup")
    assert callee.wait_event("CALL_CLOSED", since=since)["id"] == newer["id"]


def presence_of(agent, name):
    text = ANSI.sub("", agent.command("contacts")["data"])
    for line in text.splitlines():
        if f"{name} <" in line:
            return line.replace(">", " ", 1).split()[0]
    raise AssertionError(f"no contact {name} in {text!r}")


def calls_and_presence(tmp):
    with Registrar(tmp / "registrar-calls") as reg:
        agents = []
        try:
            bob = registrar.agent(tmp / "bob", "bob", TONES["bob"])
            agents.append(bob)
            registrar.register(bob, reg.account_line("bob", regint=30))
            dora = registrar.agent(tmp / "dora", "dora", 700)
            agents.append(dora)
            registrar.register(dora, reg.account_line("dora", regint=30))
            for online in (bob, dora):
                online.command("presence_online")
            # alice watches presence: her agent must exist as her contacts
            # are subscribed to at start, so her account is in her file.
            alice = registrar.agent(tmp / "alice", "alice", TONES["alice"],
                                    contacts=[f'"Bob" <sip:bob@{DOMAIN}>;presence=p2p',
                                              f'"Dora" <sip:dora@{DOMAIN}>'],
                                    account=reg.account_line("alice", regint=30))
            agents.append(alice)
            reg.wait_contact("alice")

            call(alice, bob)
            call(bob, alice)
            relayed = reg.log_lines("relay INVITE to sip:")
            assert len(relayed) >= 2, f"calls did not cross the proxy: {relayed}"

            # (number, the registrar's answer)
            for number, answer in (("carol", "480 Not Registered"),
                                   (registrar.FORBIDDEN_PREFIX + "1234", "403 Forbidden")):
                since = alice.mark()
                alice.command("dial", f"sip:{number}@{DOMAIN}")
                e = alice.wait_event("CALL_CLOSED", since=since)
                assert e["param"] == answer, f"call to {number}: {e['param']!r}, want {answer!r}"

            for command, want in (("presence_online", "Online"), ("presence_offline", "Offline"),
                                  ("presence_online", "Online")):
                bob.command(command)
                harness.wait_for_value(lambda: presence_of(alice, "Bob"), want, timeout=20,
                                       what=f"Bob {want} at alice after {command}")
            assert presence_of(alice, "Dora") == "Unknown"
            subscribes = reg.log_lines("request SUBSCRIBE sip:")
            assert any(f"sip:bob@{DOMAIN}" in s for s in subscribes), subscribes
            assert not any("sip:dora" in s for s in subscribes), f"a contact without ;presence=p2p: {subscribes}"
            assert reg.log_lines("relay NOTIFY to sip:alice-"), "NOTIFY did not cross the proxy"

            two_calls(alice, dora, bob)
        finally:
            for a in agents:
                a.stop()


def test():
    registrar.require()
    with tempfile.TemporaryDirectory(prefix="registrar-native-") as d:
        tmp = pathlib.Path(d)
        for mode401 in (False, True):
            print(f"story: registration, {'401' if mode401 else '403'} mode", flush=True)
            registration(tmp, mode401)
        print("story: calls and presence through the proxy", flush=True)
        calls_and_presence(tmp)


if __name__ == "__main__":
    harness.main(test)
