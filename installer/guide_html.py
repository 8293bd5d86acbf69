"""The user guide as the release ships it: docs/user-guide.md made into one
HTML page a Windows user opens with a double-click, its pictures beside it.

- what lies between "<!-- developer-only -->" and "<!-- end developer-only -->"
  is left out (building, the demo, the repository's own documents);
- links to the repository's other Markdown documents keep only their text;
- pictures are copied into the folder's "guide" subfolder and named there.

Python 3 with Debian's python3-markdown.
"""
import html
import re
import shutil

import markdown

DEVELOPER = re.compile(r"<!-- developer-only -->.*?<!-- end developer-only -->\n?", re.S)
COMMENT = re.compile(r"<!--.*?-->\n?", re.S)
MD_LINK = re.compile(r"(?<!!)\[([^\]]+)\]\((?!https?:)[^)]*\.md(#[^)]*)?\)")
PICTURE = re.compile(r"!\[([^\]]*)\]\(([^)\s]+)\)")

STYLE = """
body { font-family: "Segoe UI", Tahoma, sans-serif; max-width: 52em; margin: 2em auto; padding: 0 1em;
       line-height: 1.45; color: #1b1b1b; }
h1, h2, h3 { line-height: 1.2; } h2 { border-bottom: 1px solid #ccc; padding-bottom: .2em; margin-top: 1.6em; }
code { font-family: Consolas, monospace; background: #f3f3f3; padding: 0 .2em; }
pre { background: #f3f3f3; padding: .6em; overflow-x: auto; }
table { border-collapse: collapse; margin: 1em 0; } th, td { border: 1px solid #ccc; padding: .3em .5em; vertical-align: top; }
th { background: #f0f0f0; text-align: left; } img { max-width: 100%; }
"""


def user_text(markdown_text):
    """The guide's Markdown without its developer parts and comments."""
    text = DEVELOPER.sub("", markdown_text)
    text = COMMENT.sub("", text)
    return MD_LINK.sub(r"\1", text)


def write(source_md, folder, name="User Guide.html", pictures="guide"):
    """Writes folder/name and folder/pictures/*; returns the names written."""
    text = user_text(source_md.read_text(encoding="utf-8"))
    written = []

    def picture(match):
        alt, src = match.group(1), match.group(2)
        source = (source_md.parent / src).resolve()
        target = folder / pictures / source.name
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(source, target)
        written.append(target)
        return f"![{alt}]({pictures}/{source.name})"

    text = PICTURE.sub(picture, text)
    body = markdown.markdown(text, extensions=["tables", "fenced_code", "toc"], output_format="html")
    title = re.search(r"^# (.+)$", text, re.M).group(1)
    page = (f'<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
            f"<title>{html.escape(title)}</title>\n<style>{STYLE}</style>\n</head>\n<body>\n{body}\n</body>\n</html>\n")
    (folder / name).write_bytes(page.replace("\n", "\r\n").encode("utf-8"))
    return [folder / name] + written
