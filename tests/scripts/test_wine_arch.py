"""tests/wine/wine_arch.py, the one decision of which Windows build the Wine
tests run: its 32-bit probe against programs that run, refuse to start,
end otherwise or are no x86 program at all; the choice for each machine and
each TAVELINK_TEST_ARCH; the refusal of x86 on a machine without 32-bit
code, at once and saying why, from the command line too."""
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "wine"))
import wine_arch  # noqa: E402

EM_ARM = 40


def write_program(folder, name, data):
    path = pathlib.Path(folder) / name
    path.write_bytes(data)
    path.chmod(0o700)
    return str(path)


class ProbeTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="wine-arch-")
        self.folder = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def script(self, body):
        return write_program(self.folder, f"p{len(os.listdir(self.folder))}", f"#!/bin/sh\n{body}\n".encode())

    def test_probe_answers(self):
        elf = wine_arch.x86_probe_program()
        foreign = bytearray(elf)
        foreign[18:20] = EM_ARM.to_bytes(2, "little")  # e_machine: not x86, so never runnable here
        cases = [
            ("ends with the probe's status", self.script("exit 42"), True, ""),
            ("ends with another status", self.script("exit 1"), False, "status 1, not 42"),
            # Success to the shell is not the probe's answer: only its own status counts.
            ("ends with status 0", self.script("exit 0"), False, "status 0, not 42"),
            ("dies of a signal", self.script("kill -SEGV $$"), False, "signal 11"),
            ("is no program this machine runs", write_program(self.folder, "arm", bytes(foreign)), False,
             "Exec format error"),
            ("is missing", os.path.join(self.folder, "absent"), False, "No such file"),
        ]
        for what, program, runs, detail in cases:
            with self.subTest(what):
                got, said = wine_arch.run_probe(program)
                self.assertEqual(got, runs)
                self.assertIn(detail, said)

    def test_built_in_probe_agrees_with_the_32_bit_libc(self):
        # Where the 32-bit dynamic loader is installed it runs exactly when
        # the machine runs 32-bit code: the built-in program must say the same.
        loader = pathlib.Path("/lib/ld-linux.so.2")
        if not loader.exists():
            self.skipTest("no 32-bit C library here to compare with")
        libc_runs = subprocess.run([str(loader), "--version"], capture_output=True).returncode == 0
        self.assertEqual(wine_arch.machine_runs_x86()[0], libc_runs)

    def test_choice_for_each_machine_and_setting(self):
        yes, no = self.script("exit 42"), self.script("exit 1")
        cases = [
            # (machine runs x86, TAVELINK_TEST_ARCH, arch, line)
            (yes, "", "x86", "Wine tests: 32-bit build (this machine runs 32-bit x86 code)"),
            (no, "", "x64", "Wine tests: 64-bit build (this machine cannot run 32-bit x86 code)"),
            (yes, "x64", "x64", "Wine tests: 64-bit build (TAVELINK_TEST_ARCH=x64)"),
            (no, "x64", "x64", "Wine tests: 64-bit build (TAVELINK_TEST_ARCH=x64)"),
            (yes, "x86", "x86", "Wine tests: 32-bit build (TAVELINK_TEST_ARCH=x86)"),
        ]
        for probe, forced, arch, line in cases:
            with self.subTest(probe=probe, forced=forced):
                choice = wine_arch.choose({"TAVELINK_TEST_ARCH": forced}, probe=probe, check=False)
                self.assertEqual((choice.arch, choice.line), (arch, line))
                self.assertEqual(choice.out_variable, "TAVELINK_WIN32_DIR" if arch == "x86" else "TAVELINK_WIN64_DIR")
                self.assertEqual(choice.loader, "wine" if arch == "x86" else "/usr/lib/wine/wine64")

    def test_refusals(self):
        no = self.script("exit 3")
        cases = [
            ({"TAVELINK_TEST_ARCH": "x86"}, "TAVELINK_TEST_ARCH=x86, but this machine cannot run 32-bit x86 code "
                                            "(the probe ended with status 3, not 42)"),
            ({"TAVELINK_TEST_ARCH": "i386"}, "TAVELINK_TEST_ARCH=i386: it takes x86 or x64"),
        ]
        for environ, message in cases:
            with self.subTest(environ):
                with self.assertRaises(wine_arch.ArchError) as caught:
                    wine_arch.choose(environ, probe=no, check=False)
                self.assertEqual(str(caught.exception), message)

    def test_missing_wine_half_is_an_error_not_the_other_width(self):
        saved = wine_arch.LOADER_X86, wine_arch.LOADER_X64
        try:
            wine_arch.LOADER_X86 = wine_arch.LOADER_X64 = os.path.join(self.folder, "no-wine")
            for probe, want in ((self.script("exit 42"), "install wine32:i386"),
                                (self.script("exit 1"), "install wine64")):
                with self.subTest(want):
                    with self.assertRaises(wine_arch.ArchError) as caught:
                        wine_arch.choose({}, probe=probe)
                    self.assertIn(want, str(caught.exception))
        finally:
            wine_arch.LOADER_X86, wine_arch.LOADER_X64 = saved

    def test_command_line(self):
        script = str(ROOT / "tests" / "wine" / "wine_arch.py")
        no = self.script("exit 1")
        cases = [
            ({"TAVELINK_TEST_ARCH": "x64"}, ["--explain"], 0, "Wine tests: 64-bit build (TAVELINK_TEST_ARCH=x64)\n", ""),
            ({"TAVELINK_TEST_ARCH": "x64"}, [], 0, "x64\n", ""),
            ({"TAVELINK_TEST_ARCH": "x86", "TAVELINK_X86_PROBE": no}, ["--explain"], 2, "",
             "Wine tests: cannot run: TAVELINK_TEST_ARCH=x86, but this machine cannot run 32-bit x86 code"),
        ]
        for environ, args, status, out, err in cases:
            with self.subTest(environ=environ, args=args):
                env = {k: v for k, v in os.environ.items() if not k.startswith("TAVELINK_")}
                env.update(environ)
                done = subprocess.run([sys.executable, script, *args], env=env, capture_output=True, text=True,
                                      timeout=120)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertEqual(done.stdout, out)
                self.assertIn(err, done.stderr)


if __name__ == "__main__":
    unittest.main()
