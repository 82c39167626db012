#!/usr/bin/python3
"""The window's faces and emoji images, made from Debian's font packages.

    window_fonts.py <out-folder>

Writes into <out-folder> (`make content-window` gives assets-window):
  qarto-mono-regular.ttf, qarto-mono-bold.ttf   "Qarto Mono" from Noto Sans Mono
  qarto-symbols.ttf                             "Qarto Symbols" from Noto Sans Symbols 2
  qarto-fallback.ttf                            "Qarto Fallback" from DejaVu Sans
  qarto-extras.ttf                              "Qarto Extras" from Noto Sans Mono
  qarto-cjk.otf                                 "Qarto CJK" from Noto Sans CJK JP
  emoji-images.bin, emoji-manifest.json         the stored PNGs of Noto Color Emoji
  licenses/<package>.copyright                  the packages' copyright files
The presentation list comes from the engine itself (tools/emoji_presentation).

Every face is cut down to our own code point list, renamed (the fonts'
licences ask for a new name on a modified font), stripped of hinting and of
layout tables (the window draws one code point per cell, nothing is shaped).
The output is the same bytes on every run over the same packages.
"""

import json
import os
import shutil
import sys

from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.scaleUpem import ScalerVisitor

NOTO = "/usr/share/fonts/truetype/noto/"
NOTO_CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
PACKAGES = ["fonts-noto-core", "fonts-noto-cjk", "fonts-noto-color-emoji", "fonts-dejavu-core"]


def span(first, last):
    return list(range(first, last + 1))


# The cell faces: printable ASCII, Latin-1 and the marks our texts use.
MONO = (
    span(0x20, 0x7E)
    + span(0xA0, 0xFF)
    + [0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2026, 0x2039, 0x203A, 0x2122, 0x2212, 0x2248, 0x2264, 0x2265]
)

# Symbols: technical symbols, arrows, geometric shapes, the miscellaneous
# symbols and dingbats, braille, cards, mahjong tiles, outline pictographs and
# legacy computing. U+263A is left to the fallback face's smile.
SYMBOLS_RANGES = [
    (0x2190, 0x21FF), (0x2300, 0x23FF), (0x2400, 0x243F), (0x25A0, 0x25FF), (0x2600, 0x26FF), (0x2700, 0x27BF),
    (0x2800, 0x28FF), (0x2B00, 0x2BFF), (0x1F000, 0x1F02F), (0x1F0A0, 0x1F0FF), (0x1F300, 0x1F5FF),
    (0x1F650, 0x1F67F), (0x1F780, 0x1F7FF), (0x1FB00, 0x1FBCA), (0x1FBF0, 0x1FBF9),
]
SYMBOLS_LEFT_OUT = {0x263A}

# Fallback: Latin again, some IPA letters and Greek capitals, punctuation with
# the joiner, arrows, mathematics, box drawing and blocks up to U+25A0, the
# miscellaneous symbols (the zodiac, U+263A), braille, U+FE0F and the outline
# emoticons.
FALLBACK_RANGES = [
    (0x20, 0x7E), (0xA0, 0x17F), (0x250, 0x26F), (0x391, 0x3A9), (0x2000, 0x206F), (0x2190, 0x21FF),
    (0x2200, 0x22FF), (0x2500, 0x25A0), (0x2600, 0x26FF), (0x2800, 0x28FF), (0xFE0F, 0xFE0F), (0x1F600, 0x1F643),
]

EXTRAS = [0xA7B0]

# CJK: fullwidth forms, katakana and the circled ideographs.
CJK_RANGES = [(0xFF01, 0xFF5E), (0xFFE0, 0xFFE6), (0x30A1, 0x30F6), (0x3280, 0x32B0)]


def in_ranges(cmap, ranges, left_out=frozenset()):
    return sorted(c for c in cmap if any(a <= c <= b for a, b in ranges) and c not in left_out)


