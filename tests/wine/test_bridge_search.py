"""The handset's search by typing with the SIP bridge as the peer
(sip_stage.py), in synchronous key mode ("Syn" = 1): OK on the idle screen
sends "focus" and "open contacts", and the bridge brings its own contacts
window to the front with the keyboard focus, so the keys Tavelink
synthesises land there and in no other program. The bridge reports its
selection ("CONTACTS FOCUSED"): the first contact, then the next one for the
handset's Down (a button message), then the one a key typed into the window
finds by its name; Send calls the focused contact and the far party answers."""
import harness
import sip_stage

def search_finds_a_contact(st):
    since = st.mark()
    st.press("ok")
    st.wait_command("focus", since=since)
    st.wait_command("open contacts", since=since)
    st.bridge.wait_for_line(r"^CONTACTS-WINDOW: shown foreground=1 focus=1$", start=since)
    # The list's first contact is reported focused, and the handset shows it.
    st.wait_out("CONTACTS FOCUSED 5551234", since=since)
    st.wait_screen("Far Party")
    # Down moves the bridge's selection: the next contact.
    down = st.mark()
    st.press("down")
    st.wait_command("BTN_PRESSED DOWN", since=down)
    st.wait_out(r"CONTACTS FOCUSED nobody@127\.0\.0\.1:\d+", since=down)
    st.wait_screen("Nobody Home")
    # Keys typed on the keyboard land in the bridge's window, which has the
    # focus, and search by name there: "f" is Far Party again.
    typed = st.mark()
    # Xvfb runs no window manager, so X's keyboard focus does not follow
    # Windows' foreground window: the test gives it to the window in front.
    window = st.s.find_windows(name="Contacts - Tavelink SIP bridge", only_visible=True)[0]
    st.s.xdotool("windowfocus", "--sync", window)
    st.s.key("f")
    st.bridge.wait_for_line(r"^CONTACTS-WINDOW: char 102$", start=typed)
    st.wait_out("CONTACTS FOCUSED 5551234", since=typed)
    st.wait_screen("Far Party")
    keys = st.bridge.find_lines(r"^CONTACTS-WINDOW: (char|key) (\d+)$", start=since)
    print(f"figure: key messages in the bridge's contacts window: {[m.group(0)[16:] for m in keys]}", flush=True)
    # Send calls the focused contact; Far Party answers.
    called = st.mark()
    far_events = st.far.mark()
    st.press("send")
    st.wait_command("call 5551234", since=called)
    st.far_answers(far_events)
    st.far_hangs_up(called)


def test():
    sip_stage.run("bridge-search", (search_finds_a_contact,), registry={"Syn": ("REG_DWORD", 1)})


if __name__ == "__main__":
    harness.main(test)
