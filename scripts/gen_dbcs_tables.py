#!/usr/bin/env python3
"""Generates the GB2312, GBK and Big5 tables of the double-byte converters.

Writes src/i18n/tables/dbcs_gb2312.cpp, dbcs_gbk.cpp and dbcs_big5.cpp:
for each charset the decoding table (lead x trail), the compact encoding
index (records of 32-character blocks with a presence bitmap) and the code
array beside it. For the encoders the same characters are also cut at the
aligned 32-character blocks: a block index (0 for a block with no
character) and per block its presence bitmap and the code-array position of
the first character of each of its 4 bytes, so that a character's position
takes one table read and the set bits of at most 7 bitmap bits (exactly the
binary search's answer over the compact index).

The mapping data comes from Python's own codec tables (gb2312, gbk,
big5hkscs), so the output depends only on the Python in use. Every place
where the converters depart from those codecs is written out below with
its reason.

Usage: gen_dbcs_tables.py [OUTPUT_DIR]   (default: src/i18n/tables of the repo)
"""

import os
import sys

REPLACEMENT = 0xFFFD
BLOCK = 32


def decode_cell(codec, lead, trail):
    """The code points Python's codec gives for one byte pair, or None."""
    try:
        text = bytes([lead, trail]).decode(codec)
    except UnicodeDecodeError:
        return None
    return [ord(ch) for ch in text]


def single_bmp(points):
    """The one 16-bit character of a cell, or None when there is no such form."""
    if points is not None and len(points) == 1 and points[0] <= 0xFFFF:
        return points[0]
    return None


# ---------------------------------------------------------------- GB2312

GB2312_LEADS = list(range(0xA1, 0xAA)) + list(range(0xB0, 0xF8))   # 81 rows
GB2312_TRAILS = list(range(0xA1, 0xFF))                             # 94 columns


def build_gb2312():
    """GB 2312-80 in its EUC-CN form; unassigned cells hold U+FFFD.

    Leads 0xAA to 0xAF carry no characters and have no row: the decoder
    answers them with U+FFFD before the table is read."""
    table = []
    cells = {}
    for lead in GB2312_LEADS:
        for trail in GB2312_TRAILS:
            wc = single_bmp(decode_cell('gb2312', lead, trail))
            table.append(REPLACEMENT if wc is None else wc)
            if wc is not None:
                cells[(lead << 8) | trail] = wc
    # Every character decodes from exactly one cell, so the encoder is the
    # plain reverse of the table.
    encode = {}
    for code in sorted(cells):
        assert cells[code] not in encode
        encode[cells[code]] = code
    return table, encode


# ---------------------------------------------------------------- GBK

GBK_LEADS = list(range(0x81, 0xFF))                                 # 126 rows
GBK_TRAILS = list(range(0x40, 0xFF))                                # 191 columns, 0x7F kept as a hole


def build_gbk():
    """CP936 (Python's gbk codec decodes exactly the CP936 double-byte cells)."""
    values = {}
    unassigned = []
    for lead in GBK_LEADS:
        for trail in GBK_TRAILS:
            code = (lead << 8) | trail
            if trail == 0x7F:
                continue
            wc = single_bmp(decode_cell('gbk', lead, trail))
            if wc is None:
                unassigned.append(code)
            else:
                values[code] = wc
    # 0xA892 is the astronomical sign Earth (U+2641) in GBK; the codec gives
    # a different character there, and the converters keep GBK's.
    values[0xA892] = 0x2641

    # Every cell CP936 leaves open gets a Private Use Area character, so that
    # user-defined characters survive a round trip: first the user-defined
    # rows 0xAA-0xAF (trails 0xA1-0xFE) from U+E000, then rows 0xF8-0xFE
    # (same trails) from U+E234, then every other open cell in code order
    # from U+E4C6.
    def user_area(lo, hi):
        return [c for c in unassigned if lo <= (c >> 8) <= hi and (c & 0xFF) >= 0xA1]

    first = user_area(0xAA, 0xAF)
    second = user_area(0xF8, 0xFE)
    taken = set(first) | set(second)
    rest = [c for c in unassigned if c not in taken]
    for start, group in ((0xE000, first), (0xE234, second), (0xE4C6, rest)):
        assert not group or start + len(group) - 1 <= 0xE864
        for i, code in enumerate(group):
            values[code] = start + i
    assert values[rest[-1]] == 0xE864, "the open cells must end at U+E864"

    table = []
    for lead in GBK_LEADS:
        for trail in GBK_TRAILS:
            table.append(values.get((lead << 8) | trail, REPLACEMENT))
    encode = {}
    for code in sorted(values):
        assert values[code] not in encode
        encode[values[code]] = code
    return table, encode


