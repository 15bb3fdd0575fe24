#!/usr/bin/env python3
"""wap charset: conversions by name, by iconv's options and by MIBenum, -c,
the list with the converter each name selects, the warning for names that
select a neighbour's converter, and the exit statuses; beside glibc's iconv
on a table of cases and on long texts whose characters are cut at every
place by the pieces the command reads; the memory it takes for a large input."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tools'))
import pipe_memory  # noqa: E402

WAP = sys.argv[1]
failures = 0
count = 0


def run(args, data=b''):
    p = subprocess.run([WAP, 'charset'] + args, input=data, capture_output=True)
    return p.returncode, p.stdout, p.stderr.decode()


def expect(what, got, want):
    global failures, count
    count += 1
    if got != want:
        failures += 1
        print(f'FAIL {what}: got {got!r:.300}, want {want!r:.300}')


text = 'Grüße, 中文 €'
# (what, arguments, input, exit status, output, a word the message must hold or None for no message)
cases = [
    ('utf-8 to utf-16le', ['--from', 'UTF-8', '--to', 'utf-16le'], text.encode(), 0, text.encode('utf-16-le'), None),
    ('iconv spellings', ['-f', 'utf-8', '-t', 'GBK'], '中文'.encode(), 0, '中文'.encode('gbk'), None),
    ('--from= forms', ['--from=Latin-9', '--to=utf8'], b'caf\xe9 \xa4', 0, 'café €'.encode(), None),
    ('MIBenum names', ['-f', '106', '-t', '1013'], 'é€'.encode(), 0, 'é€'.encode('utf-16-be'), None),
    ('MIBenum 4 is ISO-8859-1', ['-f', '4', '-t', 'utf-8'], b'\xe9', 0, 'é'.encode(), None),
    ('a character the target cannot hold stops it', ['--from', 'utf-8', '--to', 'ISO-8859-2'], 'a€b'.encode(), 1, b'a',
     'U+20AC at offset 1 cannot be written in ISO-8859-2'),
    ('input that does not decode stops it', ['-f', 'utf-8', '-t', 'utf-16le'], b'ab\xc3(', 1, 'ab'.encode('utf-16-le'),
     'illegal input at offset 2: c3 is not UTF-8'),
    ('the offset counts the whole input', ['-f', 'gbk', '-t', 'utf-8'], b'x' * 100000 + b'\x81\x7f', 1, b'x' * 100000,
     'offset 100000'),
    ('-c omits the unmappable', ['-c', '-f', 'utf-8', '-t', 'ISO-8859-2'], 'a€b?'.encode(), 0, b'ab?', None),
    ('-c omits what did not decode', ['-c', '-f', 'utf-8', '-t', 'utf-16be'], b'a\x80b', 0, 'ab'.encode('utf-16-be'),
     None),
    ('truncated input', ['--from', 'utf-8', '--to', 'utf-8'], b'A\xe4\xb8', 1, b'A', 'ends inside a character'),
    ('-c drops the cut character', ['-c', '-f', 'utf-8', '-t', 'utf-8'], b'A\xe4\xb8', 0, b'A', None),
    # windows-1252 is read as ISO-8859-1: 0x80 is U+0080, not the euro sign iconv gives.
    ('windows-1252 warns', ['-f', 'windows-1252', '-t', 'utf-8'], b'\xe9\x80', 0, 'é\x80'.encode(),
     'ISO-8859-1 converter'),
    # ISO-8859-7 in its first edition: 0xA4 is no character (iconv: the euro sign).
    ('ISO-8859-7 0xA4', ['-f', 'ISO-8859-7', '-t', 'utf-8'], b'\xa4', 1, b'', 'illegal input at offset 0'),
    ('UTF-16 reads its byte order mark', ['-f', 'UTF-16', '-t', 'utf-8'], b'\xfe\xff\x00a\x00b', 0, b'ab', None),
    ('UTF-16 writes one', ['-f', 'utf-8', '-t', 'utf16'], b'ab', 0, b'\xff\xfea\x00b\x00', None),
    ('GB2312 warns', ['-f', 'utf-8', '-t', 'GB2312'], '中'.encode(), 0, '中'.encode('gbk'), 'GBK converter'),
    ('csGB2312 does not', ['-f', 'utf-8', '-t', 'csGB2312'], '中'.encode(), 0, '中'.encode('gb2312'), None),
    ('unknown charset', ['--from', 'nope', '--to', 'utf-8'], b'', 2, b'', 'unknown charset'),
    ('no converter', ['--from', 'utf-8', '--to', 'macDevanagari'], b'', 2, b'', 'no converter'),
    ('MIBenum without a converter', ['-f', '17', '-t', 'utf-8'], b'', 2, b'', 'SHIFT-JIS'),
    ('unknown MIBenum', ['-f', '9999', '-t', 'utf-8'], b'', 2, b'', 'unknown MIBenum 9999'),
    ('unreadable file', ['--from', 'utf-8', '--to', 'utf-8', '/nonexistent/input'], b'', 2, b'', 'cannot read'),
    ('a name missing', ['--from', 'utf-8'], b'', 2, b'', '-t/--to'),
    ('unknown option', ['--bogus'], b'', 2, b'', 'unknown option'),
    ('two files', ['-f', 'utf-8', '-t', 'utf-8', 'a', 'b'], b'', 2, b'', 'more than one'),
]
for what, args, data, status, out, word in cases:
    code, got, err = run(args, data)
    message = word is None and err == '' or (word is not None and err.startswith('wap: ') and word in err and
                                             err.count('\n') == 1)
    expect(what, (code, got, message), (status, out, True))
with tempfile.NamedTemporaryFile() as f:
    f.write('Ωμέγα'.encode('iso8859_7'))
    f.flush()
    expect('file, greek to utf-8', run(['--from', 'greek', '--to', 'utf-8', f.name])[:2], (0, 'Ωμέγα'.encode()))

for args in (['--list'], ['-l']):
    code, out, err = run(args)
    rows = [line.split(None, 2) for line in out.decode().splitlines()]
    by_name = {r[0]: r for r in rows}
    expect('list %s' % args, (code, len(rows), rows[0]), (0, 126, ['iso-ir-100', '28591', 'ISO-8859-1']))
    expect('list UTF-16', by_name['UTF-16'][1], '-')
    expect('list the neighbour of windows-1252', by_name['windows-1252'][1:], ['28591', 'ISO-8859-1 (not windows-1252)'])
    expect('list GB2312', by_name['GB2312'][1:], ['936', 'GBK (not GB2312)'])
    expect('list csGB2312', by_name['csGB2312'][1:], ['20936', 'GB2312'])
    expect('list macDevanagari', by_name['macDevanagari'][1:], ['57002', '(no converter)'])

code, out, err = run(['--help'])
expect('--help says what windows-1252 is', 'windows-1252\nis read and written as ISO-8859-1' in out.decode(), True)

ICONV = shutil.which('iconv')


def iconv(args, data):
    p = subprocess.run([ICONV] + args, input=data, capture_output=True)
    return p.returncode, p.stdout


# Beside iconv: the same bytes out and the same exit status. A conversion
# stops at a character that does not convert (what came before is written),
# -c leaves it out.
parity = [
    (['-f', 'utf-8', '-t', 'iso-8859-1'], 'ab€cd'.encode()),
    (['-c', '-f', 'utf-8', '-t', 'iso-8859-1'], 'ab€cd'.encode()),
    (['-f', 'utf-8', '-t', 'iso-8859-1'], b'ab\xffcd'),
    (['-c', '-f', 'utf-8', '-t', 'iso-8859-1'], b'ab\xffcd'),
    (['-f', 'utf-8', '-t', 'utf-16le'], b'ab\xe2\x82'),
    (['-f', 'utf-8', '-t', 'utf-16le'], b'\xc0\x80'),              # overlong
    (['-f', 'utf-8', '-t', 'utf-16le'], b'\xed\xa0\x80'),          # a surrogate
    (['-f', 'utf-8', '-t', 'utf-16le'], b'\xf4\x90\x80\x80'),      # above U+10FFFF
    (['-f', 'utf-8', '-t', 'utf-16le'], '\ufffd'.encode()),       # a real U+FFFD
    (['-f', 'utf-8', '-t', 'iso-8859-1'], '\ufffd'.encode()),
    (['-f', 'utf-8', '-t', 'utf-16'], b'ab'),
    (['-f', 'utf-8', '-t', 'utf-16'], b''),
    (['-f', 'utf-16', '-t', 'utf-8'], b'\xff\xfea\x00'),
    (['-f', 'utf-16', '-t', 'utf-8'], b'\xfe\xff\x00a'),
    (['-f', 'utf-16', '-t', 'utf-8'], b'a\x00'),                    # no mark: little-endian
    (['-f', 'utf-16', '-t', 'utf-8'], b'\xff\xfe\xff\xfea\x00'),    # a second mark is a character
    (['-f', 'utf-16', '-t', 'utf-8'], b'a'),
    (['-f', 'utf-8', '-t', 'utf-16le'], '😀'.encode()),
    (['-f', 'utf-8', '-t', 'utf-16be'], 'a😀b'.encode()),
    (['-f', 'utf-8', '-t', 'utf-8'], 'a😀b'.encode()),
    (['-f', 'utf-8', '-t', 'gbk'], 'a😀b'.encode()),
    (['-f', 'utf-16le', '-t', 'utf-8'], '😀'.encode('utf-16-le')),
    (['-f', 'utf-16be', '-t', 'utf-8'], 'x😀'.encode('utf-16-be')),
    (['-f', 'utf-16le', '-t', 'utf-8'], b'\x00\xd8a\x00'),         # a lone high surrogate
    (['-f', 'utf-16le', '-t', 'utf-8'], b'a\x00\x00\xdc'),         # a lone low one
    (['-f', 'utf-16le', '-t', 'utf-8'], b'a\x00\x00\xd8'),         # cut after the high one
    (['-f', 'gbk', '-t', 'utf-8'], '中文'.encode('gbk') + b'\xb0'),  # a lead byte at the end
    (['-f', 'gbk', '-t', 'utf-8'], b'\x81\x7f'),
    (['-f', 'utf-8', '-t', 'gbk'], 'café 中文'.encode()),
    (['-f', 'utf-8', '-t', 'big5'], '中文'.encode()),
    (['-f', 'big5', '-t', 'utf-8'], '中文'.encode('big5') + b'\xa4'),
    (['-f', 'utf-8', '-t', 'csGB2312'], '中文€'.encode()),
    (['-f', 'iso-8859-5', '-t', 'utf-8'], 'Привет'.encode('iso8859_5')),
    (['-f', 'utf-8', '-t', 'iso-8859-5'], 'Привет, мир €'.encode()),
    (['-c', '-f', 'utf-8', '-t', 'iso-8859-5'], 'Привет, мир €'.encode()),
]
if ICONV:
    for args, data in parity:
        # iconv's name for GB2312 is its own; ours selects GBK.
        theirs = iconv([a.replace('csGB2312', 'GB2312') for a in args], data)
        expect('as iconv: %s %r' % (' '.join(args), data[:16]), run(args, data)[:2], theirs)

# Long texts in pieces: each pattern has a length in bytes (units for UTF-16)
# that is odd, and the input holds that many pieces of 64 KiB and more, so
# the pieces cut its characters at every place. From a file the command reads
# whole pieces; from a pipe what the pipe has.
patterns = [('utf-8', 'aé中😀b', ['utf-16le', 'utf-16be', 'utf-16']), ('utf-16le', 'aé中😀bc', ['utf-8']),
            ('utf-16be', 'aé中😀bc', ['utf-8']), ('utf-16', 'aé中😀bc', ['utf-8']),
            ('gbk', '中文a', ['utf-8']), ('big5', '中文a', ['utf-8']), ('csGB2312', '中文a', ['utf-8']),
            ('utf-8', '中文a', ['gbk', 'big5', 'csGB2312']), ('iso-8859-5', 'Привет!', ['utf-8'])]
codecs = {'utf-16le': 'utf-16-le', 'utf-16be': 'utf-16-be', 'utf-16': 'utf-16-le', 'csGB2312': 'gb2312',
          'iso-8859-5': 'iso8859_5'}
with tempfile.TemporaryDirectory() as tmp:
    for source, text, targets in patterns if ICONV else []:
        unit = text.encode(codecs.get(source, source))
        size = len(unit) // (2 if source.startswith('utf-16') else 1)
        data = unit * ((size + 2) * 65536 // len(unit))
        if source == 'utf-16':
            data = b'\xff\xfe' + data
        path = os.path.join(tmp, 'in')
        with open(path, 'wb') as f:
            f.write(data)
        for target in targets:
            args = ['-f', source, '-t', target]
            want = iconv([a.replace('csGB2312', 'GB2312') for a in args], data)
            expect('pieces of a file: %s' % ' '.join(args), run(args + [path])[:2], want)
            expect('pieces of a pipe: %s' % ' '.join(args), run(args, data)[:2], want)


# Memory: 256 MB through a pipe, read back as it comes. The command holds a
# piece at a time; the peak resident size of the process stays far below
# the input (the whole text held once would be 256 MB and more).
def peak_memory(args, block, total):
    return pipe_memory.peak_memory([WAP, 'charset'] + args, block, total)


block = ('Grüße, 中文 € ' * 4000).encode()
code, written, peak = peak_memory(['-f', 'utf-8', '-t', 'utf-16le'], block, 256 << 20)
expect('256 MB converted', (code, written), (0, len(block.decode().encode('utf-16-le')) * ((256 << 20) // len(block))))
count += 1
if peak > 64 << 20:
    failures += 1
    print('FAIL 256 MB took a peak of %d MB' % (peak >> 20))
print('256 MB through a pipe: peak resident size %.1f MB' % (peak / (1 << 20)))

print('%d passed, %d failed' % (count - failures, failures))
sys.exit(1 if failures else 0)
