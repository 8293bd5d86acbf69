"""scripts/build-baresip.sh's hold on its sources: a download is taken only
when every file is pinned in the lock with that SHA-256 (a changed, missing
or extra file is refused, also one changed in the cache after a good
fetch), and a pin the archive no longer offers stops the build naming the
version it offers now. apt-get and apt-cache are replaced by small scripts
(APT_GET, APT_CACHE) and the lock by a fixture (TAVELINK_SOURCES_LOCK), so
this runs offline.

Also scripts/deb_src_entries.py, which setup.sh uses to mirror the binary
apt sources as deb-src entries."""
import hashlib
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "build-baresip.sh"
sys.path.insert(0, str(ROOT / "scripts"))
import deb_src_entries  # noqa: E402

FILES = {"demo_1.0-1.dsc": b"Format: 3.0 (quilt)\nSource: demo\n",
         "demo_1.0.orig.tar.gz": b"upstream tarball bytes",
         "demo_1.0-1.debian.tar.xz": b"debian folder bytes"}

# What the fake apt-get does, by mode: "write" lists the files it leaves
# (name -> bytes), "status"/"say" its exit status and message.
MODES = {
    "good":     {"write": FILES},
    "tampered": {"write": dict(FILES, **{"demo_1.0.orig.tar.gz": b"upstream tarball bytez"})},
    "missing":  {"write": {k: v for k, v in FILES.items() if "orig" not in k}},
    "extra":    {"write": dict(FILES, **{"demo_1.0-1.diff.gz": b"unpinned"})},
    "nothing":  {"write": {}},
    "gone":     {"write": {}, "status": 100, "say": "E: Can not find version '1.0-1' of package 'demo'"},
}

# (mode, what apt-cache showsrc offers, error the fetch must stop with or None)
CASES = [
    ("good",     "1.0-1", None),
    ("tampered", "1.0-1", r"demo_1\.0\.orig\.tar\.gz does not match its pinned SHA-256 .*refusing it"),
    ("missing",  "1.0-1", r"demo_1\.0\.orig\.tar\.gz is missing from the download"),
    ("extra",    "1.0-1", r"demo_1\.0-1\.diff\.gz fetched but not pinned"),
    ("gone",     "1.0-3", r"no longer offers demo 1\.0-1 .*it now offers: 1\.0-3"),
    ("gone",     "",      r"offers no source of demo here \(no deb-src entry"),
]


def sha(data):
    return hashlib.sha256(data).hexdigest()


class FetchTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="build-baresip-")
        self.dir = pathlib.Path(self.tmp.name)
        lock = self.dir / "sources.lock"
        lock.write_text("# fixture\n" + "".join(f"demo 1.0-1 {sha(v)} {k}\n" for k, v in FILES.items()))
        self.env = dict(os.environ, TAVELINK_SOURCES_LOCK=str(lock),
                        APT_GET=str(self.dir / "apt-get"), APT_CACHE=str(self.dir / "apt-cache"),
                        XDG_CACHE_HOME=str(self.dir / "cache"))
        self.out = self.dir / "sources"

    def tearDown(self):
        self.tmp.cleanup()

    def fake_apt(self, mode, offered):
        plan = MODES[mode]
        writes = "".join(f"printf '%s' '{v.decode()}' > '{k}'\n" for k, v in plan["write"].items())
        apt_get = self.dir / "apt-get"
        apt_get.write_text("#!/bin/sh\n"
                           "[ \"$1 $2 $4\" = 'source --download-only demo=1.0-1' ] || { echo \"bad call: $*\"; exit 9; }\n"
                           + writes
                           + (f"echo \"{plan['say']}\" >&2\n" if "say" in plan else "")
                           + f"exit {plan.get('status', 0)}\n")
        apt_cache = self.dir / "apt-cache"
        apt_cache.write_text("#!/bin/sh\n" + (f"printf 'Package: demo\\nVersion: {offered}\\n\\n'\n" if offered else "")
                             + "exit 0\n")
        apt_get.chmod(0o755)
        apt_cache.chmod(0o755)

    def fetch(self):
        return subprocess.run(["bash", str(SCRIPT), "--fetch", str(self.out)], env=self.env,
                              capture_output=True, text=True, timeout=60)

    def test_cases(self):
        for mode, offered, error in CASES:
            with self.subTest(mode=mode, offered=offered):
                self.tearDown()
                self.setUp()
                self.fake_apt(mode, offered)
                result = self.fetch()
                if error is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    for name, data in FILES.items():
                        self.assertEqual((self.out / name).read_bytes(), data)
                else:
                    self.assertNotEqual(result.returncode, 0, result.stderr)
                    self.assertRegex(result.stderr, error)

    def test_cache_changed_after_a_good_fetch(self):
        self.fake_apt("good", "1.0-1")
        self.assertEqual(self.fetch().returncode, 0)
        # A good second fetch is taken from the cache, with no apt call.
        self.fake_apt("gone", "1.0-1")
        self.assertEqual(self.fetch().returncode, 0)
        # A file changed in the cache is not trusted: fetched again, and
        # with the download leaving it as it is, refused.
        (self.out / "demo_1.0-1.debian.tar.xz").write_bytes(b"debian folder bytez")
        self.fake_apt("nothing", "1.0-1")
        result = self.fetch()
        self.assertNotEqual(result.returncode, 0)
        self.assertRegex(result.stderr, r"demo_1\.0-1\.debian\.tar\.xz does not match its pinned SHA-256")


class DebSrcEntriesTest(unittest.TestCase):
    def write(self, etc, files):
        for name, text in files.items():
            path = pathlib.Path(etc) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)

    def test_mirrors_what_has_no_source_entry(self):
        deb822 = ("Types: deb\nURIs: http://deb.example.org/debian\nSuites: bookworm bookworm-updates\n"
                  "Components: main contrib\nSigned-By: /usr/share/keyrings/a.gpg\n\n"
                  "Types: deb-src\nURIs: http://deb.example.org/debian/\nSuites: bookworm\nComponents: main\n\n"
                  "Types: deb\nURIs: http://off.example.org/\nSuites: x\nEnabled: no\n")
        one_line = ("# comment\n"
                    "deb [arch=amd64 signed-by=/etc/k.gpg] http://sec.example.org/debian-security bookworm-security main\n"
                    "deb-src http://other.example.org/ stable main\n")
        # (files, stanzas wanted)
        cases = [
            ({"sources.list.d/debian.sources": deb822},
             ["Types: deb-src\nURIs: http://deb.example.org/debian\nSuites: bookworm-updates\n"
              "Components: main contrib\nSigned-By: /usr/share/keyrings/a.gpg"]),
            ({"sources.list": one_line},
             ["Types: deb-src\nURIs: http://sec.example.org/debian-security\nSuites: bookworm-security\n"
              "Components: main\nSigned-By: /etc/k.gpg"]),
            ({"sources.list": "deb-src http://sec.example.org/debian-security bookworm-security main\n"
                              "deb http://sec.example.org/debian-security bookworm-security main\n"}, []),
            ({}, []),
        ]
        for files, want in cases:
            with self.subTest(files=sorted(files)), tempfile.TemporaryDirectory() as etc:
                (pathlib.Path(etc) / "sources.list.d").mkdir()
                self.write(etc, files)
                self.assertEqual(deb_src_entries.missing_stanzas(etc), want)


if __name__ == "__main__":
    unittest.main()
