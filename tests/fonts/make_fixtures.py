#!/usr/bin/python3
"""Builds the fixture fonts of this folder with fontTools' FontBuilder.

Run it from anywhere: /usr/bin/python3 tests/fonts/make_fixtures.py
The output is deterministic (fixed timestamps), so regenerating changes no bytes unless the
script changed. README.md lists every file and what it shows.
"""

import io
import os
import struct

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables.DefaultTable import DefaultTable
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
from fontTools.ttLib.tables.O_S_2f_2 import Panose
from fontTools.ttLib.ttCollection import TTCollection

HERE = os.path.dirname(os.path.abspath(__file__))
FIXED_TIME = 3_600_000_000  # seconds since 1904, a fixed date for head.created/modified

GLYPHS = [".notdef", "space", "A", "a", "b", "f", "i", "f_i", "a.sc", "a.alt"]

OFL_DESC = ("This Font Software is licensed under the SIL Open Font License, Version 1.1. "
            "This license is available with a FAQ at: https://openfontlicense.org")
OFL_URL = "https://openfontlicense.org"


def span(first, last):
    return list(range(first, last + 1))


def ascii_map():
    m = {c: "A" for c in span(0x21, 0x7E)}
    m[0x20] = "space"
    m[ord("a")] = "a"
    m[ord("b")] = "b"
    m[ord("f")] = "f"
    m[ord("i")] = "i"
    return m


def panose(family=0, serif=0, proportion=0):
    p = Panose()
    for field in ("bFamilyType", "bSerifStyle", "bWeight", "bProportion", "bContrast",
                  "bStrokeVariation", "bArmStyle", "bLetterForm", "bMidline", "bXHeight"):
        setattr(p, field, 0)
    p.bFamilyType, p.bSerifStyle, p.bProportion = family, serif, proportion
    return p


def empty_glyph():
    return TTGlyphPen(None).glyph()


