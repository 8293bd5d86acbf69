"""Client of the handset emulator (tools/HandsetEmu.exe) for the Wine tests
and the demo, plus helpers for the LCD's 1024-byte page-layout pictures.

    import harness, handset_emu
    with harness.Session("x") as s:
        folder = s.install()
        emu = handset_emu.HandsetEmu.start(s, folder)
        p = s.run(folder / "Tavelink.exe", env=emu.library_env())
        emu.wait_image(10)
        print(handset_emu.page_image_to_text(emu.picture()))

The program's Kelvaro.dll (emulator build) finds the emulator through the
environment variable TAVELINK_HANDSET_PORT (library_env() gives it).

Picture layout: byte = page * 128 + column, bit b = row 8 * page + b,
1 = dark. Python 3 standard library only.
"""

import re
import socket
import struct
import time
import zlib

import harness

WIDTH, HEIGHT, IMAGE_BYTES = 128, 64, 1024

# Raw key codes the emulator sends, by control-channel name.
KEYS = {
    "1": 0x31, "2": 0x32, "3": 0x33, "4": 0x34, "5": 0x35, "6": 0x36, "7": 0x37,
    "8": 0x38, "9": 0x39, "0": 0x30, "*": 0x2A, "#": 0x23, "+": 0x2B,
    "ok": 0x0D, "up": 0x26, "down": 0x28, "back": 0x08, "send": 0x0A, "end": 0x1B,
    "volup": 0x11, "voldown": 0x12, "speaker": 0x13, "mute": 0x14, "shortcut": 0x15,
    "contrastup": 0x16, "contrastdown": 0x17, "mutereceived": 0x18, "back2": 0x19,
    "shortcut2": 0x1A,
}


# ------------------------------------------------------------- pictures
def crc16(data):
    """The image check: register 0xFFFF, bits of each byte from bit 0,
    polynomial 0x1021, no final xor."""
    reg = 0xFFFF
    for byte in data:
        for bit in range(8):
            feedback = ((reg >> 15) ^ (byte >> bit)) & 1
            reg = (reg << 1) & 0xFFFF
            if feedback:
                reg ^= 0x1021
    return reg


