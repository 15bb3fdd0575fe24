#!/usr/bin/env python3
"""wap charset: conversions by name, by iconv's options and by MIBenum, -c,
the list with the converter each name selects, the warning for names that
select a neighbour's converter, and the exit statuses."""
import subprocess
import sys
import tempfile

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
        print(f'FAIL {what}: got {got!r}, want {want!r}')


text = 'Grüße, 中文 €'
# (what, arguments, input, exit status, output, a word the message must hold or None for no message)
cases = [
    ('utf-8 to utf-16le', ['--from', 'UTF-8', '--to', 'utf-16le'], text.encode(), 0, text.encode('utf-16-le'), None),
    ('iconv spellings', ['-f', 'utf-8', '-t', 'GBK'], '中文'.encode(), 0, '中文'.encode('gbk'), None),
    ('--from= forms', ['--from=Latin-9', '--to=utf8'], b'caf\xe9 \xa4', 0, 'café €'.encode(), None),
    ('MIBenum names', ['-f', '106', '-t', '1013'], 'é€'.encode(), 0, 'é€'.encode('utf-16-be'), None),
    ('MIBenum 4 is ISO-8859-1', ['-f', '4', '-t', 'utf-8'], b'\xe9', 0, 'é'.encode(), None),
    ('unmappable becomes ?', ['--from', 'utf-8', '--to', 'ISO-8859-2'], 'a€b'.encode(), 0, b'a?b', None),
    ('-c omits the unmappable', ['-c', '-f', 'utf-8', '-t', 'ISO-8859-2'], 'a€b?'.encode(), 0, b'ab?', None),
    ('-c omits what did not decode', ['-c', '-f', 'utf-8', '-t', 'utf-16be'], b'a\x80b', 0, 'ab'.encode('utf-16-be'),
     None),
    ('truncated input', ['--from', 'utf-8', '--to', 'utf-8'], b'A\xe4\xb8', 1, b'A', 'ends inside a character'),
    ('-c drops the cut character', ['-c', '-f', 'utf-8', '-t', 'utf-8'], b'A\xe4\xb8', 0, b'A', None),
    ('windows-1252 warns', ['-f', 'windows-1252', '-t', 'utf-8'], b'\xe9', 0, 'é'.encode(), 'ISO-8859-1 converter'),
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
    expect('list %s' % args, (code, len(rows), rows[0]), (0, 125, ['iso-ir-100', '28591', 'ISO-8859-1']))
    expect('list the neighbour of windows-1252', by_name['windows-1252'][1:], ['28591', 'ISO-8859-1 (not windows-1252)'])
    expect('list GB2312', by_name['GB2312'][1:], ['936', 'GBK (not GB2312)'])
    expect('list csGB2312', by_name['csGB2312'][1:], ['20936', 'GB2312'])
    expect('list macDevanagari', by_name['macDevanagari'][1:], ['57002', '(no converter)'])

print('%d passed, %d failed' % (count - failures, failures))
sys.exit(1 if failures else 0)
