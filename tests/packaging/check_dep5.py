#!/usr/bin/env python3
"""Checks a machine-readable Debian copyright file (copyright-format 1.0): its paragraphs,
their fields, and that every licence a Files paragraph names has its text, given once.
lintian leaves these checks to source packages; the binary package's file gets them here.
Usage: check_dep5.py FILE  (exit 1 and one line per fault when it is not sound)."""

import re
import sys

FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
# Field names as deb822 compares them: without case. X- fields are extensions.
HEADER_FIELDS = {"format", "upstream-name", "upstream-contact", "source", "disclaimer",
                 "comment", "license", "copyright", "files-excluded"}
FILES_FIELDS = {"files", "copyright", "license", "comment"}
LICENSE_FIELDS = {"license", "comment"}


def paragraphs(text, faults):
    """Paragraphs as lists of (line number, field, first line, continuation lines)."""
    paras, para = [], []
    for number, line in enumerate(text.split("\n"), 1):
        if line.startswith("#"):  # a deb822 comment
            continue
        if line.strip() == "":
            if line:
                faults.append(f"line {number}: a blank line holds white space")
            if para:
                paras.append(para)
                para = []
            continue
        if line[0] in " \t":
            if not para:
                faults.append(f"line {number}: a continuation line starts a paragraph")
                continue
            para[-1][3].append(line)
            continue
        match = re.match(r"([!-9;-~][!-9;-~]*):(.*)$", line)
        if not match:
            faults.append(f"line {number}: neither a field nor a continuation line")
            continue
        para.append((number, match.group(1).lower(), match.group(2).strip(), []))
    if para:
        paras.append(para)
    return paras


def licence_names(expression):
    """The short names in a licence expression ('A or B and C'); an exception ('GPL-2+ with
    Font exception') stays part of its name, as its paragraph names it."""
    return [n.strip() for n in re.split(r",?\s+(?:or|and)\s+", expression.strip()) if n.strip()]


def unknown(fields, known):
    return sorted(f for f in fields if f not in known and not f.startswith("x-"))


def check(text):
    faults = []
    paras = paragraphs(text, faults)
    if not paras:
        return ["the file has no paragraphs"]
    fields = [{f: (n, first, rest) for n, f, first, rest in p} for p in paras]
    for p, f in zip(paras, fields):
        if len(f) != len(p):
            faults.append(f"line {p[0][0]}: a field appears twice in one paragraph")

    header = fields[0]
    if header.get("format", (0, ""))[1] != FORMAT:
        faults.append(f"the first paragraph's Format is not {FORMAT}")
    for name in unknown(header, HEADER_FIELDS):
        faults.append(f"line {header[name][0]}: the header has an unknown field {name}")

    needed, given, standalone = {}, set(), {}
    files_seen = False
    for f in fields[1:]:
        line = next(iter(f.values()))[0]
        if "files" in f:
            files_seen = True
            for name in ("copyright", "license"):
                if name not in f or not (f[name][1] or f[name][2]):
                    faults.append(f"line {line}: a Files paragraph without {name}")
            for name in unknown(f, FILES_FIELDS):
                faults.append(f"line {f[name][0]}: a Files paragraph has an unknown field {name}")
            if "license" in f:
                _, expression, body = f["license"]
                if body:  # a text given right there, for this paragraph's files
                    given.add(expression)
                else:
                    for name in licence_names(expression):
                        needed.setdefault(name, f["license"][0])
        elif "license" in f:
            for name in unknown(f, LICENSE_FIELDS):
                faults.append(f"line {f[name][0]}: a licence paragraph has an unknown field {name}")
            _, name, body = f["license"]
            if not body:
                faults.append(f"line {line}: the licence paragraph {name} has no text")
            given.add(name)
            standalone.setdefault(name, []).append(line)
        else:
            faults.append(f"line {line}: a paragraph with neither Files nor License")
    if not files_seen:
        faults.append("no Files paragraph says what the package's own files are under")
    for name, line in sorted(needed.items()):
        if name not in given:
            faults.append(f"line {line}: licence {name} is named but its text is nowhere")
    for name, lines in sorted(standalone.items()):
        if len(lines) > 1:
            faults.append(f"licence {name} has a text at lines {lines}; one is enough")
    return faults


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check_dep5.py FILE")
    with open(sys.argv[1], encoding="utf-8") as f:
        faults = check(f.read())
    for fault in faults:
        print(f"{sys.argv[1]}: {fault}")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
