// The research random-dot painter in the browser package: drawRds against
// the batch tool (BMP images and PFM maps, byte for byte), its options by
// number, BigInt and text, refusals, the maps and their keeping.

import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import {batchTool, loadModule, temporaryFolder} from './support.mjs';

const sp = await loadModule();
const MAPS = ['luminanceLeft', 'luminanceRight', 'disparityLeft', 'disparityRight'];

const CASES = {
  'defaults': [],
  'sub-pixel disparity': ['rds-seed=7', 'rds-disparity=2.625', 'rds-background-disparity=-0.5'],
  'lattice': ['rds-dots=lattice', 'rds-dot-size=3', 'rds-disparity=6', 'rds-density=0.4'],
  'round dots': ['rds-dot-shape=round', 'rds-dot-size=3.5', 'rds-polarity=white', 'rds-background=0.25'],
  'anticorrelated': ['rds-correlation=-1', 'rds-seed=3', 'rds-disparity=-5'],
  'disc, off centre': ['rds-target=disc', 'rds-target-size=80.5', 'rds-target-x=-20.25', 'rds-target-y=12',
                       'rds-disparity=-3'],
  'nonius and border': ['rds-fixation=nonius', 'rds-border=10', 'rds-target-size=100'],
  'power gamma': ['rds-gamma=2.2', 'rds-background=0.3', 'rds-contrast=0.5', 'rds-polarity=black'],
  'seed above 2^53': ['rds-seed=18446744073709551615', 'rds-frame=3', 'rds-lifetime=2', 'image-size=200'],
};