def options():
    o = subset.Options()
    o.hinting = False
    o.layout_features = []
    o.name_IDs = ["*"]
    o.name_languages = ["*"]
    o.notdef_outline = True
    o.glyph_names = False
    o.recalc_timestamp = False
    o.drop_tables += ["GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "kern", "DSIG", "FFTM", "vhea", "vmtx", "VORG"]
    return o


def cut(font, code_points):
    s = subset.Subsetter(options())
    s.populate(unicodes=code_points)
    s.subset(font)
    return font


# Keeps the copyright, version, designer, vendor and licence records; the
# family and its derived names become ours.
KEPT_NAMES = {0, 5, 8, 9, 11, 12, 13, 14}


def rename(font, family, style):
    table = font["name"]
    table.names = [n for n in table.names if n.nameID in KEPT_NAMES]
    full = f"{family} {style}"
    postscript = f"{family.replace(' ', '')}-{style}"
    for name_id, text in ((1, family), (2, style), (3, f"{postscript};qarto"), (4, full), (6, postscript)):
        table.setName(text, name_id, 3, 1, 0x409)
        table.setName(text, name_id, 1, 0, 0)
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [postscript]
        top = cff.topDictIndex[0]
        top.FamilyName = family
        top.FullName = full
        top.Weight = style


def cell_face(source, family, style, code_points):
    """A mono face scaled to a 560-unit advance in a 1,000-unit em, its line
    940 up and 260 down, without a gap: the cell's proportions exactly."""
    font = TTFont(source, recalcTimestamp=False)
    upem = font["head"].unitsPerEm
    advance = font["hmtx"][font.getBestCmap()[ord("0")]][0]
    font = cut(font, code_points)
    ScalerVisitor(560 / advance).visit(font)
    font["head"].unitsPerEm = upem
    hhea = font["hhea"]
    hhea.ascent, hhea.descent, hhea.lineGap = 940, -260, 0
    os2 = font["OS/2"]
    os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap = 940, -260, 0
    os2.usWinAscent, os2.usWinDescent = 940, 260
    os2.xAvgCharWidth = 560
    rename(font, family, style)
    return font


def plain_face(source, family, style, code_points, font_number=-1):
    font = TTFont(source, recalcTimestamp=False, fontNumber=font_number)
    font = cut(font, code_points)
    rename(font, family, style)
    return font


def save(font, path):
    font.recalcTimestamp = False
    font.save(path)


def emoji(out):
    """The stored 136 × 128 PNG of every single code point that maps to a
    CBDT image, back to back in the manifest's order (by name)."""
    font = TTFont(NOTO + "NotoColorEmoji.ttf", recalcTimestamp=False)
    cmap = font.getBestCmap()
    strike = font["CBDT"].strikeData[0]
    named = []
    for c, glyph in cmap.items():
        bitmap = strike.get(glyph)
        if bitmap is None:
            continue
        data = bytes(bitmap.imageData)
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            continue
        named.append((f"U+{c:04X}", c, data))
    named.sort()
    manifest = {}
    images = bytearray()
    for name, c, data in named:
        manifest[name] = {"offset": len(images), "len": len(data), "char": chr(c)}
        images += data
    with open(os.path.join(out, "emoji-images.bin"), "wb") as f:
        f.write(images)
    with open(os.path.join(out, "emoji-manifest.json"), "w", encoding="utf-8", newline="\n") as f:
        json.dump(manifest, f, ensure_ascii=False, indent=2)
        f.write("\n")


def licences(out):
    folder = os.path.join(out, "licenses")
    os.makedirs(folder, exist_ok=True)
    for package in PACKAGES:
        shutil.copyfile(f"/usr/share/doc/{package}/copyright", os.path.join(folder, f"{package}.copyright"))


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: window_fonts.py <out-folder>\n")
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)

    mono = TTFont(NOTO + "NotoSansMono-Regular.ttf").getBestCmap()
    mono_points = [c for c in MONO if c in mono]
    save(cell_face(NOTO + "NotoSansMono-Regular.ttf", "Qarto Mono", "Regular", mono_points),
         os.path.join(out, "qarto-mono-regular.ttf"))
    save(cell_face(NOTO + "NotoSansMono-Bold.ttf", "Qarto Mono", "Bold", mono_points),
         os.path.join(out, "qarto-mono-bold.ttf"))
    # The extras face is measured like the cell faces, for its one letter.
    save(cell_face(NOTO + "NotoSansMono-Regular.ttf", "Qarto Extras", "Regular", EXTRAS),
         os.path.join(out, "qarto-extras.ttf"))

    symbols = TTFont(NOTO + "NotoSansSymbols2-Regular.ttf").getBestCmap()
    save(plain_face(NOTO + "NotoSansSymbols2-Regular.ttf", "Qarto Symbols", "Regular",
                    in_ranges(symbols, SYMBOLS_RANGES, SYMBOLS_LEFT_OUT)),
         os.path.join(out, "qarto-symbols.ttf"))

    fallback = TTFont(DEJAVU).getBestCmap()
    save(plain_face(DEJAVU, "Qarto Fallback", "Regular", in_ranges(fallback, FALLBACK_RANGES)),
         os.path.join(out, "qarto-fallback.ttf"))

    cjk = TTFont(NOTO_CJK, fontNumber=0).getBestCmap()
    save(plain_face(NOTO_CJK, "Qarto CJK", "Regular", in_ranges(cjk, CJK_RANGES), font_number=0),
         os.path.join(out, "qarto-cjk.otf"))

    emoji(out)
    licences(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
