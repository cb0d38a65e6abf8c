#!/usr/bin/python3
"""The window through the desktop's accessibility bus, as a screen reader meets it.

    atspi_check.py QUIRELLE_BINARY FONT_DIR

Run inside a private D-Bus session under Xvfb (the test command does so). Starts the program
on a fontconfig setup that lists FONT_DIR alone and a fresh data folder, then, over AT-SPI,
finds the font list, a family row in it by name, and the specimen's text (the phrase, under the
face's name and size). Exits 0 when all
are found; otherwise says what was missing.
"""
import os
import sqlite3
import subprocess
import sys
import tempfile
import time

import pyatspi

WANTED_FAMILY = "DejaVu Sans Mono"
PHRASE = "The quick brown fox"
TIMEOUT = 90


def walk(node, depth=0, limit=40):
    """Every accessible under node, breadth first; lists give their first rows only."""
    queue = [(node, 0)]
    while queue:
        current, d = queue.pop(0)
        yield current
        if d >= limit:
            continue
        try:
            count = current.childCount
        except Exception:
            continue
        if current.getRole() == pyatspi.ROLE_LIST:
            count = min(count, 50)
        for i in range(count):
            try:
                child = current.getChildAtIndex(i)
            except Exception:
                continue
            if child is not None:
                queue.append((child, d + 1))


def app_named(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and name in (app.name or "").lower():
            return app
    return None


def text_of(node):
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return ""


def main():
    binary, font_dir = sys.argv[1], sys.argv[2]
    root = tempfile.mkdtemp(prefix="quirelle-atspi-")
    conf = os.path.join(root, "fonts.conf")
    with open(conf, "w") as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n'
                f"<fontconfig><dir>{font_dir}</dir><cachedir>{root}/fc</cachedir></fontconfig>\n")
    env = dict(os.environ, FONTCONFIG_FILE=conf, XDG_DATA_HOME=os.path.join(root, "data"),
               XDG_DATA_DIRS=os.path.join(root, "system"), QT_QPA_PLATFORM="xcb",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")

    # A first start makes the data folder (its first-run dialog closed unstored); then the
    # setup is marked done, so the second start opens on the window itself.
    first = dict(env, QUIRELLE_SCREENSHOT=os.path.join(root, "first.png"))
    subprocess.run([binary], env=first, timeout=TIMEOUT, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    store = os.path.join(root, "data", "Quirelle", "quirelle.sqlite")
    with sqlite3.connect(store) as db:
        db.execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('setup_complete', '1')")

    program = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    found = {}
    try:
        deadline = time.time() + TIMEOUT
        while time.time() < deadline and len(found) < 4:
            time.sleep(1)
            app = app_named("quirelle")
            if app is None:
                continue
            found["the application"] = app.name
            for node in walk(app):
                role, name = node.getRole(), node.name or ""
                if role == pyatspi.ROLE_LIST and name == "Fonts":
                    found["the font list"] = f"{node.childCount} rows"
                    for i in range(min(node.childCount, 50)):
                        row = node.getChildAtIndex(i)
                        if row is not None and row.name == WANTED_FAMILY:
                            found[f"the row {WANTED_FAMILY}"] = row.description
                elif name.endswith(" pt") and PHRASE in text_of(node):
                    # The specimen (not the phrase box): named by face and size.
                    found["the specimen text"] = f"{name}: {text_of(node)}"
    finally:
        program.terminate()
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            program.kill()
    for what, value in found.items():
        print(f"{what}: {value}")
    missing = [m for m in ("the application", "the font list", f"the row {WANTED_FAMILY}",
                           "the specimen text") if m not in found]
    if missing:
        print("atspi_check: not found over AT-SPI: " + ", ".join(missing), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
