"""The audio page under Wine, hosted by SettingsHost.exe. With a PulseAudio
daemon of the test's own (null sinks "USB_Audio_Handset" and "Speakers") Wine
offers real mixer devices: the handset's device is found by its name, the
lists, the Sound Mapper values, the Skype commands, the volume slider and
the volume keys are checked. Without any sound device nothing fails and the
volume stays unknown."""

import gui_wait as gw
import harness
import sheet_driver as sd

MAPPER = r"HKCU\Software\Microsoft\Multimedia\Sound Mapper"
WDD = "Windows Default Device"


def without_devices(s, folder):
    host = sd.Host(s, folder)
    assert 'device=""' in host.process.find_lines(r"^HOST: ready.*")[0].group(0)
    gw.show_sheet(s, host)
    d = gw.Sheet(s, host.layout, host)
    lay = d.refresh()
    for cid in (1107, 1112, 1113):
        assert d.combo(cid)[0] == 1 and d.combo(cid)[2] == WDD, (cid, lay["values"][cid])
    for cid in (1108, 1109):
        assert d.combo(cid)[0] == 0, (cid, lay["values"][cid])
    host.request(sd.VOLUME_UP)
    host.request(sd.VOLUME_DOWN)
    st = host.state()
    assert st["volume"] == "-1" and st["volumeLevel"] == "0", st
    d.drag(1103, 0.1, vertical=True)  # no volume control: nothing happens
    d.inputs_handled()
    assert host.state()["volume"] == "-1"
    host.exit()


