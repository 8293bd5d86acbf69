"""Prints deb-src entries (deb822 stanzas) mirroring the machine's binary
apt sources: one for each deb entry, of /etc/apt/sources.list.d/*.sources
or a one-line /etc/apt/sources.list (and .list files), whose archive and
suite have no deb-src entry yet. Prints nothing when none is missing.

    python3 scripts/deb_src_entries.py [APT_ETC]   (default /etc/apt)
"""
import pathlib
import sys


def deb822(text):
    """The stanzas of a deb822 file as dicts (keys lower-cased)."""
    stanzas, cur, key = [], {}, None
    for line in text.splitlines() + [""]:
        if line.startswith("#"):
            continue
        if not line.strip():
            if cur:
                stanzas.append(cur)
            cur, key = {}, None
        elif line[0] in " \t" and key:
            cur[key] += "\n" + line.strip()
        elif ":" in line:
            key, value = line.split(":", 1)
            key = key.strip().lower()
            cur[key] = value.strip()
    return stanzas


def one_line(text):
    """The entries of a one-line sources.list as deb822-like dicts."""
    out = []
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        words = line.split()
        entry = {"types": words.pop(0)}
        if words and words[0].startswith("["):
            opts = []
            while words:
                w = words.pop(0)
                opts.append(w.strip("[]"))
                if w.endswith("]"):
                    break
            for o in " ".join(opts).split():
                if o.startswith("signed-by="):
                    entry["signed-by"] = o.split("=", 1)[1]
        if len(words) < 2:
            continue
        entry["uris"], entry["suites"] = words[0], words[1]
        entry["components"] = " ".join(words[2:])
        out.append(entry)
    return out


def entries(etc):
    etc = pathlib.Path(etc)
    found = []
    lists = [etc / "sources.list"] + sorted((etc / "sources.list.d").glob("*.list"))
    for f in lists:
        if f.is_file():
            found += one_line(f.read_text(errors="replace"))
    for f in sorted((etc / "sources.list.d").glob("*.sources")):
        found += [s for s in deb822(f.read_text(errors="replace"))
                  if s.get("enabled", "yes").lower() != "no"]
    return found


def pairs(entry):
    return {(u.rstrip("/"), s) for u in entry.get("uris", "").split() for s in entry.get("suites", "").split()}


def missing_stanzas(etc):
    all_entries = entries(etc)
    have = set()
    for e in all_entries:
        if "deb-src" in e.get("types", "").split():
            have |= pairs(e)
    out = []
    for e in all_entries:
        if "deb" not in e.get("types", "").split():
            continue
        suites = [s for s in e.get("suites", "").split()
                  if any((u.rstrip("/"), s) not in have for u in e.get("uris", "").split())]
        if not suites:
            continue
        lines = ["Types: deb-src", "URIs: " + e["uris"], "Suites: " + " ".join(suites)]
        if e.get("components"):
            lines.append("Components: " + e["components"])
        if e.get("signed-by"):
            # A key given inline spans lines; deb822 indents them.
            lines.append("Signed-By: " + e["signed-by"].replace("\n", "\n "))
        out.append("\n".join(lines))
        have |= pairs(dict(e, suites=" ".join(suites)))
    return out


if __name__ == "__main__":
    print("\n\n".join(missing_stanzas(sys.argv[1] if len(sys.argv) > 1 else "/etc/apt")))
