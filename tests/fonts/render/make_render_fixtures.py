#!/usr/bin/python3
"""Builds the drawing fixtures of this folder: tiny faces whose glyphs have ink, so that a
test can tell by pixels which face, which coordinates and which glyphs were drawn.

Run it from anywhere: /usr/bin/python3 tests/fonts/render/make_render_fixtures.py
Deterministic (fixed timestamps). They sit in a folder of their own so that the tests which
take every file of tests/fonts as their catalog do not see them.
"""

import io
import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.TupleVariation import TupleVariation
from fontTools.ttLib.ttCollection import TTCollection

HERE = os.path.dirname(os.path.abspath(__file__))
FIXED_TIME = 3_600_000_000
UPM = 1000
ADVANCE = 500


def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def build(family, ink, variable=False):
    """Every printable ASCII character maps to one glyph, `ink` (a box)."""
    glyphs = [".notdef", "space", "ink"]
    fb = FontBuilder(UPM, isTTF=True)
    fb.setupGlyphOrder(glyphs)
    cmap = {c: "ink" for c in range(0x21, 0x7F)}
    cmap[0x20] = "space"
    fb.setupCharacterMap(cmap)
    fb.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "space": TTGlyphPen(None).glyph(),
                  "ink": box(*ink)})
    # hmtx lsb must be the glyph's xMin, or rasterisers shift the outline to the origin.
    fb.setupHorizontalMetrics({".notdef": (ADVANCE, 0), "space": (ADVANCE, 0),
                               "ink": (ADVANCE, ink[0])})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"}, mac=False)
    fb.setupOS2(usWinAscent=900, usWinDescent=300, sTypoAscender=800, sTypoDescender=-200)
    fb.setupPost()
    if variable:
        fb.setupFvar(axes=[("wght", 100, 100, 900, "Weight")], instances=[])
        # At wght 900 the box's right edge moves 300 units right: a heavier stroke.
        fb.setupGvar({"ink": [TupleVariation({"wght": (0, 1.0, 1.0)},
                                             [(0, 0), (0, 0), (300, 0), (300, 0),
                                              (0, 0), (0, 0), (0, 0), (0, 0)])]})
    font = fb.font
    font["head"].created = font["head"].modified = FIXED_TIME
    font.recalcTimestamp = False
    buf = io.BytesIO()
    font.save(buf)
    return TTFont(io.BytesIO(buf.getvalue()), recalcTimestamp=False)


def main():
    # Two faces with different ink: face 0 a tall narrow bar, face 1 a low wide slab.
    pair = TTCollection()
    pair.fonts = [build("Quirelle Ink Bar", (200, 0, 300, 700)),
                  build("Quirelle Ink Slab", (0, 0, 500, 150))]
    pair.save(os.path.join(HERE, "ink-bar-and-slab.ttc"))
    # wght 100 (default): a bar 100 units wide; wght 900: 400 units wide.
    build("Quirelle Ink Flex", (100, 0, 200, 700), variable=True).save(
        os.path.join(HERE, "ink-flex-variable.ttf"))


if __name__ == "__main__":
    main()
