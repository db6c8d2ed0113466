// The package's TypeScript declarations: written from the module's own
// table, declaring every member a session has, and typing a program that
// uses the package (tsc --strict), wrong uses refused.

import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import test from 'node:test';
import {fileURLToPath} from 'node:url';

import {loadModule, packageDir, packageJson, temporaryFolder} from './support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const sp = await loadModule();
const declarations = fs.readFileSync(path.join(packageDir, packageJson().types), 'utf8');

test('the names and kinds are the module\'s, and every member of a session is declared', () => {
  assert.equal(declarations.match(/type FieldName = ([^;]*);/)[1],
               sp.fields.map((f) => JSON.stringify(f.name)).join(' | '));
  assert.equal(declarations.match(/type FieldNumber = ([^;]*);/)[1], sp.fields.map((f) => f.number).join(' | '));
  assert.equal(declarations.match(/type ErrorKind = ([^;]*);/)[1],
               sp.errorKinds.map((k) => JSON.stringify(k)).join(' | '));
  assert.equal(declarations.match(/type OptionName = ([^;]*);/)[1],
               sp.optionTable.map((o) => JSON.stringify(o.name)).join(' | '));
  for (const option of sp.optionTable) {
    const entry = declarations.match(new RegExp(`\n    ${JSON.stringify(option.name)}: (\\w+);`));
    assert.ok(entry, `${option.name} is not in Options`);
    if (option.values.length === 0) {
      assert.equal(entry[1], 'number');
    } else {
      assert.equal(declarations.match(new RegExp(`type ${entry[1]} = ([^;]*);`))[1],
                   option.values.map((v) => JSON.stringify(v)).join(' | '), option.name);
    }
  }
  const session = declarations.slice(declarations.indexOf('interface Session {'));
  const block = session.slice(0, session.indexOf('\n  }\n'));
  for (const member of Object.getOwnPropertyNames(sp.Session.prototype)) {
    if (member === 'constructor') continue;
    assert.match(block, new RegExp(`\\n    (readonly )?${member}[(:]`), `${member} is not declared`);
  }
});

test('a program using the package type-checks, and its wrong uses do not', () => {
  let tsc;
  try {
    tsc = createRequire(import.meta.url).resolve('typescript/bin/tsc');
  } catch (error) {
    assert.fail(`typescript is missing: run npm ci in ${here} (scripts/setup does) (${error.message})`);
  }
  const folder = temporaryFolder();
  try {
    fs.mkdirSync(path.join(folder, 'node_modules'));
    fs.symlinkSync(packageDir, path.join(folder, 'node_modules', 'stereopair'), 'dir');
    fs.copyFileSync(path.join(here, 'declarations_use.ts'), path.join(folder, 'use.ts'));
    const run = spawnSync(process.execPath,
                          [tsc, '--noEmit', '--strict', '--module', 'commonjs', '--moduleResolution', 'node10',
                           '--target', 'es2020', '--lib', 'es2020,dom', 'use.ts'],
                          {cwd: folder, encoding: 'utf8'});
    assert.equal(run.status, 0, run.stdout + run.stderr);
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
});