# ---------------------------------------------------------------- Big5

BIG5_LEADS = list(range(0xA1, 0xFA))                                # 89 rows
BIG5_TRAILS = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))     # 157 columns
BIG5_SUPPLEMENT_LEADS = list(range(0x87, 0xA1)) + list(range(0xFA, 0xFF))


def big5_column(trail):
    return trail - 0x40 if trail <= 0x7E else trail - 0x62


def big5_user_area(code):
    """The Private Use Area character of a Big5 user-defined cell.

    Big5 puts its user-defined characters at fixed places of the PUA:
    0xFA40-0xFEFE from U+E000, 0x8E40-0xA0FE from U+E311, 0x8140-0x8DFE from
    U+EEB8 and 0xC6A1-0xC8FE from U+F6B1, 157 columns per lead. The
    Hong Kong supplementary characters that have no single 16-bit form are
    carried at these places (the values of 0xC879-0xC8A4 below are the same
    correspondence)."""
    lead, trail = code >> 8, code & 0xFF
    column = big5_column(trail)
    if 0xFA <= lead <= 0xFE:
        return 0xE000 + (lead - 0xFA) * 157 + column
    if 0x8E <= lead <= 0xA0:
        return 0xE311 + (lead - 0x8E) * 157 + column
    if 0x81 <= lead <= 0x8D:
        return 0xEEB8 + (lead - 0x81) * 157 + column
    if 0xC6 <= lead <= 0xC8:
        return 0xF6B1 + (lead - 0xC6) * 157 + column - 63
    raise ValueError('not a user-defined cell: %04X' % code)


def big5_hkscs_cell(code):
    """A cell as the Hong Kong Supplementary Character Set maps it, in 16 bits."""
    points = decode_cell('big5hkscs', code >> 8, code & 0xFF)
    if points is None:
        return None
    wc = single_bmp(points)
    if wc is None:
        # Beyond U+FFFF, or a base letter with a combining mark: no wide form.
        return big5_user_area(code)
    return wc


# Cells of the decoding table that differ from the Hong Kong mapping.
BIG5_EXCEPTIONS = {
    # Big5 as the handsets' peers decode it: the spacing underscore at 0xA15A
    # (also 0xA1C4), and the two diagonals at 0xA1FE and 0xA240 (also
    # 0xA2AC and 0xA2AD).
    0xA15A: 0xFF3F,
    0xA1FE: 0x2571,
    0xA240: 0x2572,
    # The overline and the macron of 0xA1C3 and 0xA1C5 have no agreed
    # character; they decode as undecodable.
    0xA1C3: REPLACEMENT,
    0xA1C5: REPLACEMENT,
    # ETEN hiragana whose cells the Hong Kong set leaves open: the same
    # characters as 0xC752, 0xC756, 0xC758, 0xC75A, 0xC761 and 0xC762.
    0xC6CF: 0x306B,
    0xC6D3: 0x306F,
    0xC6D5: 0x3071,
    0xC6D7: 0x3073,
    0xC6DE: 0x307A,
    0xC6DF: 0x307B,
    # ETEN cells of row 0xC8 kept at their user-defined places (see
    # big5_user_area), not at the characters later Unicode versions gave them.
    0xC879: 0xF7E5,
    0xC87A: 0xF7E6,
    0xC87C: 0xF7E8,
    0xC87E: 0xF7EA,
    0xC8A1: 0xF7EB,
    0xC8A3: 0xF7ED,
    0xC8A4: 0xF7EE,
    # ETEN's last cell is the dark shade (U+2593). It is decoded so but not
    # encoded: see BIG5_NOT_ENCODED.
    0xF9FE: 0x2593,
}

