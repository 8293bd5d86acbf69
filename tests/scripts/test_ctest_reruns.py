"""scripts/ctest_reruns.py against the log of a real CTest run: a small
project whose tests pass, fail once, fail always, time out, or print lines
that look like a log record's own, run with --repeat until-pass:2."""
import os
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "scripts"))
import ctest_reruns  # noqa: E402

PROJECT = """cmake_minimum_required(VERSION 3.16)
project(reruns NONE)
enable_testing()
add_test(NAME steady COMMAND true)
add_test(NAME once_failing COMMAND sh -c "test -e seen && exit 0; touch seen; exit 1")
add_test(NAME always_failing COMMAND false)
add_test(NAME too_slow COMMAND sleep 10)
set_tests_properties(too_slow PROPERTIES TIMEOUT 1)
add_test(NAME mimic COMMAND sh -c "echo '1/9 Test: steady'; echo 'Test Failed.'; exit 77")
set_tests_properties(mimic PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME said_skip COMMAND sh -c "echo 'not SKIPPED: here'; echo 'SKIPPED: needs a thing'; exit 77")
set_tests_properties(said_skip PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME said_skip_twice COMMAND sh -c "echo 'SKIPPED: the first reason'; echo 'SKIPPED: a later one'; exit 77")
set_tests_properties(said_skip_twice PROPERTIES SKIP_RETURN_CODE 77)
"""


def main():
    with tempfile.TemporaryDirectory(prefix="ctest-reruns-") as tmp:
        src, build = pathlib.Path(tmp, "src"), pathlib.Path(tmp, "build")
        src.mkdir()
        (src / "CMakeLists.txt").write_text(PROJECT)
        subprocess.run(["cmake", "-S", src, "-B", build], check=True, capture_output=True)
        ctest = subprocess.run(["ctest", "-j", "2", "--repeat", "until-pass:2"], cwd=build, capture_output=True,
                               text=True)
        assert ctest.returncode != 0, ctest.stdout  # two tests fail both runs
        log = build / "Testing" / "Temporary" / "LastTest.log"
        text = log.read_text()

        got = ctest_reruns.runs(text)
        want = {"steady": ["passed"], "once_failing": ["failed", "passed"],
                "always_failing": ["failed", "failed"], "too_slow": ["failed", "failed"], "mimic": ["passed"],
                "said_skip": ["passed"], "said_skip_twice": ["passed"]}
        assert got == want, got

        lines = ctest_reruns.report(text)
        assert lines[0] == "Tests that needed another run (3):", lines
        assert sorted(lines[1:4]) == ["  always_failing: failed, failed", "  once_failing: failed, passed",
                                      "  too_slow: failed, failed"], lines
        # The skipped tests, each once with the first reason it gave; mimic's
        # output names no skip.
        assert lines[4] == "Skipped tests (2):", lines
        assert sorted(lines[5:]) == ["  said_skip: needs a thing", "  said_skip_twice: the first reason"], lines

        # The command line prints the same; a log where every test ran once
        # prints nothing; a missing log is an error.
        once = subprocess.run([sys.executable, ROOT / "scripts" / "ctest_reruns.py", log], capture_output=True,
                              text=True)
        assert once.returncode == 0 and "once_failing: failed, passed" in once.stdout, once
        # CI's form fails on a rerun, also one whose second run passed.
        ci = subprocess.run([sys.executable, ROOT / "scripts" / "ctest_reruns.py", "--fail-on-rerun", log],
                            capture_output=True, text=True)
        assert ci.returncode == 1 and ci.stdout == once.stdout, ci
        subprocess.run(["ctest", "-R", "^once_failing$", "--repeat", "until-pass:2"], cwd=build, capture_output=True)
        assert ctest_reruns.runs(log.read_text()) == {"once_failing": ["passed"]}  # its marker file is there now
        (build / "seen").unlink()  # it fails once more, then passes
        subprocess.run(["ctest", "-R", "^once_failing$", "--repeat", "until-pass:2"], cwd=build, capture_output=True)
        passed_second = subprocess.run([sys.executable, ROOT / "scripts" / "ctest_reruns.py", "--fail-on-rerun", log],
                                       capture_output=True, text=True)
        assert passed_second.returncode == 1, passed_second
        assert passed_second.stdout.splitlines() == ["Tests that needed another run (1):",
                                                     "  once_failing: failed, passed"], passed_second
        subprocess.run(["ctest", "-R", "^steady$"], cwd=build, check=True, capture_output=True)
        single = subprocess.run([sys.executable, ROOT / "scripts" / "ctest_reruns.py", log], capture_output=True,
                                text=True)
        assert single.returncode == 0 and single.stdout == "", single
        single_ci = subprocess.run([sys.executable, ROOT / "scripts" / "ctest_reruns.py", "--fail-on-rerun", log],
                                   capture_output=True, text=True)
        assert single_ci.returncode == 0 and single_ci.stdout == "", single_ci
        missing = subprocess.run([sys.executable, ROOT / "scripts" / "ctest_reruns.py", os.path.join(tmp, "none")],
                                 capture_output=True, text=True)
        assert missing.returncode == 2, missing
    print("PASSED")


if __name__ == "__main__":
    main()
