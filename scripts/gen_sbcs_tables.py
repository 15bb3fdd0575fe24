#!/usr/bin/env python3
"""Generates src/i18n/tables/sbcs_tables.cpp: the single-byte charset data.

Sources are Python's own codecs (iso8859_N, tis_620, cp1252). Where our
mapping deliberately differs from a codec, the difference is applied here with
its reason, and the script fails if a codec differs anywhere else, so a change
in a codec cannot slip into the library unnoticed.

Output:
  - the decoding table (all 256 bytes) of every ISO-8859 charset other than
    ISO-8859-1, built from the codec or, where our mapping is a rule, from
    the rule (checked against the codec);
  - winlatin1ToWcsTable, the 256 wide characters of windows-1252;
  - the reverse data used to encode every ISO-8859 charset with one lookup
    per character: wide characters are cut into blocks of 128; a slot map
    names the blocks that any charset uses, each charset has one row of block
    numbers per slot, and the blocks themselves are shared between charsets;
  - the UTF-8 form of the wide character of each byte 0x80..0xFF of every
    charset above and of windows-1252, for the direct conversion to UTF-8.

Usage: gen_sbcs_tables.py [--check] [OUTPUT]
  OUTPUT defaults to src/i18n/tables/sbcs_tables.cpp beside this script.
  With --check the file is not written; the exit status is 1 when it differs.
"""
import argparse
import codecs
import os
import sys

REPLACEMENT = 0xFFFD
QUESTION = 0x3F
BLOCK_BITS = 7
BLOCK = 1 << BLOCK_BITS


def codec_char(codec, byte):
    """The code point a codec gives one byte, or U+FFFD when it has none."""
    try:
        text = bytes([byte]).decode(codec)
    except UnicodeDecodeError:
        return REPLACEMENT
    assert len(text) == 1, (codec, byte)
    return ord(text)


# --- Rules for the charsets whose upper half is computed rather than listed.

def rule_8859_5(b):
    if b == 0xAD:
        return 0x00AD
    if b == 0xF0:
        return 0x2116
    if b == 0xFD:
        return 0x00A7
    return b + 0x360


def rule_8859_8(b):
    if 0xA2 <= b <= 0xBE:
        return {0xAA: 0x00D7, 0xAF: 0x203E, 0xBA: 0x00F7}.get(b, b)
    if b == 0xDF:
        return 0x2017
    if 0xE0 <= b <= 0xFA:
        return b + 0x4F0
    return REPLACEMENT


def rule_8859_9(b):
    return {0xD0: 0x011E, 0xDD: 0x0130, 0xDE: 0x015E,
            0xF0: 0x011F, 0xFD: 0x0131, 0xFE: 0x015F}.get(b, b)


def rule_8859_11(b):
    if b <= 0xDA or 0xDF <= b <= 0xFB:
        return b + 0xD60
    return REPLACEMENT


def rule_8859_15(b):
    return {0xA4: 0x20AC, 0xA6: 0x0160, 0xA8: 0x0161, 0xB4: 0x017D,
            0xB8: 0x017E, 0xBC: 0x0152, 0xBD: 0x0153, 0xBE: 0x0178}.get(b, b)


# Deliberate departures from the codecs, byte -> our value, with the reason.
EXCEPTIONS = {
    # We read ISO-8859-7 in its first edition (1987). The 2003 edition, which
    # the codec follows, added the euro sign (0xA4), the drachma sign (0xA5)
    # and the ypogegrammeni (0xAA); for us they stay unassigned.
    'iso8859_7': {0xA4: REPLACEMENT, 0xA5: REPLACEMENT, 0xAA: REPLACEMENT},
    # We read ISO-8859-8 in its older form: 0xAF is the overline (the codec has
    # the macron of the 1999 mapping), and the left-to-right and right-to-left
    # marks that the 1999 mapping added at 0xFD and 0xFE are not assigned.
    'iso8859_8': {0xAF: 0x203E, 0xFD: REPLACEMENT, 0xFE: REPLACEMENT},
}

