// Which .err files are tarvex definition files: .err is a common extension,
// so one is taken for a definition file when a registry is near it or its
// first line is one a definition file begins with.
'use strict';

const fs = require('fs');
const path = require('path');

const REGISTRY = 'tarvex_t';
// The settings file a build writes at a project's root.
const SETTINGS = '.tarvex-lint';
// How far up from the file a registry still counts as near.
const LEVELS = 4;

// What only a definition file begins with (a comment or a directive could
// begin other files too).
const FIRST_LINE = /^\s*\.facility[ \t]/;

function isFile(p) {
  try {
    return fs.statSync(p).isFile();
  } catch {
    return false;
  }
}

// Whether the folder holds a registry, itself or in a folder just below it
// (registry/tarvex_t, as the examples keep it), or the settings file.
function holdsRegistry(dir) {
  if (isFile(path.join(dir, REGISTRY)) || isFile(path.join(dir, SETTINGS)))
    return true;
  let entries;
  try {
    entries = fs.readdirSync(dir, { withFileTypes: true });
  } catch {
    return false;
  }
  return entries.some(
    (e) => e.isDirectory() && isFile(path.join(dir, e.name, REGISTRY)));
}

// The folder of `file` and those above it, up to `root` (a workspace
// folder) where it is one of them, LEVELS at most.
function registryNear(file, root) {
  let dir = path.dirname(path.resolve(file));
  const top = root ? path.resolve(root) : null;
  for (let level = 0; level < LEVELS; ++level) {
    if (holdsRegistry(dir)) return true;
    const up = path.dirname(dir);
    if (dir === top || up === dir) break;
    dir = up;
  }
  return false;
}

function isDefinitionFile(file, firstLine, root) {
  if (path.extname(file) !== '.err') return false;
  return FIRST_LINE.test(firstLine) || registryNear(file, root);
}

module.exports = { isDefinitionFile, registryNear };
