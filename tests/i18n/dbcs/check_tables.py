#!/usr/bin/env python3
"""Re-runs scripts/gen_dbcs_tables.py into a scratch folder and fails when its
output differs from the committed src/i18n/tables/dbcs_*.cpp."""
import os
import subprocess
import sys

source, scratch = sys.argv[1], sys.argv[2]
subprocess.run([sys.executable, os.path.join(source, 'scripts', 'gen_dbcs_tables.py'), scratch],
               check=True, stdout=subprocess.DEVNULL)
committed_dir = os.path.join(source, 'src', 'i18n', 'tables')
failed = False
for name in sorted(os.listdir(scratch)):
    with open(os.path.join(scratch, name), 'rb') as f:
        fresh = f.read()
    try:
        with open(os.path.join(committed_dir, name), 'rb') as f:
            committed = f.read()
    except FileNotFoundError:
        committed = None
    if fresh != committed:
        print('src/i18n/tables/%s differs from the generator output; run scripts/gen_dbcs_tables.py' % name)
        failed = True
sys.exit(1 if failed else 0)
