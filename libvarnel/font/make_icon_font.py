#!/usr/bin/env python3
"""Builds the toolkit's icon font, controlIconFont.ttf.

Two glyphs of our own at private code points, drawn here as polygons:
  U+E614  an arrow pointing down (the PTZ pads rotate it for every direction)
  U+E65E  a refresh symbol: two circular arrows chasing each other

Usage: make_icon_font.py OUTPUT.ttf
The output depends only on this script (fixed time stamps), so rebuilds give
the same bytes.
"""

import math
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

FAMILY = "controlIconFont"
UNITS_PER_EM = 1024
ASCENT = 896
DESCENT = -128
ADVANCE = 1024
# Glyphs are centred on the middle of the em box so that a centred text
# rectangle puts the pictogram in its middle. The pads draw them at 24 pixels
# into 15-pixel boxes, so every outline stays within 300 units of the centre.
CENTRE_X = 512
CENTRE_Y = (ASCENT + DESCENT) // 2
REACH = 300
# 2020-01-01 in seconds since 1904-01-01, the epoch of the font's head table.
FIXED_TIMESTAMP = 3660681600


def signed_area(points):
    area = 0.0
    for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
        area += x0 * y1 - x1 * y0
    return area / 2.0


def clockwise(points):
    """TrueType fills outer contours drawn clockwise (y pointing up)."""
    return list(reversed(points)) if signed_area(points) > 0 else points


def glyph_from_contours(contours):
    pen = TTGlyphPen(None)
    for contour in contours:
        pts = [(int(round(x)), int(round(y))) for x, y in clockwise(contour)]
        pen.moveTo(pts[0])
        for p in pts[1:]:
            pen.lineTo(p)
        pen.closePath()
    return pen.glyph()


def arrow_down():
    # A solid wedge, apex at the bottom, with a shallow notch in its top edge
    # so that it reads as an arrow head rather than a plain triangle.
    half_width = REACH
    top = CENTRE_Y + 190
    apex = CENTRE_Y - 190
    notch = top - 90
    return [[
        (CENTRE_X - half_width, top),
        (CENTRE_X, notch),
        (CENTRE_X + half_width, top),
        (CENTRE_X, apex),
    ]]


def point_on(radius, degrees):
    a = math.radians(degrees)
    return (CENTRE_X + radius * math.cos(a), CENTRE_Y + radius * math.sin(a))


def circular_arrow(start_deg, sweep_deg):
    """A ring segment from start_deg running counter-clockwise over sweep_deg,
    ending in an arrow head that points further along the ring."""
    barb = 60          # how far the head stands out on each side of the ring
    outer = REACH - barb
    inner = outer - 90
    middle = (outer + inner) / 2
    head_length = 120  # tip distance beyond the end of the ring, along it
    step = 4
    end_deg = start_deg + sweep_deg
    count = max(1, int(math.ceil(sweep_deg / step)))
    angles = [start_deg + sweep_deg * i / count for i in range(count + 1)]

    contour = [point_on(outer, a) for a in angles]
    tip_deg = end_deg + math.degrees(head_length / middle)
    contour += [point_on(outer + barb, end_deg), point_on(middle, tip_deg), point_on(inner - barb, end_deg)]
    contour += [point_on(inner, a) for a in reversed(angles)]
    return contour


def refresh():
    return [circular_arrow(20, 125), circular_arrow(200, 125)]


def notdef():
    # An empty box, the usual stand-in for a missing glyph.
    outer = [(128, 0), (896, 0), (896, 768), (128, 768)]
    inner = [(192, 64), (192, 704), (832, 704), (832, 64)]
    pen = TTGlyphPen(None)
    for contour, want_clockwise in ((outer, True), (inner, False)):
        pts = clockwise(contour)
        if not want_clockwise:
            pts = list(reversed(pts))
        pen.moveTo(pts[0])
        for p in pts[1:]:
            pen.lineTo(p)
        pen.closePath()
    return pen.glyph()


def left_side_bearing(glyph):
    if not glyph.numberOfContours:
        return 0
    return min(x for x, _ in glyph.coordinates)


def build(path):
    glyphs = {
        ".notdef": notdef(),
        "uniE614": glyph_from_contours(arrow_down()),
        "uniE65E": glyph_from_contours(refresh()),
    }
    order = [".notdef", "uniE614", "uniE65E"]

    fb = FontBuilder(UNITS_PER_EM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0xE614: "uniE614", 0xE65E: "uniE65E"})
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (ADVANCE, left_side_bearing(glyphs[name])) for name in order})
    fb.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT)
    fb.setupNameTable({
        "familyName": FAMILY,
        "styleName": "Regular",
        "uniqueFontIdentifier": FAMILY + " Regular",
        "fullName": FAMILY,
        "psName": FAMILY,
        "version": "Version 1.0",
    })
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=DESCENT, sTypoLineGap=0,
                usWinAscent=ASCENT, usWinDescent=-DESCENT, fsType=0,
                achVendID="OSTR")
    fb.setupPost()
    head = fb.font["head"]
    head.created = FIXED_TIMESTAMP
    head.modified = FIXED_TIMESTAMP
    fb.font.recalcTimestamp = False
    fb.save(path)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_icon_font.py OUTPUT.ttf\n")
        return 2
    build(argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
