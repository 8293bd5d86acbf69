"""The SIP bridge's state line under Wine, from the Skype simulator standing
in for the bridge: the tray tooltip is exactly the state's text until a
SIPSTATE line comes (the Skype path unchanged), then the state's text and
the bridge's sentence, cut to 63 characters; the handset's not-connected
screen shows the problem below the date, and nothing more once it is gone."""
import re

import harness
import story

TIP = "RovozAvuvu Connected"


def test():
    with harness.Session("shell-sipstate") as s:
        st = story.Stage(s).start()
        assert st.tray() == ("connected", 128, TIP), st.tray()
        assert not st.program.find_lines(r"^SIP: ")

        mark = st.program.mark()
        st.sim.send("SIPSTATE REGISTERED alice@example.org")
        st.program.wait_for_line(r"^SIP: state REGISTERED alice@example\.org$", start=mark)
        st.program.wait_for_line(rf"^TRAY: state=connected icon=128 tip={TIP} - Registered as alice@example\.org$",
                                 start=mark)

        # Registration refused while the bridge is offline: the reason on the
        # handset under the date, the tooltip cut at 63 characters.
        mark = st.program.mark()
        # The simulator stays offline (it answers the program's connection
        # query so), as the bridge does while its registration is refused.
        st.sim.conn_status("OFFLINE")
        st.sim.send("SIPSTATE REFUSED alice@example.org 403")
        tip = f"{TIP} - Registration refused (403): check the password"[:63]
        st.program.wait_for_line(rf"^TRAY: state=connected icon=128 tip={re.escape(tip)}$", start=mark)
        st.wait_screen("WRONG PASSWORD", what="the reason on the not-connected screen")
        text = st.screen_text()
        assert "SKYPE Disconnc" in text, text
        # Still there a while later: the screen stays until the state changes.
        st.program.wait_for_line(r"^SENDMESSAGE: get connstatus$", start=mark)
        st.sim.program_marker(st.program)
        assert "WRONG PASSWORD" in st.screen_text(), st.screen_text()

        mark = st.program.mark()
        st.sim.send("SIPSTATE NOSOUND")
        st.wait_screen("NO SOUND DEVICE", what="the new reason")
        st.program.wait_for_line(r"^TRAY: state=connected icon=128 tip=RovozAvuvu Connected - baresip has no sound "
                                 r"device: plug in the$", start=mark)

        # The problem gone (registering again): the screen as always.
        st.sim.send("SIPSTATE REGISTERING alice@example.org")
        st.wait_screen(lambda t: "SKYPE Disconnc" in t and "NO SOUND" not in t, what="the reason gone")
        st.program.wait_for_line(r"^TRAY: state=connected icon=128 tip=RovozAvuvu Connected - Registering as "
                                 r"alice@example\.org$", start=mark)


if __name__ == "__main__":
    harness.main(test)