# 0xA3C0-0xA3FE: the control-picture row (and the euro sign some tables put
# at 0xA3E1) is not Big5; it decodes as undecodable.
BIG5_OPEN_CELLS = range(0xA3C0, 0xA3FF)

# U+9F9C (the turtle radical) is encoded at the supplementary code 0x8BF8,
# where the Hong Kong set places it, although the table also decodes it at
# 0xC074. Python's codec reads 0x8BF8 as the compatibility form U+F907 of the
# same ideograph; the converters use the unified character.
BIG5_SUPPLEMENT_OVERRIDES = {0x8BF8: 0x9F9C}

# The dark shade decoded at 0xF9FE has no encoding (text holding it is sent
# with a question mark in its place).
BIG5_NOT_ENCODED = {0x2593}


def build_big5():
    """Big5 with the ETEN extensions as the Big5 part of HKSCS maps it."""
    values = {}
    for lead in BIG5_LEADS:
        for trail in BIG5_TRAILS:
            code = (lead << 8) | trail
            wc = big5_hkscs_cell(code)
            if wc is not None:
                values[code] = wc
    values.update(BIG5_EXCEPTIONS)
    for code in BIG5_OPEN_CELLS:
        if (code & 0xFF) in BIG5_TRAILS:
            values[code] = REPLACEMENT
    table = []
    for lead in BIG5_LEADS:
        for trail in BIG5_TRAILS:
            table.append(values.get((lead << 8) | trail, REPLACEMENT))

    # Encoding: every character of the decoding table. Nineteen characters
    # decode from two cells; each encodes to the cell the Hong Kong encoder
    # chooses for it (the one cell any peer reads back as that character).
    cells_of = {}
    for code in sorted(values):
        if values[code] != REPLACEMENT:
            cells_of.setdefault(values[code], []).append(code)
    encode = {}
    doubles = 0
    for wc, cells in cells_of.items():
        if len(cells) > 1:
            doubles += 1
            try:
                chosen = int.from_bytes(chr(wc).encode('big5hkscs'), 'big')
            except UnicodeEncodeError:
                chosen = cells[0]
            encode[wc] = chosen if chosen in cells else cells[0]
        else:
            encode[wc] = cells[0]
    assert doubles == 19, doubles
    for wc in BIG5_NOT_ENCODED:
        del encode[wc]

    # Plus the Hong Kong supplementary characters, encoded to codes of the
    # leads 0x87-0xA0 and 0xFA-0xFE, which the decoder does not accept.
    supplement = 0
    for lead in BIG5_SUPPLEMENT_LEADS:
        for trail in BIG5_TRAILS:
            code = (lead << 8) | trail
            wc = BIG5_SUPPLEMENT_OVERRIDES.get(code, big5_hkscs_cell(code))
            if wc is None:
                continue
            if wc in encode and code not in BIG5_SUPPLEMENT_OVERRIDES:
                continue
            encode[wc] = code
            supplement += 1
    return table, encode, supplement


# ---------------------------------------------------------------- output

def build_index(encode):
    """Records (first, base, bitmap) over the sorted encodable characters.

    A record starts at the first character not yet covered and spans the 32
    characters from it, so records never overlap."""
    chars = sorted(encode)
    records = []
    codes = []
    for wc in chars:
        if not records or wc > records[-1][0] + BLOCK - 1:
            records.append([wc, len(codes), 0])
        records[-1][2] |= 1 << (wc - records[-1][0])
        codes.append(encode[wc])
    return records, codes