def pixel(picture, x, y):
    return (picture[(y // 8) * WIDTH + x] >> (y % 8)) & 1


def from_rows(rows):
    """A page-layout picture from 64 strings of 128 characters ('#' dark)."""
    out = bytearray(IMAGE_BYTES)
    for y, row in enumerate(rows):
        for x, c in enumerate(row):
            if c == "#":
                out[(y // 8) * WIDTH + x] |= 1 << (y % 8)
    return bytes(out)


def page_image_to_text(picture):
    """64 lines of 128 characters: '#' dark, '.' light."""
    return "\n".join("".join("#" if pixel(picture, x, y) else "." for x in range(WIDTH))
                     for y in range(HEIGHT))


def page_image_to_png(picture, scale=1):
    """PNG bytes of a picture: 8-bit grey, dark pixels black, each pixel as a
    scale x scale square."""
    assert len(picture) == IMAGE_BYTES
    rows = []
    for y in range(HEIGHT * scale):
        line = bytes(0 if pixel(picture, x // scale, y // scale) else 255
                     for x in range(WIDTH * scale))
        rows.append(b"\x00" + line)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", WIDTH * scale, HEIGHT * scale, 8, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def png_to_grey(png):
    """(width, height, grey bytes) of an 8-bit grey, unfiltered PNG such as
    the ones above and the emulator's; enough to compare pictures."""
    assert png[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        data = png[pos + 8:pos + 8 + length]
        crc, = struct.unpack(">I", png[pos + 8 + length:pos + 12 + length])
        assert crc == zlib.crc32(kind + data) & 0xFFFFFFFF, f"bad CRC in {kind}"
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", data[:10])
            assert (depth, colour) == (8, 0), "only 8-bit grey"
        elif kind == b"IDAT":
            idat += data
        pos += 12 + length
    raw = zlib.decompress(idat)
    grey = bytearray()
    for y in range(height):
        row = raw[y * (width + 1):(y + 1) * (width + 1)]
        assert row[0] == 0, "only unfiltered rows"
        grey += row[1:]
    return width, height, bytes(grey)


def png_to_page_image(png):
    """The page-layout picture of a 128 x 64 (or scaled) grey PNG; dark below 128."""
    width, height, grey = png_to_grey(png)
    scale = width // WIDTH
    assert width == WIDTH * scale and height == HEIGHT * scale, (width, height)
    out = bytearray(IMAGE_BYTES)
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if grey[(y * scale) * width + x * scale] < 128:
                out[(y // 8) * WIDTH + x] |= 1 << (y % 8)
    return bytes(out)


def diff_pixels(a, b):
    """Coordinates where two pictures differ."""
    return [(x, y) for y in range(HEIGHT) for x in range(WIDTH) if pixel(a, x, y) != pixel(b, x, y)]


# ------------------------------------------------------------- channels
class LineClient:
    """One text line per request, one per answer, over TCP on 127.0.0.1."""

    def __init__(self, port, connect_timeout=30):
        deadline = time.monotonic() + connect_timeout
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)
        self.buffer = b""

    def request(self, line, timeout=30):
        self.sock.settimeout(timeout)
        self.sock.sendall(line.encode() + b"\n")
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError(f"channel closed while waiting for the answer to {line!r}")
            self.buffer += chunk
        answer, self.buffer = self.buffer.split(b"\n", 1)
        return answer.decode("utf-8", "replace").rstrip("\r")

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


class EmulatorError(AssertionError):
    pass


class HandsetEmu:
    """A running HandsetEmu.exe and its control channel."""

    def __init__(self, process, device_port, control_port, session=None):
        self.process = process
        self.device_port = device_port
        self.control_port = control_port
        self.session = session
        self.control = LineClient(control_port)

    @classmethod
    def start(cls, session, folder, args=(), device_port=None, control_port=None):
        """Starts the emulator from `folder`/tools under `session` (a
        harness.Session) on free ports and waits until it listens."""
        import harness
        device_port = device_port or harness.free_port()
        control_port = control_port or harness.free_port()
        exe = folder / "tools" / "HandsetEmu.exe"
        p = session.run(exe, ["--device-port", device_port, "--control-port", control_port, *args],
                        name="HandsetEmu")
        p.wait_for_line(r"^HANDSETEMU: ready", timeout=60)
        return cls(p, device_port, control_port, session)

    def library_env(self):
        """Environment for a program whose Kelvaro.dll is the emulator build."""
        return {"TAVELINK_HANDSET_PORT": str(self.device_port)}

    # ------------------------------------------------------------ requests
    def cmd(self, line, timeout=30):
        """Sends a request; returns the text after "OK" or raises EmulatorError."""
        answer = self.control.request(line, timeout)
        if not answer.startswith("OK"):
            raise EmulatorError(f"{line!r}: {answer}")
        return answer[3:]

    def state(self):
        """Every key=value of the state request; numbers as int."""
        out = {}
        for key, value in re.findall(r"(\w+)=(\S*)", self.cmd("state")):
            out[key] = int(value) if re.fullmatch(r"-?\d+", value) else value
        return out

    def press(self, key):
        self.cmd(f"press {key}")

    def plug(self):
        self.cmd("plug")

    def unplug(self):
        self.cmd("unplug")

    def ack(self, mode, value=None):
        """mode: normal, drop (value = count), delay (value = ms), duplicate."""
        self.cmd(f"ack {mode}" + (f" {value}" if value is not None else ""))

    def reject_crc(self):
        self.cmd("reject-crc")

    def picture(self, index=None):
        """The current picture, or entry `index` of the history of distinct
        pictures (0 the first, -1 the newest)."""
        return bytes.fromhex(self.cmd("picture" if index is None else f"picture {index}"))

    def history(self):
        """How many distinct pictures the handset has shown."""
        return int(self.cmd("history"))

    def text(self):
        return self.cmd("text").replace("/", "\n").strip()

    def save_png(self, unix_path, scale=1):
        """The emulator writes its picture as a PNG (path seen from Wine)."""
        self.cmd(f"png {self.session.win_path(unix_path)} {scale}")

    def wait_image(self, timeout, after=None):
        """Waits up to `timeout` seconds for an image beyond `after` accepted
        images (default: the count now); returns the count or None."""
        req = f"wait-image {int(timeout * 1000)}" + (f" {after}" if after is not None else "")
        answer = self.control.request(req, timeout + 30)
        m = re.search(r"images=(\d+)", answer)
        return int(m.group(1)) if answer.startswith("OK") and m else None

    def log(self, n=1000):
        """The last n log entries as (seq, tag, hex, note): tag 'o' command
        report, 'd' image data block, 'i' input report queued, 'x' dropped ack."""
        entries = []
        for token in self.cmd(f"log {n}").split()[1:]:
            parts = token.split(":")
            entries.append((int(parts[0]), parts[1], parts[2], parts[3] if len(parts) > 3 else ""))
        return entries

    def reset_counters(self):
        """Counters and log back to 0; the device state and picture stay."""
        self.cmd("reset-counters")

    def log_clear(self):
        self.cmd("log-clear")

    def input(self, hex_report, as_message=False):
        self.cmd(("input-message " if as_message else "input ") + hex_report)

    def key_marker(self, program, timeout=30):
        """A version report (the emulator's own firmware text, so nothing
        changes) queued after the keys pressed so far: the library hands the
        program input reports in order and the program handles them in
        order, so once it traces the version every key before it has been
        handled. Returns the index past that line in `program`'s output."""
        before = program.mark()
        self.input("BD04" + b"1.2.03".hex())
        return program.wait_for_mark(r'^FRAME: firmware "1\.2\.03 *"$', timeout=timeout, start=before)

    def quit(self):
        try:
            self.control.request("quit", 10)
        except (OSError, ConnectionError):
            pass
        self.control.close()


def opcodes(log_entries):
    """The opcode of every command report in a log, in order ('o' entries)."""
    return [int(h[2:4], 16) for _, tag, h, _ in log_entries if tag == "o" and h[:2] == "BD"]


def wait_contrast_closed(program, timeout=20):
    """Waits until the last screen `program` (Tavelink.exe's output) drew is
    not the contrast screen (its "LCD:" trace lines name the screen): that
    screen steps the contrast on the arrows and closes on any other key, the
    contrast keys included, so a contrast key pressed while it is up (for 3 s
    after a step) closes it instead of stepping."""
    def closed():
        states = [m.group(1) for m in program.find_lines(r"^LCD: [0-9A-F]{4} \w+ (\w+)$")]
        return not states or states[-1] != "UI_CONTRAST"
    wait_until(closed, timeout=timeout, interval=0.1, what="the contrast screen closed")


def wait_until(predicate, timeout=10, interval=0.05, what="condition"):
    """harness.wait_until with this module's finer defaults."""
    return harness.wait_until(predicate, timeout=timeout, interval=interval, what=what)
