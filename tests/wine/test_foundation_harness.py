"""The harness itself: a console program of the width the tests run (32-bit,
or the 64-bit test build) runs in a fresh prefix, its output is read line by
line and its exit status comes back; the prefix's settings (font
replacement, no crash dialog) are in place; registry helpers round-trip."""
import harness


def test():
    with harness.Session("harness") as s:
        folder = s.install()
        probe = folder / "testing" / "PostMessage.exe"
        p = s.run(probe, ["--probe", "3"])
        said = f"probe: {s.width.bits}-bit"
        end = p.wait_for_mark(f"^{said}$", timeout=60)
        assert p.wait(60) == 3, p.output
        # The waiting helpers: a mark past the line, spans with and without it.
        assert p.lines[end - 1] == said, p.output
        p.assert_no_line(f"^{said}$", start=end)
        try:
            p.assert_no_line(f"^{said}$", start=0, end=end)
        except AssertionError:
            pass
        else:
            raise AssertionError("assert_no_line missed the probe's line")
        assert len(p.wait_for_count(r"^probe: ", 1, timeout=5)) >= 1

        assert s.reg_query(r"HKCU\Software\Wine\Fonts\Replacements", "simsun") == ("REG_SZ", "Unifont")
        assert s.reg_query(r"HKCU\Software\Wine\WineDbg", "ShowCrashDebugger") == ("REG_DWORD", 0)

        key = r"HKCU\Software\TavelinkHarness"
        assert s.reg_query(key, "Missing") is None
        s.reg_add(key, "Number", 0x1234, "REG_DWORD")
        s.reg_add(key, "Text", "a b  c")
        assert s.reg_query(key, "Number") == ("REG_DWORD", 0x1234)
        assert s.wait_reg(key, "Number", ("REG_DWORD", 0x1234), timeout=30) == ("REG_DWORD", 0x1234)
        assert s.reg_query(key, "Text") == ("REG_SZ", "a b  c")
        s.reg_delete(key, "Number")
        assert s.reg_query(key, "Number") is None
        assert s.display and s.display.startswith(":")


if __name__ == "__main__":
    harness.main(test)
