// Which .err files the extension opens as definition files, on a small tree
// of folders made for each case.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { isDefinitionFile } = require('../associate');

const LOG = 'make: *** [all] Error 2';
const FACILITY = '.facility FileIO FIO_';

// Each case: the files of the tree, the file asked about and its first
// line, the workspace folder (relative; null: none) and the answer.
const CASES = [
  ['a registry in a folder beside it',
   ['proj/registry/tarvex_t'], 'proj/errors/fileio.err', '; errors', 'proj', true],
  ['a registry in its own folder', ['tarvex_t'], 'fileio.err', LOG, '', true],
  ['the settings a build writes', ['proj/.tarvex-lint'], 'proj/errors/fileio.err',
   LOG, 'proj', true],
  ['no registry, a first line of a log', [], 'build.err', LOG, '', false],
  ['no registry, a first line that only a definition file has', [], 'fileio.err',
   FACILITY, '', true],
  ['indented, as tarvex reads it', [], 'fileio.err', '  ' + FACILITY, '', true],
  ['a word that only begins like it', [], 'fileio.err', '.facilityx A B', '', false],
  ['not .err', ['tarvex_t'], 'notes.txt', FACILITY, '', false],
  ['a registry outside the workspace folder', ['tarvex_t'], 'ws/fileio.err', LOG,
   'ws', false],
  ['the same without a workspace folder', ['tarvex_t'], 'ws/fileio.err', LOG,
   null, true],
  ['a registry three folders up', ['tarvex_t'], 'a/b/c/fileio.err', LOG, null, true],
  ['a registry too far up', ['tarvex_t'], 'a/b/c/d/fileio.err', LOG, null, false],
];

for (const [what, files, file, firstLine, root, want] of CASES) {
  test(what, () => {
    const top = fs.mkdtempSync(path.join(os.tmpdir(), 'tarvex-associate-'));
    try {
      for (const f of [...files, file]) {
        fs.mkdirSync(path.dirname(path.join(top, f)), { recursive: true });
        fs.writeFileSync(path.join(top, f), f === file ? firstLine + '\n' : '');
      }
      const folder = root === null ? null : path.join(top, root);
      assert.strictEqual(
        isDefinitionFile(path.join(top, file), firstLine, folder), want);
    } finally {
      fs.rmSync(top, { recursive: true, force: true });
    }
  });
}