# (enum name, charset id, codec, rule or None for a listed table)
SBCS = [
    ('kIso8859_2', 28592, 'iso8859_2', None),
    ('kIso8859_3', 28593, 'iso8859_3', None),
    ('kIso8859_4', 28594, 'iso8859_4', None),
    ('kIso8859_5', 28595, 'iso8859_5', rule_8859_5),
    ('kIso8859_6', 28596, 'iso8859_6', None),
    ('kIso8859_7', 28597, 'iso8859_7', None),
    ('kIso8859_8', 28598, 'iso8859_8', rule_8859_8),
    ('kIso8859_9', 28599, 'iso8859_9', rule_8859_9),
    ('kIso8859_10', 865, 'iso8859_10', None),
    ('kIso8859_11', 874, 'tis_620', rule_8859_11),
    ('kIso8859_13', 1257, 'iso8859_13', None),
    ('kIso8859_14', 38598, 'iso8859_14', None),
    ('kIso8859_15', 28605, 'iso8859_15', rule_8859_15),
    ('kIso8859_16', 28606, 'iso8859_16', None),
]


def upper_half(codec, rule):
    """Our values for bytes 0xA1..0xFF, checked against the codec."""
    exceptions = EXCEPTIONS.get(codec, {})
    values = []
    for b in range(0xA1, 0x100):
        from_codec = codec_char(codec, b)
        ours = exceptions.get(b, from_codec)
        if rule is not None:
            by_rule = rule(b)
            if by_rule != ours:
                sys.exit(f'{codec}: byte {b:#04x}: rule gives U+{by_rule:04X}, '
                         f'codec with exceptions U+{ours:04X}')
        values.append(ours)
    return values


def decode_all(upper):
    """Every byte: below 0x80 and 0xA0 are themselves, C1 is U+FFFD."""
    full = []
    for b in range(0x100):
        if b < 0x80 or b == 0xA0:
            full.append(b)
        elif b < 0xA0:
            full.append(REPLACEMENT)
        else:
            full.append(upper[b - 0xA1])
    return full


def inverse(name, full):
    inv = {}
    for b, wc in enumerate(full):
        if wc == REPLACEMENT:
            continue
        assert wc not in inv, (name, hex(wc))
        inv[wc] = b
    if name == 'kIso8859_11':
        # The encoder is wider than the decoder: every Thai character from
        # U+0E01 to U+0E5B is written as c - 0xD60, so U+0E3B..U+0E3E become
        # the bytes 0xDB..0xDE although those bytes read back as U+FFFD.
        for wc in range(0x0E01, 0x0E5C):
            inv[wc] = wc - 0xD60
    return inv


def winlatin1():
    table = [codec_char('cp1252', b) for b in range(0x100)]
    # The five bytes that windows-1252 leaves undefined are read as a
    # question mark, so text from the wild never yields a C1 control.
    for b in (0x81, 0x8D, 0x8F, 0x90, 0x9D):
        assert table[b] == REPLACEMENT, hex(b)
        table[b] = QUESTION
    assert REPLACEMENT not in table
    return table


def utf8_form(wc):
    """The UTF-8 bytes of wc (never zero) padded to three, then their number."""
    form = list(chr(wc).encode('utf-8'))
    assert 1 <= len(form) <= 3 and wc != 0, hex(wc)
    return form + [0] * (3 - len(form)) + [len(form)]


def rows(values, per_line, fmt):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append('    ' + ', '.join(fmt.format(v) for v in values[i:i + per_line]) + ',')
    return lines