def with_devices(s, folder, pa):
    host = sd.Host(s, folder, env=pa.env)
    ready = host.process.find_lines(r"^HOST: ready.*")[0].group(0)
    assert 'device="USB_Audio_Handset"' in ready, ready
    names = [m.group(1) for m in host.process.find_lines(r'^HOST: mixer \d+ "(.*)"$')]
    assert "USB_Audio_Handset" in names and "Speakers" in names, names
    skype_list = sorted(names + [WDD], key=str.lower)
    windows_list = sorted(names, key=str.lower)

    gw.show_sheet(s, host)
    d = gw.Sheet(s, host.layout, host)
    d.refresh()
    for cid in (1107, 1112, 1113):
        count, _, text = d.combo(cid)
        assert (count, text) == (len(skype_list), "USB_Audio_Handset"), (cid, d.combo(cid))
    for cid in (1108, 1109):
        assert d.combo(cid)[0] == len(windows_list) and d.combo(cid)[2] == "", (cid, d.combo(cid))

    # Windows defaults: stored in the Sound Mapper key.
    d.choose(1108, windows_list.index("Speakers"))
    s.wait_reg(MAPPER, "Playback", ("REG_SZ", "Speakers"), timeout=15)
    d.choose(1109, windows_list.index("USB_Audio_Handset"))
    s.wait_reg(MAPPER, "Record", ("REG_SZ", "USB_Audio_Handset"), timeout=15)
    s.wait_reg(MAPPER, "SetupPreferredAudioDevicesCount", ("REG_DWORD", 100), timeout=15)
    d.refresh()
    assert d.combo(1108)[2] == "Speakers" and d.combo(1109)[2] == "USB_Audio_Handset"

    # Skype's devices: told at once; the default entry is an empty name.
    for cid, entry, line in [(1107, WDD, r"^SENDMESSAGE: set audio_out $"),
                             (1112, "Speakers", r"^SENDMESSAGE: set audio_in Speakers$"),
                             (1113, "Speakers", r"^SENDMESSAGE: set ringer Speakers$")]:
        mark = host.process.mark()
        d.choose(cid, skype_list.index(entry))
        host.process.wait_for_line(line, start=mark, timeout=10)

    # Mute box: Skype told, MicOn follows.
    mark = host.process.mark()
    d.click(1105, fx=0.2)
    host.process.wait_for_line(r"^SENDMESSAGE: set mute on$", start=mark, timeout=10)
    assert host.state()["micOn"] == "0"
    d.click(1105, fx=0.2)
    host.process.wait_for_line(r"^SENDMESSAGE: set mute off$", start=mark, timeout=10)
    assert host.state()["micOn"] == "1"
    # Mute from Skype: the box follows.
    host.request(sd.MUTE, 0)
    assert d.refresh()["values"][1105] == "1"
    host.request(sd.MUTE, 1)
    assert d.refresh()["values"][1105] == "0"

    # The upside-down volume slider: position 0 is full volume; the level on
    # the handset's screen is (65535 - position) / 4095.
    def released():
        st = host.state()
        return d.refresh() and d.slider(1103)[0], st
    d.drag(1103, 0.0, vertical=True)
    pos, st = harness.wait_for_value(released, lambda v: v[0] == 0 and v[1]["volumeLevel"] == "16"
                                     and v[1]["uiState"] == "16", timeout=15, what="the volume of the slider at the top")
    d.drag(1103, 0.5, vertical=True)
    pos, st = harness.wait_for_value(released,
                                     lambda v: 0 < v[0] < 65535 and int(v[1]["volumeLevel"]) == (65535 - v[0]) // 4095,
                                     timeout=15, what="the volume of the slider half way")
    # Wine keeps the wave line's volume in the audio session of the process;
    # what it reads back is whatever Wine gives, and the rules below use it.
    roundtrip = int(st["volume"]) == 65535 - pos
    print(f"mixer volume read back after the drag: {st['volume']} (set {65535 - pos})", flush=True)
    assert not host.process.find_lines(r"^MIXER: volume \d+ not set"), "the mixer refused a volume"

    # The volume keys: steps of 0x1000 from the volume read, ends at 0 and
    # 0xFFFF, the slider at 0xFFFF minus the volume read back.
    for request, up in [(sd.VOLUME_DOWN, False), (sd.VOLUME_UP, True), (sd.VOLUME_UP, True),
                        (sd.VOLUME_DOWN, False)]:
        v = int(host.state()["volume"])
        host.request(request)
        st = host.state()
        back = int(st["volume"])
        if up:
            v, slider = (0xFFFF, 0) if v >= 0xF000 else (v + 0x1000, 0xFFFF - back)
        else:
            v, slider = (0, 0xFFFF) if v < 0x1000 else (v - 0x1000, 0xFFFF - back)
        assert int(st["volumeLevel"]) == v // 4095, (request, v, st)
        assert d.refresh() and d.slider(1103)[0] == min(slider, 65535), (request, slider, d.layout["values"][1103])
    assert host.state()["page"] == "0"
    print("the mixer's volume round trip under Wine:", "yes" if roundtrip else "no", flush=True)

    # Change notifications reach the notified object through the hidden
    # window (Wine sends none itself, so the test posts one as the mixer
    # would: lParam is the control id).
    assert "notify-window=1" in ready, ready
    control = int(host.process.find_lines(r"^MIXER: line \d+, \d+ channels, volume control (\d+) usable")[0].group(1))
    host.request(sd.WATCH_VOLUME)
    helper = folder / "testing" / "PostMessage.exe"
    for lparam in (control + 1000, control):
        rc, _ = s.run_sync(helper, ["Wave Output Volume Msg Wnd Class", 0x3D1, 0, lparam], timeout=60)
        assert rc == 0
    changed = host.process.wait_for_line(r"^HOST: volume changed (\d+) 13$", timeout=10)
    # The state request is posted to the same thread after both messages, so
    # when it is answered both have been handled.
    assert changed.group(1) == host.state()["volume"], changed.group(0)
    assert len(host.process.find_lines(r"^HOST: volume changed")) == 1, "another control's change was passed on"

    # Handset removal: the stored choices; a name that matches nothing gives
    # the default entry, a prefix matches case-insensitively.
    (folder / "TavelinkCFG.ini").write_text("[MultiMedia]\r\naudioout=Speakers\r\naudioin=No Such Device\r\n"
                                             "ringer=usb\r\n")
    host.request(sd.DEVICE_DOWN)
    d.refresh()
    assert [d.combo(c)[2] for c in (1107, 1112, 1113)] == ["Speakers", WDD, "USB_Audio_Handset"], \
        [d.combo(c) for c in (1107, 1112, 1113)]
    # Handset arrival: lists refilled, the handset selected for Skype.
    host.request(sd.DEVICE_UP)
    d.refresh()
    assert [d.combo(c)[2] for c in (1107, 1112, 1113)] == ["USB_Audio_Handset"] * 3
    assert d.combo(1107)[0] == len(skype_list)

    # Registry values of the wrong type and stored names that match nothing.
    s.reg_add(MAPPER, "Playback", 7, kind="REG_DWORD")
    s.reg_add(MAPPER, "Record", "Nothing Like This")
    host.request(sd.DEVICE_DOWN)
    d.refresh()
    assert host.process.running()
    assert d.combo(1109)[2] == "USB_Audio_Handset", d.combo(1109)  # no match: unchanged
    host.exit()


def test():
    with harness.Session("audio-page") as s:
        folder = s.install()
        without_devices(s, folder)
        with sd.PulseAudio([("handset", "USB_Audio_Handset"), ("speakers", "Speakers")]) as pa:
            if not pa.available:
                print("PulseAudio is not available: the device search by name is not shown", flush=True)
                return
            with_devices(s, folder, pa)


if __name__ == "__main__":
    harness.main(test)
