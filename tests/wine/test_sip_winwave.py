"""The user's own sound path: the Windows baresip.exe (started by the
bridge through Start=/Config=) plays and records through winwave, Windows'
wave devices, which Wine gives from a PulseAudio server of the test's own
with null sinks: "USB_Audio_Handset" (the handset's loudspeaker) and
"Tone_Source", whose monitor stands in for the handset's microphone, after
"Speakers", loaded first so that it is PulseAudio's default sink and its
monitor the default source: a device not found by its name would fall back
to them and the tones would not come through.

- The far party (a native baresip, 1000 Hz) calls, Send answers: what
  baresip.exe played into the handset's sink is recorded from the sink's
  monitor with parec and measured.
- A 660 Hz tone is played into Tone_Source with pacat for the whole test;
  the bridge's device table maps the device Tavelink sets to that monitor,
  so the far party must receive 660 Hz (no ausine tone anywhere on the
  near side).
- The same both ways for a call placed from the contact list.

Without PulseAudio (pulseaudio, pulseaudio-utils) the test fails."""
import math
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "settings" / "testhost"))
import baresip_agent  # noqa: E402
import harness  # noqa: E402
import sheet_driver as sd  # noqa: E402
import sip_stage  # noqa: E402
from sip_stage import FAR_TONE, FAR_USER, IDLE, check_tone  # noqa: E402

HANDSET = "USB_Audio_Handset"
TONE_SINK = "Tone_Source"
MIC = f"Monitor of {TONE_SINK}"  # the wave-in device Wine names after the monitor
MIC_TONE = 660
RATE = 8000


def sine_wav(path, freq, seconds):
    n = RATE * seconds
    data = b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * freq * i / RATE))) for i in range(n))
    header = (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
              struct.pack("<IHHIIHH", 16, 1, 1, RATE, 2 * RATE, 2, 16) + b"data" + struct.pack("<I", len(data)))
    pathlib.Path(path).write_bytes(header + data)


def record_sink(pa, sink, path, seconds):
    """`seconds` of what plays into `sink`, from its monitor, as a WAV file."""
    raw = subprocess.run(["timeout", str(seconds), "parec", "--raw", f"--device={sink}.monitor",
                          "--format=s16le", f"--rate={RATE}", "--channels=1"],
                         env=dict(os.environ, **pa.env), capture_output=True).stdout
    assert len(raw) > RATE, f"parec gave {len(raw)} bytes from {sink}.monitor"
    header = (b"RIFF" + struct.pack("<I", 36 + len(raw)) + b"WAVEfmt " +
              struct.pack("<IHHIIHH", 16, 1, 1, RATE, 2 * RATE, 2, 16) + b"data" + struct.pack("<I", len(raw)))
    pathlib.Path(path).write_bytes(header + raw)
    return pathlib.Path(path)


def tones(st, pa, far_mark, what, n):
    heard = record_sink(pa, "handset", st.s.root / f"handset-{n}.wav", 3)
    check_tone(heard, FAR_TONE, f"{what}: played by winwave into {HANDSET}")
    check_tone(st.wait_audio(st.far, far_mark), MIC_TONE, f"{what}: the far party received from {MIC}")


def incoming(st, pa):
    far_mark = st.far.audio_mark()
    since, far_events = st.far_calls()
    st.press("send")
    st.far.wait_event("CALL_ESTABLISHED", since=far_events)
    st.wait_screen("IN PROGRESS...")
    tones(st, pa, far_mark, "call received", 1)
    st.far_hangs_up(since)


def placed(st, pa):
    since, far_events = st.mark(), st.far.mark()
    st.press("ok")
    st.wait_screen("Far Party")
    far_mark = st.far.audio_mark()
    st.press("send")
    st.wait_command(f"call {FAR_USER}", since=since)
    st.far_answers(far_events)
    tones(st, pa, far_mark, "call placed", 2)
    st.press("end")
    st.far.wait_event("CALL_CLOSED", since=far_events)
    st.wait_screen(IDLE)


def test():
    for tool in ("pulseaudio", "parec", "pacat"):
        if not shutil.which(tool):
            harness.cannot_run(f"no {tool} (scripts/setup.sh installs pulseaudio)")
    with harness.Session("sip-winwave") as s, \
            sd.PulseAudio([("speakers", "Speakers"), ("handset", HANDSET), ("tone", TONE_SINK)]) as pa:
        if not pa.available:
            harness.cannot_run("the test's PulseAudio server did not start")
        wav = s.root / "mic-tone.wav"
        sine_wav(wav, MIC_TONE, 120)
        player = subprocess.Popen(["paplay", "--device=tone", str(wav)], env=dict(os.environ, **pa.env))
        st = sip_stage.SipStage(s)
        try:
            # Tavelink sets the handset's device by its name, or the default.
            names = ("Default", HANDSET)
            st.start(near="windows", near_sound=(f"winwave,{MIC}", f"winwave,{HANDSET}"), env=pa.env,
                     devices={"AudioIn": {k: f"winwave,{MIC}" for k in names},
                              "AudioOut": {k: f"winwave,{HANDSET}" for k in names}})
            incoming(st, pa)
            placed(st, pa)
            assert st.program.running() and st.bridge.running()
            st.bridge.assert_no_line(r"^BARESIP-BROKEN|^OUT-FAILED|^BARESIP-EXITED")
            print("figure: devices the bridge set: " + "; ".join(
                m.group(0) for m in st.bridge.find_lines(r"^BARESIP> (ausrc|auplay) .*$")), flush=True)
        finally:
            st.close_agents()
            player.terminate()
            player.wait(10)


if __name__ == "__main__":
    harness.main(test)