def build_aligned(encode):
    """The aligned blocks (bitmap, 4 byte bases); block 0 is the empty one."""
    chars = sorted(encode)
    position = {wc: i for i, wc in enumerate(chars)}
    blocks = [(0, (0, 0, 0, 0))]
    block_index = [0] * (0x10000 // BLOCK)
    for block in sorted(set(wc // BLOCK for wc in chars)):
        lo = block * BLOCK
        bitmap = 0
        for i in range(BLOCK):
            if lo + i in encode:
                bitmap |= 1 << i
        first = position[min(wc for wc in range(lo, lo + BLOCK) if wc in encode)]
        bases = tuple(first + bin(bitmap & ((1 << (8 * k)) - 1)).count('1') for k in range(4))
        assert bases[3] < 0x10000
        block_index[block] = len(blocks)
        blocks.append((bitmap, bases))
    return blocks, block_index


def c_array(values, per_line, fmt):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append('    ' + ', '.join(fmt % v for v in values[i:i + per_line]) + ',')
    return '\n'.join(lines)


def write_charset(out_dir, stem, name, description, table, encode, extra_counts=''):
    records, codes = build_index(encode)
    prefix = 'k' + name
    text = []
    text.append('// Generated by scripts/gen_dbcs_tables.py from Python\'s codec tables; do not edit.')
    text.append('// %s: decoding table, compact encoding index, code array and aligned blocks.'
                % description)
    text.append('// %d cells, %d index records, %d encodable characters%s.' %
                (len(table), len(records), len(codes), extra_counts))
    text.append('#include "i18n/dbcs_tables.h"')
    text.append('')
    text.append('namespace wapstack::dbcs {')
    text.append('')
    text.append('const uint16_t %sDecode[%d] = {' % (prefix, len(table)))
    text.append(c_array(table, 12, '0x%04X'))
    text.append('};')
    text.append('')
    text.append('const DbcsIndexRecord %sIndex[%d] = {' % (prefix, len(records)))
    text.append('\n'.join('    {0x%04X, %d, 0x%08Xu},' % tuple(rec) for rec in records))
    text.append('};')
    text.append('const int32_t %sIndexCount = %d;' % (prefix, len(records)))
    text.append('')
    text.append('const uint16_t %sCodes[%d] = {' % (prefix, len(codes)))
    text.append(c_array(codes, 12, '0x%04X'))
    text.append('};')
    text.append('const int32_t %sCodeCount = %d;' % (prefix, len(codes)))
    text.append('')
    blocks, block_index = build_aligned(encode)
    text.append('const DbcsBlock %sBlocks[%d] = {' % (prefix, len(blocks)))
    text.append('\n'.join('    {0x%08Xu, {%d, %d, %d, %d}},' % ((bitmap,) + bases) for bitmap, bases in blocks))
    text.append('};')
    text.append('')
    text.append('const uint16_t %sBlockIndex[%d] = {' % (prefix, len(block_index)))
    text.append(c_array(block_index, 16, '%d'))
    text.append('};')
    text.append('')
    text.append('}  // namespace wapstack::dbcs')
    path = os.path.join(out_dir, stem)
    with open(path, 'w', encoding='ascii', newline='\n') as f:
        f.write('\n'.join(text) + '\n')
    return len(records), len(codes)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = argv[1] if len(argv) > 1 else os.path.join(here, '..', 'src', 'i18n', 'tables')
    os.makedirs(out_dir, exist_ok=True)
    table, encode = build_gb2312()
    print('GB2312 records %d characters %d' % write_charset(
        out_dir, 'dbcs_gb2312.cpp', 'Gb2312', 'GB2312 (EUC-CN)', table, encode))
    table, encode = build_gbk()
    print('GBK records %d characters %d' % write_charset(
        out_dir, 'dbcs_gbk.cpp', 'Gbk', 'GBK (CP936)', table, encode))
    table, encode, supplement = build_big5()
    print('Big5 records %d characters %d' % write_charset(
        out_dir, 'dbcs_big5.cpp', 'Big5', 'Big5 with ETEN extensions and HKSCS supplement',
        table, encode, ', %d of them supplementary' % supplement), 'supplementary %d' % supplement)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
