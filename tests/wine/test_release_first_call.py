"""A phone out of the box: the release's installer (scripts/package.sh) run
silently with its defaults in a fresh Wine prefix whose sound is a
PulseAudio server of the test's own, Tavelink started from the installed
folder, nothing else installed; the handset emulator's build of
Kelvaro.dll stands in for the handset. The handset's sound devices are
PulseAudio ones named as the handset: a null sink "USB_Audio_Handset" (its
loudspeaker, recorded from the sink's monitor with parec) and a source of
that name remapped from another null sink's monitor, into which pacat plays
660 Hz (its microphone). A "Speakers" sink is loaded first so that it is
PulseAudio's default: a device found other than by the handset's name
would carry no tone.

The test then writes only what a user types: the SIP domain (the bridge's
[Account] Domain=, the installer's bridge page's field) and one contact in
baresip's contacts file. Tavelink starts the bridge, the bridge starts the
shipped baresip.exe. A call placed from the handset's contact list that the
far party (a native baresip, 1000 Hz) answers, and one the far party
places that Send answers: each time the far party's tone is measured in
what the handset's sink played and the handset microphone's tone in what
the far party received."""
import getpass
import os
import pathlib
import re
import shutil
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "settings" / "testhost"))
import baresip_agent  # noqa: E402
import handset_emu as he  # noqa: E402
import harness  # noqa: E402
import release_kit as rk  # noqa: E402
import sheet_driver as sd  # noqa: E402
import sip_stage  # noqa: E402
import story  # noqa: E402
import test_sip_winwave as ww  # noqa: E402
from sip_stage import FAR_TONE, FAR_USER, IDLE, check_tone  # noqa: E402

HANDSET = "USB_Audio_Handset"
MIC_TONE = ww.MIC_TONE


def log_file(s):
    return s.drive_c / "users" / getpass.getuser() / "AppData" / "Local" / "Tavelink" / "TavelinkSipBridge.log"


def log_lines(s):
    path = log_file(s)
    return path.read_text(errors="replace").splitlines() if path.exists() else []


def wait_log(s, regex, timeout=60, what=None):
    pattern = re.compile(regex)
    return harness.wait_until(lambda: next((l for l in log_lines(s) if pattern.search(l)), None), timeout=timeout,
                              what=what or f"the bridge's log showing {regex!r}",
                              detail=lambda: "\n".join(log_lines(s)[-40:]) if log_file(s).exists()
                              else f"no {log_file(s).name}: the bridge never ran")


def tones(st, s, pa, far, far_mark, what, n):
    heard = ww.record_sink(pa, "handset", s.root / f"handset-{n}.wav", 3)
    check_tone(heard, FAR_TONE, f"{what}: the handset's loudspeaker played")
    check_tone(st.wait_audio(far, far_mark), MIC_TONE, f"{what}: the far party received the handset's microphone")


