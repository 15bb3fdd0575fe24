#!/usr/bin/env python3
"""wap charset: the main conversion path and the exit statuses."""
import subprocess
import sys
import tempfile

WAP = sys.argv[1]
failures = 0


def run(args, data=b''):
    p = subprocess.run([WAP, 'charset'] + args, input=data, capture_output=True)
    return p.returncode, p.stdout, p.stderr.decode()


def expect(what, got, want):
    global failures
    if got != want:
        failures += 1
        print(f'FAIL {what}: got {got!r}, want {want!r}')


text = 'Grüße, 中文 €'
expect('utf-8 to utf-16le', run(['--from', 'UTF-8', '--to', 'utf-16le'], text.encode())[:2],
       (0, text.encode('utf-16-le')))
expect('latin-9 to utf-8', run(['--from=Latin-9', '--to=utf8'], b'caf\xe9 \xa4')[:2], (0, 'café €'.encode()))
with tempfile.NamedTemporaryFile() as f:
    f.write('Ωμέγα'.encode('iso8859_7'))
    f.flush()
    expect('file, greek to utf-8', run(['--from', 'greek', '--to', 'utf-8', f.name])[:2], (0, 'Ωμέγα'.encode()))
expect('unmappable becomes ?', run(['--from', 'utf-8', '--to', 'ISO-8859-2'], '€'.encode())[:2], (0, b'?'))
code, out, err = run(['--from', 'utf-8', '--to', 'utf-8'], b'A\xe4\xb8')
expect('truncated input', (code, out, 'ends inside a character' in err), (1, b'A', True))

for args, why in [(['--from', 'nope', '--to', 'utf-8'], 'unknown charset'),
                  (['--from', 'utf-8', '--to', 'macDevanagari'], 'no converter'),
                  (['--from', 'utf-8', '--to', 'utf-8', '/nonexistent/input'], 'cannot read'),
                  (['--from', 'utf-8'], 'give --from'),
                  (['--bogus'], 'unknown option')]:
    code, out, err = run(args)
    expect(' '.join(args), (code, err.startswith('wap: ') and why in err), (2, True))

code, out, err = run(['--list'])
lines = out.decode().splitlines()
expect('list', (code, len(lines), lines[0].split()), (0, 125, ['iso-ir-100', '28591']))
expect('list marks 57002', 'no converter' in lines[-1], True)

sys.exit(1 if failures else 0)
