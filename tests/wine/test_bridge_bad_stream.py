"""The SIP bridge under a broken ctrl_tcp stream: the bridge runs under Wine
against a listener of the test's own in baresip's place, which sends what
no baresip should. Each of a netstring longer than the bridge's bound,
malformed JSON and a half-closed socket gives a trace line, the connection
dropped, and a new connection; a sound frame after each shows the stream
read again from its start. (The real baresip's stories are
test_bridge_calls.py and test_bridge_recovery.py.)"""
import json
import socket

import harness

BAD = (
    (b"5000:", r"^BARESIP-BROKEN: netstring: a length of 5000 bytes is over the bound$"),
    (b"123456:", r"^BARESIP-BROKEN: netstring: a length longer than the bound$"),
    (b'17:{"event":true,"ty,', r"^BARESIP-BROKEN: baresip: a frame that is not JSON"),
    (None, r"^BARESIP: gone \(closed by baresip\)$"),  # half-closed: the test shuts its sending side
)


def frame(obj):
    data = json.dumps(obj).encode()
    return str(len(data)).encode() + b":" + data + b","


def test():
    with harness.Session("bridge-bad-stream") as s:
        folder = s.install()
        bridge = folder / "bridge" / "TavelinkSipBridge.exe"
        if not bridge.exists():
            harness.cannot_run("no SIP bridge in the build")
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(4)
        listener.settimeout(60)
        port = listener.getsockname()[1]
        (bridge.parent / "TavelinkSipBridge.ini").write_text(
            "[Baresip]\nPort=%d\nMaxFrameBytes=4096\n" % port)
        p = s.run(bridge, name="bridge")
        try:
            for bad, trace in BAD:
                before = p.mark()
                conn, _ = listener.accept()
                conn.settimeout(30)
                mark = p.wait_for_mark(r"^BARESIP: connected$", timeout=30, start=before)
                first = conn.recv(4096)  # the bridge asks for the contacts first
                assert b'"command": "contacts"' in first or b'"command":"contacts"' in first, first
                token = json.loads(first.split(b":", 1)[1][:-1])["token"]
                # A sound answer is read: the bridge is online.
                conn.sendall(frame({"response": True, "ok": True, "token": token,
                                    "data": "   Online Ann <sip:ann@127.0.0.1:5999>\n"}))
                p.wait_for_line(r"^DROP \(no attached client\): CONNSTATUS ONLINE$", start=mark)
                if bad is None:
                    conn.shutdown(socket.SHUT_WR)
                else:
                    conn.sendall(bad)
                p.wait_for_line(trace, start=mark)
                p.wait_for_line(r"^DROP \(no attached client\): CONNSTATUS OFFLINE$", start=mark)
                conn.close()
            # And after all that, the bridge connects once more.
            conn, _ = listener.accept()
            conn.close()
            assert p.running()
        finally:
            listener.close()


if __name__ == "__main__":
    harness.main(test)
