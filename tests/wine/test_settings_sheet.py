"""The settings sheet under Wine, hosted by SettingsHost.exe: hidden at start,
every way of closing only hides it, showing again keeps the page and the
controls; the ringing and version pages; the pages chosen by "PageSet"."""

import gui_wait as gw
import harness
import sheet_driver as sd

KEY = harness.PROGRAM_KEY


def page_values(layout, ids):
    return {i: layout["values"].get(i) for i in ids}


def test():
    with harness.Session("settings-sheet") as s:
        folder = s.install()
        host = sd.Host(s, folder)
        st = host.state()
        assert st["visible"] == "0", "the sheet must stay hidden until it is opened"
        assert not s.find_windows(name="^Tavelink Console$", only_visible=True)

        gw.show_sheet(s, host)
        d = gw.Sheet(s, host.layout, host)
        lay = d.refresh()
        assert host.state()["page"] == "0"
        assert lay["titles"] == ["Audio Setting", "Phone Settings", "Ringing Setting", "Version"], lay["titles"]
        assert sd.HELP not in lay["ctrls"], "the Help button is visible"
        assert sd.APPLY in lay["ctrls"]

        # Ringing page: defaults, then the user's choices.
        lay = d.tab(2)
        v = page_values(lay, [1004, 1007, 1008, 1029, 1030])
        assert v == {1004: "1", 1007: "0", 1008: "0", 1029: "1", 1030: "0"}, v
        assert 1028 not in lay["ctrls"] and 1025 not in lay["ctrls"], "hidden controls are shown"
        d.click(1008, fx=0.2)
        s.wait_reg(KEY, "Incoming_Ring", ("REG_DWORD", 2), timeout=15)
        d.click(1030, fx=0.2)
        s.wait_reg(KEY, "KeyPress_Ring", ("REG_DWORD", 2), timeout=15)
        st = host.state()
        assert (st["incoming"], st["keyPress"], st["keyToneOn"], st["keyToneRequest"]) == ("2", "2", "0", "1"), st
        d.click(1029, fx=0.2)
        st = gw.wait_state(host, {"keyPress": "1"})
        assert (st["keyPress"], st["keyToneOn"]) == ("1", "1"), st
        assert s.reg_query(KEY, "KeyPress_Ring") == ("REG_DWORD", 1)
        d.click(1008, fx=0.2)  # already selected: stored again
        d.inputs_handled()
        assert s.reg_query(KEY, "Incoming_Ring") == ("REG_DWORD", 2)
        before = page_values(d.refresh(), [1004, 1007, 1008, 1029, 1030])
        assert before == {1004: "0", 1007: "0", 1008: "1", 1029: "1", 1030: "0"}, before
        apply_state = lay["ctrls"][sd.APPLY]

        # Every way of closing hides; showing again brings back the page and
        # the controls as they were.
        def mouse_ok():
            d.click(sd.OK)

        def mouse_cancel():
            d.click(sd.CANCEL)

        def keys(*k):
            return lambda: s.key(*k)

        def focused_space():
            d.press_release(1029, fx=0.2)  # focus inside the page, then Tab to OK
            s.key("Tab")
            s.key("space")

        paths = [("mouse on OK", mouse_ok), ("mouse on Cancel", mouse_cancel), ("Alt+C", keys("alt+c")),
                 ("Alt+K", keys("alt+k")), ("Alt+NumPad 3", keys("alt+KP_3")), ("Alt+F4", keys("alt+F4")),
                 ("Enter", keys("Return")), ("Escape", keys("Escape")), ("space on OK", focused_space)]
        for name, close in paths:
            close()
            harness.wait_until(lambda: host.state()["visible"] == "0", timeout=10, what=f"{name} hides the sheet")
            assert host.process.running(), f"{name} ended the program"
            gw.show_sheet(s, host)
            st = host.state()
            assert st["visible"] == "1" and st["page"] == "2", (name, st)
            after = page_values(d.refresh(), [1004, 1007, 1008, 1029, 1030])
            assert after == before, (name, after)
            # No OK or Cancel processing took place: settings are as chosen.
            assert s.reg_query(KEY, "Incoming_Ring") == ("REG_DWORD", 2), name
        assert d.layout["values"][sd.APPLY] == "0"

        # Version page: the firmware report keeps the sheet's visibility and
        # leaves the audio page active.
        lay = d.tab(3)
        assert lay["values"].get(-1) == "V 1.4.1" or "V 1.4.1" in lay["values"].values(), lay["values"]
        host.request(sd.FIRMWARE)
        st = host.state()
        assert st["visible"] == "1" and st["page"] == "0", st
        lay = d.tab(3)
        assert lay["values"][1114] == "1.2.03 ", lay["values"]
        d.click(sd.CANCEL)
        gw.wait_state(host, {"visible": "0"})  # the click is handled after any request posted now
        host.request(sd.FIRMWARE)
        st = host.state()
        assert st["visible"] == "0" and st["page"] == "0", st

        host.exit()

        # "PageSet" with "PhoneSet" 0: three tabs.
        # A stored key-press value 0 selects the hidden "Speaker" button; a
        # value of the wrong type is read as its first four bytes ("2" as text
        # is 0x32), which selects no button at all.
        s.reg_add(KEY, "KeyPress_Ring", 0, kind="REG_DWORD")
        s.reg_add(KEY, "Incoming_Ring", "2")
        (folder / "TavelinkCFG.ini").write_text("[PageSet]\r\nAudioSet=1\r\nPhoneSet=0\r\nRingSet=1\r\n"
                                                 "VersionSet=1\r\n")
        host = sd.Host(s, folder)
        gw.show_sheet(s, host)
        lay = sd.SheetDriver(s, host.layout).refresh()
        assert lay["titles"] == ["Audio Setting", "Ringing Setting", "Version"], lay["titles"]
        # The ringing page reads what was stored.
        d = gw.Sheet(s, host.layout, host)
        d.refresh()
        lay = d.tab(1)
        assert page_values(lay, [1004, 1007, 1008, 1029, 1030]) == \
            {1004: "0", 1007: "0", 1008: "0", 1029: "0", 1030: "0"}, lay["values"]
        assert host.state()["keyPress"] == "1"  # the live value is not touched by opening the page
        # A click on a visible key-press button leaves the hidden "Speaker"
        # checked; the choice clicked is the one that counts, every time.
        for cid, value, tone in ((1030, 2, "0"), (1029, 1, "1"), (1030, 2, "0")):
            d.click(cid, fx=0.2)
            s.wait_reg(KEY, "KeyPress_Ring", ("REG_DWORD", value), timeout=15)
            st = host.state()
            assert (st["keyPress"], st["keyToneOn"], st["keyToneRequest"]) == (str(value), tone, "1"), (cid, st)
        host.exit()


if __name__ == "__main__":
    harness.main(test)