def generate():
    out = ['// Generated by scripts/gen_sbcs_tables.py from Python\'s codecs; do not edit.',
           '#include "i18n/sbcs_tables.h"',
           '',
           '#include "wapstack/i18n.h"',
           '',
           'namespace wapstack::i18n {',
           '',
           f'static_assert(kSbcsCount == {len(SBCS)}, "charset order differs from the generator");',
           '']
    inverses = []
    utf8_sources = []
    out.append('// Decoding: the wide character of every byte, the common rule (bytes below')
    out.append('// 0x80 and 0xA0 are themselves, C1 is U+FFFD) and each charset\'s table or rule')
    out.append('// applied.')
    out.append('const uint16_t kSbcsDecode[kSbcsCount][256] = {')
    for name, cid, codec, rule in SBCS:
        full = decode_all(upper_half(codec, rule))
        inverses.append(inverse(name, full))
        utf8_sources.append((f'{name[1:].replace("_", "-", 1).replace("Iso", "ISO-")} ({cid})', full))
        out.append(f'  // {name[1:].replace("_", "-", 1).replace("Iso", "ISO-")} ({cid}), '
                   f'{"by rule" if rule else "from " + codec}')
        out.append('  {')
        out += ['  ' + line for line in rows(full, 8, '0x{:04X}')]
        out.append('  },')
    out.append('};')
    out.append('')

    # Reverse data.
    keys = sorted({wc >> BLOCK_BITS for inv in inverses for wc in inv})
    assert keys[0] == 0
    slot_of = {k: i + 1 for i, k in enumerate(keys)}  # slot 0: used by no charset
    assert len(keys) + 1 <= 256
    blocks = [bytes([QUESTION] * BLOCK)]  # block 0: nothing encodable
    block_id = {blocks[0]: 0}
    charset_rows = []
    for inv in inverses:
        row = [0]
        for k in keys:
            block = bytearray([QUESTION] * BLOCK)
            for i in range(BLOCK):
                wc = (k << BLOCK_BITS) | i
                if wc in inv:
                    block[i] = inv[wc]
            block = bytes(block)
            if block not in block_id:
                block_id[block] = len(blocks)
                blocks.append(block)
            row.append(block_id[block])
        charset_rows.append(row)
    assert len(blocks) <= 256

    slots = [0] * (0x10000 >> BLOCK_BITS)
    for k in keys:
        slots[k] = slot_of[k]
    win = winlatin1()
    assert all(wc == b for b, wc in enumerate(win[:0x80]))
    utf8_sources.append(('windows-1252', win))
    out.append('// Encoding: the slot of each block of 128 wide characters (0: no charset')
    out.append('// encodes any of them), one row of block numbers per charset, the blocks.')
    out.append(f'const uint8_t kSbcsEncodeSlot[{len(slots)}] = {{')
    out += rows(slots, 16, '{:d}')
    out.append('};')
    out.append('')
    for (name, cid, codec, rule), row in zip(SBCS, charset_rows):
        out.append(f'static const uint8_t k{name[1:]}Row[{len(row)}] = {{{", ".join(str(v) for v in row)}}};')
    out.append('')
    out.append('const uint8_t* const kSbcsEncodeRows[kSbcsCount] = {')
    for name, cid, codec, rule in SBCS:
        out.append(f'    k{name[1:]}Row,  // {cid}')
    out.append('};')
    out.append('')
    out.append(f'const uint8_t kSbcsEncodeBlocks[{len(blocks)}][{BLOCK}] = {{')
    for block in blocks:
        out.append('  {')
        out += ['  ' + line for line in rows(list(block), 16, '0x{:02X}')]
        out.append('  },')
    out.append('};')
    out.append('')
    out.append('// Direct conversion to UTF-8: for each byte 0x80..0xFF the UTF-8 bytes of')
    out.append('// its wide character (padded to three), then their number. One row per')
    out.append('// charset above, then windows-1252. Bytes below 0x80 are ASCII in all.')
    out.append('extern const uint8_t kSbcsUtf8[kSbcsCount + 1][128][4];')
    out.append('const uint8_t kSbcsUtf8[kSbcsCount + 1][128][4] = {')
    for name, full in utf8_sources:
        out.append(f'  // {name}')
        out.append('  {')
        forms = [utf8_form(wc) for wc in full[0x80:]]
        for i in range(0, 128, 4):
            out.append('    ' + ' '.join('{' + ', '.join(f'0x{v:02X}' for v in f) + '},'
                                         for f in forms[i:i + 4]))
        out.append('  },')
    out.append('};')
    out.append('')
    out.append('}  // namespace wapstack::i18n')
    out.append('')
    out.append('extern "C" {')
    out.append('')
    out.append('// windows-1252, the five undefined bytes read as a question mark.')
    out.append('// Exported: declared with its visibility in wapstack/i18n.h.')
    out.append('const uint16_t winlatin1ToWcsTable[256] = {')
    out += rows(winlatin1(), 8, '0x{:04X}')
    out.append('};')
    out.append('')
    out.append('}  // extern "C"')
    return '\n'.join(out) + '\n'


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--check', action='store_true')
    parser.add_argument('output', nargs='?',
                        default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                             '..', 'src', 'i18n', 'tables', 'sbcs_tables.cpp'))
    args = parser.parse_args()
    text = generate()
    if args.check:
        try:
            with open(args.output, encoding='ascii') as f:
                current = f.read()
        except OSError as e:
            print(f'cannot read {args.output}: {e}', file=sys.stderr)
            return 1
        if current != text:
            print(f'{args.output} is out of date: run scripts/gen_sbcs_tables.py', file=sys.stderr)
            return 1
        return 0
    with open(args.output, 'w', encoding='ascii') as f:
        f.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main())