// The batch tool's BMPs and PFM payloads (rows from the bottom, inf where NaN).
function batchRds(tokens) {
  const folder = temporaryFolder();
  try {
    const names = {left: 'L.bmp', right: 'R.bmp'};
    for (const map of MAPS) names[map] = `${map}.pfm`;
    const saves = Object.entries(names).map(([what, name]) =>
      `save-${what.replace(/[A-Z]/g, (c) => '-' + c.toLowerCase())}=${name}`);
    const run = spawnSync(batchTool, [...tokens, 'draw-rds', ...saves], {cwd: folder});
    assert.equal(run.status, 0, run.stderr.toString());
    const out = {};
    for (const [what, name] of Object.entries(names)) out[what] = new Uint8Array(fs.readFileSync(path.join(folder, name)));
    return out;
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
}

// A map as the batch tool's PFM writes it: rows from the bottom, NaN as inf.
function asPfmPayload(values, side) {
  const out = new Float32Array(values.length);
  for (let y = 0; y < side; y++)
    for (let x = 0; x < side; x++) {
      const v = values[y * side + x];
      out[(side - 1 - y) * side + x] = Number.isNaN(v) ? Infinity : v;
    }
  return new Uint8Array(out.buffer);
}

function pfmPayload(bytes) {
  let lines = 0, at = 0;
  while (lines < 3) if (bytes[at++] === 10) lines++;
  return bytes.subarray(at);
}

// Decimal text as a number, as a trial loop holds it; other text as it is.
const asNumber = (text) => (/^-?[0-9]+(\.[0-9]+)?$/.test(text) && Number.isSafeInteger(Math.trunc(Number(text)))
  ? Number(text) : /^[0-9]+$/.test(text) ? BigInt(text) : text);

for (const [name, tokens] of Object.entries(CASES)) {
  for (const by of ['number', 'text']) {
    test(`drawRds paints the batch tool's bytes: ${name}, by ${by}`, () => {
      const reference = batchRds(tokens);
      const session = new sp.Session();
      for (const token of tokens) {
        const [key, value] = token.split('=');
        session.setOption(key, by === 'number' ? asNumber(value) : value);
      }
      session.drawRds();
      assert.ok(Buffer.from(session.bmpLeft()).equals(reference.left), 'left BMP');
      assert.ok(Buffer.from(session.bmpRight()).equals(reference.right), 'right BMP');
      for (const map of MAPS) {
        const values = session[map];
        assert.ok(values instanceof Float32Array && values.length === session.width * session.width, map);
        assert.ok(Buffer.from(asPfmPayload(values, session.width)).equals(pfmPayload(reference[map])), map);
      }
      session.delete();
    });
  }
}

// name, value given, the value read back.
const VALUES = [
  ['rds-seed', 18446744073709551615n, '18446744073709551615'],
  ['rds-seed', '9007199254740993', '9007199254740993'],
  ['rds-seed', 12, '12'],
  ['rds-frame', 5, 5],
  ['rds-lifetime', 7n, 7],
  ['rds-density', 0.25, 0.25],
  ['rds-density', '0.250', 0.25],
  ['rds-disparity', -2.5, -2.5],
  ['rds-dots', 'lattice', 'lattice'],
  ['rds-target-size', 'auto', 'auto'],
  ['rds-target-size', 40.5, 40.5],
  ['rds-gamma', 2.2, 2.2],
  ['rds-gamma', 'linear', 'linear'],
];

test('rds options by number, BigInt and text read back in their types', () => {
  const session = new sp.Session();
  for (const [name, value, back] of VALUES) {
    session.setOption(name, value);
    assert.equal(session.option(name), back, `${name} = ${String(value)}`);
    assert.equal(session.options[name], back, `${name} in options`);
  }
  session.delete();
});

// name, value, error, the start of its message.
const REFUSED = [
  ['rds-density', 2, RangeError, "rds-density is a number over 0 up to 1, not '2'"],
  ['rds-density', '0', RangeError, 'rds-density is a number over 0 up to 1'],
  ['rds-seed', -1, RangeError, 'rds-seed '],
  ['rds-seed', 18446744073709551616n, RangeError, 'rds-seed '],
  ['rds-seed', 2 ** 64, RangeError, 'rds-seed '],
  ['rds-frame', 1.5, RangeError, 'rds-frame '],
  ['rds-dots', 'hex', RangeError, 'rds-dots '],
  ['rds-dots', 1, RangeError, 'rds-dots '],
  ['rds-gamma', 5, RangeError, 'rds-gamma '],
  ['rds-disparity', NaN, RangeError, 'rds-disparity '],
  ['rds-density', true, TypeError, "rds-density's value must be a number, a BigInt or a string, not a boolean"],
  ['rds-seed', null, TypeError, "rds-seed's value must be a number, a BigInt or a string"],
];

test('rds values out of range are refused with the reason and change nothing', () => {
  const session = new sp.Session();
  const before = session.options;
  for (const [name, value, error, words] of REFUSED) {
    assert.throws(() => session.setOption(name, value), (e) => e instanceof error && e.message.startsWith(words),
                  `${name} = ${String(value)}`);
  }
  assert.deepEqual(session.options, before);
  session.delete();
});

test('a refused drawRds names the option as its field and changes nothing', () => {
  const session = new sp.Session();
  const left = session.left;
  session.setOption('rds-target-size', 4000);
  assert.throws(() => session.drawRds(), (e) =>
    e instanceof sp.ActionError && e.kind === 'out-of-range' && e.field === 'rds-target-size' &&
    e.message.startsWith('rds-target-size'));
  assert.deepEqual(session.left, left);
  session.delete();
});

test('the maps are rows from the top, NaN where half-occluded, and a new array on each read', () => {
  const session = new sp.Session();
  session.setOption('rds-target-y', 60);
  session.setOption('rds-target-size', 60);
  session.setOption('rds-disparity', 8);
  session.drawRds();
  const n = session.width, middle = 150;
  const disparity = session.disparityLeft;
  assert.equal(disparity[(middle + 60) * n + middle], 8);
  assert.equal(disparity[(middle - 60) * n + middle], 0);
  assert.ok(disparity.subarray((middle + 60) * n, (middle + 61) * n).some(Number.isNaN));
  disparity[0] = 99;
  assert.equal(session.disparityLeft[0], 0);
  session.delete();
});

test('the maps after another painter, or before any drawRds, throw not-painted', () => {
  for (const after of [(s) => {}, (s) => { s.drawRds(); s.drawAll(); },
                       (s) => { s.drawRds(); s.setOption('image-size', 100); }]) {
    const session = new sp.Session();
    after(session);
    for (const map of MAPS)
      assert.throws(() => session[map], (e) => e instanceof sp.ActionError && e.kind === 'not-painted' &&
                    e.message === 'the images were not painted by draw-rds.');
    session.delete();
  }
  assert.ok(sp.errorKinds.includes('not-painted'));
});

test('saveState and loadState keep the options and the maps', () => {
  const session = new sp.Session();
  session.setOption('rds-seed', 18446744073709551614n);
  session.setOption('rds-disparity', 1.5);
  session.drawRds();
  const again = sp.Session.loadState(session.saveState());
  assert.deepEqual(again.options, session.options);
  assert.equal(JSON.parse(JSON.stringify(again.options))['rds-seed'], '18446744073709551614');
  for (const map of MAPS) assert.deepEqual(again[map], session[map], map);
  again.drawJulesz();
  assert.throws(() => again.luminanceLeft, sp.ActionError);
  assert.equal(session.luminanceLeft.length, 300 * 300);
  // A session that never used the painter saves the bytes it saved before.
  const plain = new sp.Session();
  assert.ok(!Buffer.from(plain.saveState()).includes(Buffer.from('rds-')));
  for (const s of [session, again, plain]) s.delete();
});

test('pixelsForArcmin with {whole: false} gives the unrounded number', () => {
  const exact = sp.pixelsForArcmin(1, 600, 0.25, {whole: false});
  assert.ok(Math.abs(exact - 2 * 600 * Math.tan(Math.PI / 180 / 120) / 0.25) < 1e-12);
  assert.equal(sp.pixelsForArcmin(1, 600, 0.25), Math.round(exact));
  assert.equal(sp.pixelsForArcmin(0.3, 600, 0.25), 0);
  assert.ok(sp.pixelsForArcmin(0.3, 600, 0.25, {whole: false}) > 0);
  assert.throws(() => sp.pixelsForArcmin(1, 600, 0.25, {whole: 0}), TypeError);
});
