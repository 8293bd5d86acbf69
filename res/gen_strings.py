#!/usr/bin/env python3
"""Builds the program's string table from res/strings/*.txt.

Each line of a source file is `id<TAB>text`; blank lines and lines starting
with '#' are skipped. The text is UTF-8 and may use the escapes \\t, \\n and
\\\\. A localised text's id is LanguageIndex * 100 + its base id, so the four
languages of one text are four lines.

Writes two files from the same data, so the product and the native tests can
never disagree about a text:
  strings.rc            a STRINGTABLE for windres (UTF-8, code page 65001)
  builtin_strings.cpp   the same table as a C++ array for native builds
"""
import pathlib
import sys


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            out.append({"t": "\t", "n": "\n", "\\": "\\"}.get(n, "\\" + n))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def load(folder):
    table = {}
    for path in sorted(pathlib.Path(folder).glob("*.txt")):
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            if not line.strip() or line.startswith("#"):
                continue
            ident, sep, text = line.partition("\t")
            if not sep:
                sys.exit(f"{path}:{number}: expected id<TAB>text")
            ident = int(ident)
            if ident in table:
                sys.exit(f"{path}:{number}: string {ident} defined twice")
            table[ident] = unescape(text)
    return table


def rc_literal(text):
    out = []
    for ch in text:
        if ch == '"':
            out.append('""')
        elif ch == "\\":
            out.append("\\\\")
        elif ch == "\t":
            out.append("\\t")
        elif ch == "\n":
            out.append("\\n")
        elif ord(ch) < 0x80:
            out.append(ch)
        else:
            # windres widens the bytes of a UTF-8 character in an L"" string
            # one by one (sign-extended), so everything past ASCII goes as
            # four-digit escapes, astral characters as surrogate pairs.
            units = ch.encode("utf-16-le")
            for i in range(0, len(units), 2):
                out.append(f"\\x{units[i] | units[i + 1] << 8:04x}")
    return 'L"' + "".join(out) + '"'


def cpp_literal(text):
    out = []
    for ch in text:
        code = ord(ch)
        if ch in '"\\':
            out.append("\\" + ch)
        elif 0x20 <= code < 0x7F:
            out.append(ch)
        elif code <= 0xFFFF:
            out.append(f"\\u{code:04x}")
        else:
            out.append(f"\\U{code:08x}")
    return 'u"' + "".join(out) + '"'


def main():
    source, out_dir = sys.argv[1], pathlib.Path(sys.argv[2])
    table = load(source)
    out_dir.mkdir(parents=True, exist_ok=True)
    rc = ["#pragma code_page(65001)", "STRINGTABLE", "BEGIN"]
    rc += [f"  {ident}, {rc_literal(text)}" for ident, text in sorted(table.items())]
    rc += ["END", ""]
    (out_dir / "strings.rc").write_text("\n".join(rc), encoding="utf-8")
    cpp = ['#include "res/builtin_strings.h"', "", "namespace tl {", "",
           "const BuiltinString kBuiltinStrings[] = {"]
    cpp += [f"    {{{ident}, {cpp_literal(text)}}}," for ident, text in sorted(table.items())]
    cpp += ["};", "", "const std::size_t kBuiltinStringCount = sizeof kBuiltinStrings / sizeof kBuiltinStrings[0];",
            "", "}  // namespace tl", ""]
    (out_dir / "builtin_strings.cpp").write_text("\n".join(cpp), encoding="utf-8")


if __name__ == "__main__":
    main()