def build(names, cmap=None, upm=1000, os2=None, fixed_pitch=False, features=None,
          variable=False, glyphs=GLYPHS):
    """A minimal TrueType face. `names` is a FontBuilder name dict, or None for no
    records. `os2` updates the OS/2 values."""
    fb = FontBuilder(upm, isTTF=True)
    fb.setupGlyphOrder(glyphs)
    fb.setupCharacterMap(cmap if cmap is not None else ascii_map())
    fb.setupGlyf({g: empty_glyph() for g in glyphs})
    fb.setupHorizontalMetrics({g: (upm // 2, 0) for g in glyphs})
    fb.setupHorizontalHeader(ascent=upm * 8 // 10, descent=-(upm // 5))
    fb.setupNameTable(names or {}, mac=False)
    values = dict(usWinAscent=upm * 9 // 10, usWinDescent=upm * 3 // 10, panose=panose())
    values.update(os2 or {})
    fb.setupOS2(**values)
    fb.setupPost(isFixedPitch=int(fixed_pitch))
    if features:
        fb.addOpenTypeFeatures(features)
    if variable:
        fb.setupFvar(axes=[("wght", 100, 400, 900, "Weight")],
                     instances=[dict(location=dict(wght=100), stylename="Thin"),
                                dict(location=dict(wght=900), stylename="Black")])
        fb.setupGvar({})
    font = fb.font
    if names is None:
        font["name"].names = []
    font["head"].created = font["head"].modified = FIXED_TIME
    font.recalcTimestamp = False
    return font


def traced_stem(advance):
    """A 100-unit stem 700 high, each side drawn through 21 slightly uneven points."""
    pen = TTGlyphPen(None)
    steps = 20
    jitter = [0, 3, -2, 4, -3, 2, -4, 3, 0, -2, 4, -3, 2, -1, 3, -4, 2, -2, 3, -3, 0]
    left = [(200 + jitter[i], 700 * i // steps) for i in range(steps + 1)]
    right = [(300 - jitter[steps - i], 700 * (steps - i) // steps) for i in range(steps + 1)]
    pen.moveTo(left[0])
    for point in left[1:] + right:
        pen.lineTo(point)
    pen.closePath()
    return pen.glyph(), (advance, 200)


def traced_font(style):
    glyphs = [".notdef", "space", "stem", "stem.narrow"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(glyphs)
    cmap = {0x20: "space"}
    cmap.update({ord(c): "stem" for c in "abcdefghijklmnopqrstuvwxyz"})
    cmap.update({ord(c): "stem.narrow" for c in "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"})
    fb.setupCharacterMap(cmap)
    wide, wide_metrics = traced_stem(600)
    narrow, narrow_metrics = traced_stem(500)
    fb.setupGlyf({".notdef": empty_glyph(), "space": empty_glyph(), "stem": wide,
                  "stem.narrow": narrow})
    fb.setupHorizontalMetrics({".notdef": (500, 0), "space": (300, 0), "stem": wide_metrics,
                               "stem.narrow": narrow_metrics})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Quirelle Wren", "styleName": style}, mac=False)
    italic = style == "Italic"
    fb.updateHead(macStyle=0x02 if italic else 0)
    fb.setupOS2(usWinAscent=900, usWinDescent=300, panose=panose(),
                fsSelection=0x01 if italic else 0x40)
    fb.setupPost(italicAngle=-12 if italic else 0)
    font = fb.font
    font["head"].created = font["head"].modified = FIXED_TIME
    font.recalcTimestamp = False
    return font


def to_bytes(font):
    buf = io.BytesIO()
    font.save(buf)
    return buf.getvalue()


def reopen(font):
    f = TTFont(io.BytesIO(to_bytes(font)), recalcTimestamp=False)
    return f


def raw_table(tag, data):
    t = DefaultTable(tag)
    t.data = data
    return t


def raw_name_table(records):
    """records: (platform, encoding, language, name id, bytes), kept in the given order."""
    header = struct.pack(">HHH", 0, len(records), 6 + 12 * len(records))
    body, storage = b"", b""
    for pid, eid, lid, nid, data in records:
        body += struct.pack(">HHHHHH", pid, eid, lid, nid, len(data), len(storage))
        storage += data
    return header + body + storage


def utf16(text):
    return text.encode("utf_16_be")


def save(font, name):
    path = os.path.join(HERE, name)
    font.save(path)
    return path


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    # Typographic family (16) wins over family (1); licence; line ratio 286/256.
    save(build({"familyName": "Marlowe Text Semibold", "styleName": "Regular",
                "typographicFamily": "Marlowe Text", "typographicSubfamily": "Semibold",
                "fullName": "Marlowe Text Semibold", "licenseDescription": OFL_DESC,
                "licenseInfoURL": OFL_URL},
               upm=256,
               os2=dict(usWinAscent=230, usWinDescent=56, sFamilyClass=0x0105,
                        panose=panose(2, 2, 3))),
         "marlowe-text-semibold.ttf")
    # Same family without a licence, with 12 Greek letters: the family takes the licence of
    # the face that states one and becomes multi-script.
    greek = ascii_map()
    greek.update({c: "A" for c in span(0x391, 0x39C)})
    save(build({"familyName": "Marlowe Text", "styleName": "Regular"}, cmap=greek,
               os2=dict(sFamilyClass=0x0105, panose=panose(2, 2, 3))),
         "marlowe-text-regular.ttf")

    # No name records at all, and no name table at all.
    save(build(None), "nameless.ttf")
    f = reopen(build({"familyName": "Removed"}))
    del f["name"]
    save(f, "no-name-table.ttf")

    # Collection of three faces; "Quirelle Trio Black" strips into "Quirelle Trio".
    trio = TTCollection()
    trio.fonts = [
        reopen(build({"familyName": "Quirelle Trio", "styleName": "Regular"})),
        reopen(build({"familyName": "Quirelle Trio Black", "styleName": "Regular"},
                     os2=dict(usWeightClass=900))),
        reopen(build({"familyName": "Quirelle Trio", "styleName": "Italic"},
                     os2=dict(fsSelection=0x01))),
    ]
    trio.save(os.path.join(HERE, "quirelle-trio.ttc"))

    # 40 faces: only indexes 0 to 32 are read.
    many = TTCollection()
    many.fonts = [reopen(build({"familyName": "Quirelle Many", "styleName": f"Style {i:02d}"}))
                  for i in range(40)]
    many.save(os.path.join(HERE, "quirelle-many-40.ttc"))

    # Damaged files: cut after the table directory; not a font; a name table whose header
    # claims records it does not have.
    whole = to_bytes(build({"familyName": "Quirelle Truncated"}))
    write("truncated.ttf", whole[:200])
    write("not-a-font.ttf", b"This is a text file with a font's extension.\n" * 20)
    f = reopen(build({"familyName": "Quirelle Broken Name"}))
    f["name"] = raw_table("name", struct.pack(">HHH", 0, 1000, 12006))
    save(f, "broken-name-table.ttf")

    # Only a Windows Symbol cmap subtable, codes in the private use area.
    f = build({"familyName": "Quirelle Pictos", "styleName": "Regular"},
              os2=dict(sFamilyClass=0x0C00))
    sub = CmapSubtable.newSubtable(4)
    sub.platformID, sub.platEncID, sub.language = 3, 0, 0
    sub.cmap = {c: "A" for c in span(0xF020, 0xF07E)}
    f["cmap"].tables = [sub]
    save(f, "pictos-symbol-cmap.ttf")

    # GSUB and GPOS features; locl in both tables.
    features = """
        languagesystem DFLT dflt;
        feature liga { sub f i by f_i; } liga;
        feature smcp { sub a by a.sc; } smcp;
        feature ss03 { sub a by a.alt; } ss03;
        feature cv11 { sub a by a.alt; } cv11;
        feature ssty { sub a by a.sc; } ssty;
        feature locl { sub b by a.alt; } locl;
        feature kern { pos a b -20; } kern;
        feature locl { pos a 10; } locl;
    """
    save(build({"familyName": "Quirelle Swash", "styleName": "Regular"}, features=features),
         "quirelle-swash-features.ttf")

    # Stylistic sets and character variants named in the name table (FeatureParams), beside
    # ones that name nothing and so take the numbered labels.
    features = """
        languagesystem DFLT dflt;
        feature liga { sub f i by f_i; } liga;
        feature ss01 { featureNames { name "Single-storey a"; }; sub a by a.alt; } ss01;
        feature ss02 { sub a by a.sc; } ss02;
        feature cv01 { cvParameters { FeatUILabelNameID { name "Round b"; }; }; sub b by a.alt; } cv01;
        feature cv02 { sub b by a.sc; } cv02;
    """
    save(build({"familyName": "Quirelle Named Sets", "styleName": "Regular"}, features=features),
         "quirelle-named-sets.ttf")

    # Variable face (fvar).
    save(build({"familyName": "Quirelle Flex", "styleName": "Regular"}, variable=True),
         "quirelle-flex-variable.ttf")

    # OS/2 variants: cut before PANOSE (class present, PANOSE and win metrics absent); PANOSE
    # all zero; no OS/2 table.
    f = reopen(build({"familyName": "Quirelle Stub", "styleName": "Regular"},
                     os2=dict(sFamilyClass=0x0800)))
    f["OS/2"] = raw_table("OS/2", f.getTableData("OS/2")[:32])
    save(f, "os2-without-panose.ttf")
    save(build({"familyName": "Quirelle Zero", "styleName": "Regular"}),
         "os2-zero-panose.ttf")
    f = reopen(build({"familyName": "Quirelle Bare", "styleName": "Regular"}))
    del f["OS/2"]
    save(f, "no-os2.ttf")

    # Fixed pitch.
    save(build({"familyName": "Quirelle Ledger", "styleName": "Regular"}, fixed_pitch=True),
         "quirelle-ledger-fixed-pitch.ttf")

    # Name lookup order: (3,1,1033) before the first (3,1,any), before (3,10,1033), before
    # (1,0,any); Mac Roman decoding; a UTF-16 record that cannot be decoded.
    f = reopen(build({"familyName": "placeholder"}))
    f["name"] = raw_table("name", raw_name_table([
        (1, 0, 0, 1, "Quirelle Mac".encode("mac_roman")),
        (3, 1, 1031, 1, utf16("Quirelle Deutsch")),
        (3, 1, 1033, 1, utf16("  Quirelle English  ")),
        (3, 1, 1031, 2, utf16("Fett")),
        (3, 1, 1036, 2, utf16("Gras")),
        (1, 0, 0, 4, "Quirelle Mac Full".encode("mac_roman")),
        (3, 10, 1033, 4, utf16("Quirelle Full \U0001F600")),
        (1, 0, 0, 13, "Caf\u00e9 cr\u00e8me \u2014 licence".encode("mac_roman")),
        (3, 1, 1033, 14, b"\x00h\xd8\x00\x00x"),  # h, unpaired high surrogate, x
        (3, 1, 1033, 6, b"\x00o\x00d\x00"),  # odd length
    ]))
    save(f, "name-lookup-order.ttf")

    # Coverage: Latin, Greek in both rows, Cyrillic, kana, ideographs (format 12, with
    # emoji beyond the BMP), four arrows, three math operators, private use.
    wide = ascii_map()
    for first, last in [(0xA0, 0x24F), (0x391, 0x396), (0x1F00, 0x1F05), (0x410, 0x41B),
                        (0x3041, 0x3054), (0x4E00, 0x4E63), (0x2190, 0x2193),
                        (0x2200, 0x2202), (0x1F600, 0x1F604), (0xE000, 0xE0FF)]:
        wide.update({c: "A" for c in span(first, last)})
    save(build({"familyName": "Quirelle Polyglot", "styleName": "Regular",
                "licenseDescription": "Licensed under the Apache License, Version 2.0"},
               cmap=wide),
         "quirelle-polyglot.ttf")

    # Stems traced from a drawn stroke: plain ends, but dozens of points where a ruled stem
    # has four. Upright they read as handwriting; an italic's stems have as many points.
    for style, name in (("Regular", "quirelle-traced-hand.ttf"),
                        ("Italic", "quirelle-traced-hand-italic.ttf")):
        save(traced_font(style), name)

    # Embedding permissions (OS/2 fsType), one face per case, in a folder of their own so
    # that the folder scans above see none of them; the last has no OS/2 table. The first
    # also carries every name the detail card's facts show.
    os.makedirs(os.path.join(HERE, "rights"), exist_ok=True)
    facts_names = {"familyName": "Quirelle Rights", "styleName": "Regular",
                   "copyright": "Copyright 2024 Quirelle Test Foundry",
                   "fullName": "Quirelle Rights Regular", "version": "Version 1.002",
                   "psName": "QuirelleRights-Regular", "trademark": "Quirelle is a trademark",
                   "manufacturer": "Quirelle Test Foundry", "designer": "A. Maker",
                   "description": "A face for tests", "vendorURL": "https://foundry.example",
                   "designerURL": "https://maker.example", "licenseDescription": OFL_DESC,
                   "licenseInfoURL": OFL_URL}
    for fs_type in (0x0000, 0x0002, 0x0004, 0x0008, 0x0104, 0x0200, 0x000C):
        names = facts_names if fs_type == 0 else {"familyName": "Quirelle Rights",
                                                  "styleName": "fsType %04X" % fs_type}
        save(build(names, os2=dict(fsType=fs_type, achVendID="QRL ")),
             "rights/fstype-%04x.ttf" % fs_type)
    f = reopen(build({"familyName": "Quirelle Rights", "styleName": "No OS2"}))
    del f["OS/2"]
    save(f, "rights/no-os2.ttf")

    # Only mathematical alphanumerics: the glyph chart falls back to "Alphabet".
    save(build({"familyName": "Quirelle Mathlet", "styleName": "Regular"},
               cmap={c: "A" for c in span(0x1D400, 0x1D433)}),
         "quirelle-mathlet.ttf")


if __name__ == "__main__":
    main()