def test():
    for tool in ("pulseaudio", "parec", "pacat", "pactl"):
        if not shutil.which(tool):
            harness.cannot_run(f"no {tool} (scripts/setup.sh installs pulseaudio)")
    baresip_agent.require()
    dest, ver = rk.package()
    if not rk.baresip_shipped(dest, ver):
        harness.cannot_run("the release holds no baresip.exe (scripts/build-baresip.sh)")
    with harness.Session("release-first-call") as s, \
            sd.PulseAudio([("speakers", "Speakers"), ("handset", HANDSET), ("tone", "Tone_Source")]) as pa:
        if not pa.available:
            harness.cannot_run("the test's PulseAudio server did not start")
        env = dict(os.environ, **pa.env)
        subprocess.run(["pactl", "load-module", "module-remap-source", "master=tone.monitor",
                        "source_name=handset_mic", f"source_properties=device.description={HANDSET}"],
                       env=env, check=True, capture_output=True)
        wav = s.root / "mic-tone.wav"
        ww.sine_wav(wav, MIC_TONE, 180)
        player = subprocess.Popen(["paplay", "--device=tone", str(wav)], env=env)
        # The user's session has its sound: every Windows program sees it.
        s.env.update(pa.env)
        far = None
        done = False
        try:
            far = baresip_agent.Agent.start(s.root / "far", FAR_USER, FAR_TONE)
            # What the user types: the domain on the installer's bridge page
            # (and its ctrl_tcp port, other than the default 4444 that other
            # copies on this shared machine use), then one contact.
            port = harness.free_port()
            assert rk.run_setup(s, rk.setup_exe(dest, ver),
                                args=("/S", f"/SIPDOMAIN=127.0.0.1:{far.sip}", f"/BARESIPPORT={port}")) == 0
            root = rk.unix_path(s, rk.default_folder(s))
            shutil.copy(s.out_dir / "kelvaro" / "emulator" / "Kelvaro.dll", root / "Kelvaro.dll")
            ini = (root / "bridge" / "TavelinkSipBridge.ini").read_text()
            assert f"Domain=127.0.0.1:{far.sip}" in ini and f"Port={port}" in ini, ini
            config = (root / "bridge" / "baresip-config" / "config").read_text()
            assert re.search(rf"(?m)^ctrl_tcp_listen\s+127\.0\.0\.1:{port}\s*$", config), config
            with open(root / "bridge" / "baresip-config" / "contacts", "a", newline="") as f:
                f.write(f'"Far Party" <sip:{FAR_USER}@127.0.0.1:{far.sip}>\r\n')

            st = story.Stage(s, folder=root)
            st.emu = he.HandsetEmu.start(s, s.out_dir)
            st.program = harness.start_tavelink(s, root, env=st.emu.library_env())
            wait_log(s, r"BARESIP-STARTED: pid \d+", what="the bridge starting baresip.exe")
            wait_log(s, r"OUT: SIPSTATE READY", what="the bridge ready (baresip and its contacts in)")
            st.program.wait_for_line(r"^TOTAL NO OF NAME = 1 $", timeout=120)
            st.wait_screen(lambda t: IDLE in t, timeout=60, what="the idle screen")
            wait_log(s, rf"BARESIP> auplay winwave,{HANDSET}$", what="the handset's loudspeaker chosen")
            wait_log(s, rf"BARESIP> ausrc winwave,{HANDSET}$", what="the handset's microphone chosen")

            # A call placed from the contact list.
            far_events, far_mark = far.mark(), far.audio_mark()
            st.press("ok")
            st.wait_screen("Far Party")
            st.press("send")
            far.wait_event("CALL_INCOMING", since=far_events)
            far.command("accept")
            st.wait_screen("IN PROGRESS...")
            tones(st, s, pa, far, far_mark, "call placed", 1)
            st.press("end")
            far.wait_event("CALL_CLOSED", since=far_events)
            st.wait_screen(IDLE)

            # A call taken: the far party dials the address the handset's
            # baresip answers on.
            listen = wait_log(s, r"BARESIP-OUT: .*sip:[^ ]*@127\.0\.0\.1:\d+", what="baresip's own address")
            uri = re.search(r"sip:[^ ;>]*@127\.0\.0\.1:\d+", listen).group(0)
            print(f"figure: the handset's baresip: {uri}", flush=True)
            far_events, far_mark = far.mark(), far.audio_mark()
            far.command("dial", uri)
            st.wait_screen("RINGING")
            st.press("send")
            far.wait_event("CALL_ESTABLISHED", since=far_events)
            st.wait_screen("IN PROGRESS...")
            tones(st, s, pa, far, far_mark, "call taken", 2)
            far.command("hangup")
            st.wait_screen(IDLE)
            assert st.program.running()
            done = True
        finally:
            if not done:
                print("the bridge's log, its last lines:\n" + "\n".join(log_lines(s)[-40:]), flush=True)
            if far is not None:
                far.stop()
            player.terminate()
            player.wait(10)


if __name__ == "__main__":
    harness.main(test)
