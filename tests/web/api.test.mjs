// The browser package in Node, against the batch tool: the same steps give
// the same BMP bytes and pixels, the same errors, the same saves; refusals
// leave the session as it was.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import {batch, bmpPixels, firstDifference, loadModule, packageDir, packageJson, sourceDir, temporaryFolder} from './support.mjs';

const sp = await loadModule();

function assertPixels(actual, expected, what, width) {
  const difference = firstDifference(actual, expected, width);
  assert.equal(difference, null, `${what}: ${difference}`);
}

// The session's pair is the batch tool's, as files and as pixels.
function assertPair(session, reference, what) {
  assert.ok(Buffer.from(session.bmpLeft()).equals(reference.left), `${what}: left BMP bytes`);
  assert.ok(Buffer.from(session.bmpRight()).equals(reference.right), `${what}: right BMP bytes`);
  assertPixels(session.left, bmpPixels(reference.left), `${what}: left pixels`, session.width);
  assertPixels(session.right, bmpPixels(reference.right), `${what}: right pixels`, session.width);
}

// A token done through the methods instead of run().
function applyByMethod(session, token) {
  const presses = {
    'draw-julesz': () => session.drawJulesz(),
    'draw-sparse': () => session.drawSparse(),
    'draw-occluder': () => session.drawOccluder(),
    'draw-all': () => session.drawAll(),
  };
  if (presses[token]) return presses[token]();
  const equals = token.indexOf('=');
  const key = token.slice(0, equals);
  const value = token.slice(equals + 1);
  switch (key) {
    case 'type': return session.selectType(Number(value));
    case 'occluder': return session.selectOccluder(Number(value));
    case 'state': session.randomState = Number(value); return;
    case 'save-left': return session.saveLeft(value);
    case 'save-right': return session.saveRight(value);
    default:
      if (sp.optionTable.some((o) => o.name === key)) return session.setOption(key, value);
      // A whole number goes in as a Number, as a trial loop writes it.
      return session.setField(key, /^-?[1-9][0-9]*$/.test(value) ? Number(value) : value);
  }
}

function snapshot(session) {
  return {
    randomState: session.randomState,
    stimulusType: session.stimulusType,
    occluderShape: session.occluderShape,
    options: session.options,
    fields: sp.fields.map((f) => session.field(f.number)),
    left: session.left,
    right: session.right,
    saved: [...session.saved.keys()],
  };
}

test('the package: its name and its main file', () => {
  const pkg = packageJson();
  assert.equal(pkg.name, 'stereopair');
  assert.ok(fs.existsSync(path.join(packageDir, pkg.main)));
  assert.ok(fs.existsSync(path.join(packageDir, pkg.types)));
});

test('the field table and the error kinds come from the core', () => {
  assert.equal(sp.fields.length, 14);
  const s = new sp.Session();
  sp.fields.forEach((f, i) => {
    assert.equal(f.number, i + 1);
    assert.equal(s.field(f.name), f.defaultText);
    assert.equal(s.field(`Edit${f.number}`), f.defaultText);
  });
  assert.deepEqual([...sp.errorKinds],
                   ['not-a-number', 'division-by-zero', 'cannot-create', 'write-error', 'out-of-range',
                    'not-painted']);
  assert.deepEqual(sp.optionTable.map((o) => [o.name, o.defaultValue]),
                   [['square', 'marked'], ['disparity-split', 'halves'], ['image-size', 300], ['checks', 'window']]);
  const options = s.options;
  assert.deepEqual(Object.keys(options).filter((name) => name.startsWith('rds-')).length, 20);
  assert.deepEqual(Object.fromEntries(Object.entries(options).filter(([name]) => !name.startsWith('rds-'))),
                   {'square': 'marked', 'disparity-split': 'halves', 'image-size': 300, 'checks': 'window'});
  for (const o of sp.optionTable) assert.equal(s.option(o.name), o.defaultValue);
  s.delete();
});

const sequences = [
  [],
  ['type=0', 'draw-sparse'],
  ['type=1', 'disparity=-6', 'draw-all'],
  ['type=2', 'draw-occluder'],
  ['occluder=1', 'occluder-gray=128', 'draw-occluder'],
  ['occluder=0', 'type=0', 'type=0', 'occluder=1'],
  ['dot-size=1', 'state=4294967295', 'draw-julesz'],
  ['Edit13=$A', 'Edit14=  3', 'draw-all', 'state=0', 'draw-sparse'],
  ['dot-size=-5', 'occluder-top=0x40', 'occluder-bottom=10', 'draw-all', 'draw-occluder'],
  ['save-left=a.bmp', 'draw-julesz', 'save-left=a.bmp', 'save-right=b.bmp'],
  ['save-right=右 %s.bmp', 'type=0', 'save-left=%s.bmp', 'save-left=右 %s.bmp'],
  ['square=plain', 'disparity-split=exact', 'disparity=3', 'draw-all', 'save-left=plain.bmp'],
  ['type=0', 'disparity-split=exact', 'disparity=-5', 'draw-sparse', 'square=marked', 'disparity-split=halves',
   'draw-julesz'],
  ['image-size=64', 'dot-size=3', 'disparity=7', 'disparity-split=exact', 'draw-all', 'save-right=64.bmp'],
  ['draw-all', 'image-size=17', 'save-left=white.bmp', 'type=2', 'draw-occluder'],
  ['checks=strict', 'image-size=600', 'draw-all', 'image-size=300'],
];

test('sequences give the batch tool\'s pair and saves, through run() and through the methods', () => {
  for (const tokens of sequences) {
    const reference = batch(tokens);
    assert.equal(reference.status, 0, reference.errors.join('\n'));
    for (const [how, apply] of [['run', (s) => s.run(tokens)],
                                ['methods', (s) => tokens.forEach((t) => applyByMethod(s, t))]]) {
      const what = `${JSON.stringify(tokens)} by ${how}`;
      const session = new sp.Session();
      apply(session);
      assertPair(session, reference, what);
      assert.deepEqual([...session.saved.keys()].sort(), [...reference.files.keys()].sort(), what);
      for (const [name, bytes] of reference.files) {
        assert.ok(Buffer.from(session.saved.get(name)).equals(bytes), `${what}: saved ${name}`);
      }
      session.delete();
    }
  }
});

test('a saved state makes a session that goes on as the batch tool does; other bytes are refused', () => {
  const before = ['image-size=48', 'square=plain', 'disparity-split=exact', 'type=0', 'disparity=5', 'state=77',
                  'draw-sparse', 'draw-occluder'];
  const after = ['draw-all', 'occluder=1', 'draw-occluder'];
  const reference = batch([...before, ...after]);
  const original = new sp.Session();
  original.run([...before, 'middle=caf\u00e9']);
  const bytes = original.saveState();
  assert.ok(bytes instanceof Uint8Array);
  class Trial extends sp.Session {}
  for (const [what, loaded] of [['bytes', sp.Session.loadState(bytes)],
                                ['a buffer', sp.Session.loadState(bytes.slice().buffer)],
                                ['a subclass', Trial.loadState(bytes)]]) {
    assert.ok(loaded instanceof sp.Session, what);
    assert.equal(loaded.field('middle'), 'caf\u00e9', what);
    assert.deepEqual(loaded.options, original.options, what);
    assert.deepEqual(loaded.saveState(), bytes, what);
    loaded.run(['middle=0', ...after]);
    assertPair(loaded, reference, what);
    loaded.delete();
  }
  const trial = Trial.loadState(bytes);
  assert.ok(trial instanceof Trial, 'a subclass\'s loadState makes one of its own');
  trial.delete();
  original.delete();

  const refused = [
    [bytes.slice(0, -1), RangeError, 'the bytes are not a saved session state: it ends early'],
    [new Uint8Array([...bytes, 0]), RangeError, 'the bytes are not a saved session state: more bytes follow its end'],
    [new TextEncoder().encode('not a state at all'), RangeError,
     'the bytes are not a saved session state: it does not start as one'],
    [[...bytes], TypeError, 'a saved state must be a Uint8Array or an ArrayBuffer, not an array'],
    ['bytes', TypeError, 'a saved state must be a Uint8Array or an ArrayBuffer, not a string'],
  ];
  for (const [value, type, message] of refused) {
    assert.throws(() => sp.Session.loadState(value), {name: type.name, message}, message);
  }
});

test('a state saved by the packages loads and goes on as the batch tool does', () => {
  // tests/bindings_common/stored/README says how it was made.
  const stored = new Uint8Array(fs.readFileSync(path.join(sourceDir, 'tests', 'bindings_common', 'stored',
                                                          'trial.state')));
  const s = sp.Session.loadState(stored);
  assert.deepEqual([s.field('middle'), s.width], ['5', 16]);
  s.drawAll();
  assertPair(s, batch(['image-size=16', 'square=plain', 'type=0', 'occluder=1', 'disparity=-3', 'dot-size=1',
                       'state=4242', 'draw-sparse', 'draw-occluder', 'middle=5', 'draw-all']), 'the stored state');
  s.delete();
});

test('saves stay in memory: the latest under each name, nothing written', () => {
  const folder = temporaryFolder();
  const before = process.cwd();
  process.chdir(folder);
  try {
    const s = new sp.Session();
    s.run(['save-left=one.bmp', 'save-right=two.bmp', 'draw-sparse', 'save-left=one.bmp']);
    s.saveRight('three.bmp');
    assert.deepEqual([...s.saved.keys()], ['two.bmp', 'one.bmp', 'three.bmp']);
    assert.ok(Buffer.from(s.saved.get('one.bmp')).equals(Buffer.from(s.bmpLeft())));
    assert.ok(Buffer.from(s.saved.get('three.bmp')).equals(Buffer.from(s.bmpRight())));
    assert.equal(s.saved.get('two.bmp').length, 360054);
    assert.equal(s.saved, s.saved, 'the same map on every read');
    s.saved.clear();
    s.saveLeft('four.bmp');
    assert.deepEqual([...s.saved.keys()], ['four.bmp']);
    assert.deepEqual(fs.readdirSync(folder), []);
    s.delete();
  } finally {
    process.chdir(before);
    fs.rmSync(folder, {recursive: true, force: true});
  }
});

// Options set through setOption or tokens; a new size gives new white images
// and keeps fields, selections and the random state.
test('options: read back as set, and a new size makes N x N white images', () => {
  const s = new sp.Session();
  s.run(['type=0', 'disparity=-3', 'draw-sparse', 'state=99']);
  for (const [name, value, read] of [['square', 'plain', 'plain'], ['disparity-split', 'exact', 'exact'],
                                     ['checks', 'strict', 'strict'], ['image-size', 64, 64],
                                     ['image-size', '48', 48], ['square', 'marked', 'marked']]) {
    s.setOption(name, value);
    assert.equal(s.option(name), read, `${name} = ${value}`);
    assert.equal(s.options[name], read, `${name} = ${value}`);
  }
  // The rds-... options follow; tests/web/rds.test.mjs reads them.
  assert.deepEqual(Object.fromEntries(Object.entries(s.options).filter(([name]) => !name.startsWith('rds-'))),
                   {'square': 'marked', 'disparity-split': 'exact', 'image-size': 48, 'checks': 'strict'});
  assert.equal(s.width, 48);
  assert.equal(s.height, 48);
  for (const image of [s.left, s.right]) {
    assert.equal(image.length, 48 * 48 * 4);
    assert.ok(image.every((v) => v === 255), 'white');
  }
  assert.deepEqual([s.field('disparity'), s.stimulusType, s.randomState], ['-3', 0, 99]);
  s.options['image-size'] = 16;
  assert.equal(s.width, 48, 'the object read is a copy');
  s.delete();
});

// An integer Number is a field's text written in decimal.
test('numbers as field values are their decimal text', () => {
  const s = new sp.Session();
  for (const [value, text] of [[3, '3'], [-7, '-7'], [0, '0'], [-0, '0'], [4.0, '4'],
                               [2 ** 31 - 1, '2147483647'], [-(2 ** 31), '-2147483648']]) {
    s.setField('disparity', value);
    assert.equal(s.field('disparity'), text, String(value));
  }
  s.delete();
});

// Display units: hand-worked with pixels = 2 * distance * tan(arcmin / 120 degrees) / pitch.
test('pixelsForArcmin and arcminForPixels', () => {
  for (const [arcmin, distance, pitch, pixels] of [[10, 600, 0.25, 7], [-10, 600, 0.25, -7], [0, 600, 0.25, 0],
                                                   [60, 1000, 0.5, 35], [1, 570, 0.2715, 1]]) {
    assert.equal(sp.pixelsForArcmin(arcmin, distance, pitch), pixels, `${arcmin} arcmin`);
  }
  // 7 pixels of 0.25 mm at 600 mm: 120 * atan(0.875 / 600) degrees in arcmin, 5.0134 (a twentieth over 10 shown as 7).
  assert.ok(Math.abs(sp.arcminForPixels(7, 600, 0.25) - 10.0267) < 1e-3, String(sp.arcminForPixels(7, 600, 0.25)));
  assert.equal(sp.arcminForPixels(0, 600, 0.25), 0);
  assert.equal(sp.arcminForPixels(-7, 600, 0.25), -sp.arcminForPixels(7, 600, 0.25));
  const bad = [0, -1, NaN, Infinity, -Infinity];
  for (const [name, call] of [['pixelsForArcmin', sp.pixelsForArcmin], ['arcminForPixels', sp.arcminForPixels]]) {
    for (const value of bad) {
      assert.throws(() => call(4, value, 0.25), RangeError, `${name} distance ${value}`);
      assert.throws(() => call(4, 600, value), RangeError, `${name} pitch ${value}`);
    }
    for (const value of ['600', null, undefined, 600n]) {
      assert.throws(() => call(4, value, 0.25), TypeError, `${name} distance ${String(value)}`);
    }
  }
  assert.throws(() => sp.arcminForPixels(1.5, 600, 0.25), RangeError);
  assert.throws(() => sp.pixelsForArcmin(NaN, 600, 0.25), RangeError);
});

// Setting a selection neither paints nor draws; a draw then paints the type set.
test('stimulusType and occluderShape set the selection without painting', () => {
  const s = new sp.Session();
  s.run(['state=5', 'draw-all']);
  const before = snapshot(s);
  s.stimulusType = 2;
  s.occluderShape = 1;
  assert.deepEqual(snapshot(s), {...before, stimulusType: 2, occluderShape: 1});
  s.drawAll();
  assertPair(s, batch(['state=5', 'draw-all', 'type=2', 'occluder=1', 'state=' + before.randomState, 'draw-all']),
             'drawn after the selections were set');
  s.delete();
});

test('images are fresh copies on every read', () => {
  const s = new sp.Session();
  const left = s.left;
  assert.ok(left instanceof Uint8ClampedArray);
  assert.equal(left.length, 300 * 300 * 4);
  assert.notEqual(s.left, left);
  left.fill(7);
  s.bmpLeft().fill(7);
  assert.notEqual(s.left[0], 7);
  assert.ok(s.bmpLeft() instanceof Uint8Array);
  assert.equal(s.bmpLeft().length, 360054);
  s.delete();
});

test('copyLeftTo and copyRightTo fill the caller\'s array with what left and right give', () => {
  const s = new sp.Session();
  s.run(['image-size=64', 'disparity=-5', 'draw-all']);
  for (const [copy, read] of [[(t) => s.copyLeftTo(t), () => s.left], [(t) => s.copyRightTo(t), () => s.right]]) {
    for (const target of [new Uint8ClampedArray(64 * 64 * 4).fill(7), new Uint8Array(64 * 64 * 4)]) {
      assert.equal(copy(target), target);
      assert.deepEqual(new Uint8ClampedArray(target), read());
    }
    const kept = new Uint8ClampedArray(64 * 64 * 4).fill(7);
    for (const wrong of [new Uint8ClampedArray(300 * 300 * 4), new Uint8ClampedArray(64 * 64 * 4 + 1)]) {
      assert.throws(() => copy(wrong), {name: 'RangeError'});
    }
    for (const wrong of [[...kept], new Float32Array(64 * 64 * 4), kept.buffer, null]) {
      assert.throws(() => copy(wrong), {name: 'TypeError'});
    }
    assert.ok(kept.every((v) => v === 7));
  }
  s.delete();
});

test('leftView and rightView are the images themselves: each new pair shows, until image-size moves them', () => {
  const s = new sp.Session();
  s.run(['image-size=64', 'disparity=-5', 'draw-all']);
  for (const [view, read] of [[() => s.leftView(), () => s.left], [() => s.rightView(), () => s.right]]) {
    const seen = view();
    assert.ok(seen instanceof Uint8ClampedArray);
    assert.deepEqual(seen, read());
    const before = new Uint8ClampedArray(seen);
    s.run(['dot-size=1', 'draw-julesz']);
    assert.notDeepEqual(read(), before, 'the next pair differs');
    assert.deepEqual(seen, read(), 'the view taken before shows the next pair');
    s.run(['dot-size=2']);
  }
  // A new size puts the images elsewhere: the old view no longer shows them, a new one does.
  const old = s.leftView();
  s.setOption('image-size', 80);
  s.drawJulesz();
  const now = s.leftView();
  assert.equal(now.length, 80 * 80 * 4);
  assert.deepEqual(now, s.left);
  assert.notEqual(old.length, now.length);
  s.delete();
});

test('a view over the module\'s memory is empty once that memory grows', async () => {
  const module = await loadModule();  // one of its own, so that the growth is sure
  const s = new module.Session();
  const early = s.leftView();
  assert.equal(early.length, 300 * 300 * 4);
  const big = new module.Session();
  big.setOption('image-size', 4096);
  assert.equal(early.length, 0);
  assert.deepEqual(s.leftView(), s.left);
  big.delete();
  s.delete();
});

// An action that fails: the batch tool's message, kind and field; the
// tokens after it do not run; what was painted and saved before it stays,
// and the session goes on.
const failures = [
  {tokens: ['dot-size=0', 'draw-julesz'], kind: 'division-by-zero', field: null},
  {tokens: ['disparity=abc', 'draw-all'], kind: 'not-a-number', field: 'disparity'},
  {tokens: ['type=0', 'dot-size=四%s', 'draw-sparse'], kind: 'not-a-number', field: 'dot-size'},
  {tokens: ['carrier-frequency=8.0', 'draw-julesz'], kind: 'not-a-number', field: 'carrier-frequency'},
  {tokens: ['occluder-top=', 'draw-occluder'], kind: 'not-a-number', field: 'occluder-top'},
  {tokens: ['disparity=z', 'type=0'], kind: 'not-a-number', field: 'disparity'},
  {tokens: ['draw-sparse', 'save-left=before.bmp', 'occluder-bottom=1 0', 'draw-occluder'],
   kind: 'not-a-number', field: 'occluder-bottom'},
];

test('failing actions throw ActionError with the batch tool\'s message; what was done before stays', () => {
  for (const {tokens, kind, field} of failures) {
    const reference = batch(tokens);
    assert.equal(reference.status, 1);
    assert.equal(reference.errors.length, 1);
    for (const how of ['run', 'methods']) {
      const what = `${JSON.stringify(tokens)} by ${how}`;
      const s = new sp.Session();
      const failing = () => how === 'run' ? s.run([...tokens, 'draw-sparse', 'save-right=after.bmp'])
                                          : tokens.forEach((t) => applyByMethod(s, t));
      let error;
      assert.throws(failing, (e) => (error = e) instanceof sp.ActionError, what);
      assert.ok(error instanceof Error);
      assert.equal(error.name, 'ActionError');
      assert.equal(error.message, reference.errors[0], what);
      assert.equal(error.kind, kind, what);
      assert.equal(error.field, field, what);
      assert.equal(String(error), `ActionError: ${error.message}`);
      assertPair(s, reference, what);
      assert.deepEqual([...s.saved.keys()], [...reference.files.keys()], what);

      s.run(['dot-size=2', 'disparity=4', 'occluder-top=120', 'occluder-bottom=180', 'carrier-frequency=8', 'draw-all']);
      assertPair(s, batch([...tokens, 'dot-size=2', 'disparity=4', 'occluder-top=120', 'occluder-bottom=180',
                           'carrier-frequency=8', 'draw-all']), `${what}, then a draw`);
      s.delete();
    }
  }
});

// Where files are written, an empty name cannot be created; in memory too.
test('an empty file name is the creation error', () => {
  const s = new sp.Session();
  for (const save of [() => s.saveLeft(''), () => s.saveRight('')]) {
    assert.throws(save, {name: 'ActionError', kind: 'cannot-create', field: null, message: 'ファイル  を作成できません.'});
  }
  assert.equal(s.saved.size, 0);
  s.delete();
});

test('texts cross exactly, and come back in messages exactly', () => {
  const texts = ['四', '%s %d', 'a\0b', ' 12 ', 'é\u0301', '😀', '\udcff\udc80x', '\u00a0', 'x'.repeat(5000)];
  const s = new sp.Session();
  for (const text of texts) {
    s.setField('middle', text);
    assert.equal(s.field('middle'), text);
    assert.equal(s.field(12), text);
    s.run([`Edit12=${text}`]);
    assert.equal(s.field('Edit12'), text);
    assert.throws(() => s.drawJulesz(), {name: 'ActionError', message: `'${text}' は数値ではありません.`,
                                         kind: 'not-a-number', field: 'middle'});
    if (!text.includes('\0')) {
      s.saveLeft(text);
      assert.ok(s.saved.has(text));
    }
  }
  // Texts UTF-8 has no form for are refused, not changed.
  for (const bad of ['\ud800', 'a\udfffb', '\udc7f', '\udd00', '😀'[1] + '😀'[0]]) {
    assert.throws(() => s.setField('middle', bad), RangeError);
    assert.throws(() => s.run([`middle=${bad}`]), RangeError);
    assert.throws(() => s.saveLeft(bad), RangeError);
  }
  assert.equal(s.field('middle'), texts.at(-1));
  s.delete();
});

const everyTableName = (message) => sp.fields.every((f) => message.includes(f.name));

// Refusals: a value that should be a text and is not a string (or a token
// list that is not a list) is a TypeError; any other value a member does not
// take is a RangeError. Either way nothing changes.
const refusals = [
  ['run("draw-all")', (s) => s.run('draw-all'), TypeError, /^run takes a list of tokens, not a string/],
  ['run()', (s) => s.run(), TypeError, /not undefined/],
  ['run(7)', (s) => s.run(7), TypeError, /not a number/],
  ['run([1])', (s) => s.run(['draw-all', 1]), TypeError, 'token 2 must be a string, not a number'],
  ['run: unknown token', (s) => s.run(['draw-all', 'draw']), RangeError,
   /^cannot use the token "draw" \(token 2\); the tokens are NAME=TEXT, type=N, .*, draw-all, .*, state=N, OPTION=VALUE$/],
  ['run: item out of range', (s) => s.run(['save-left=x.bmp', 'type=3']), RangeError, /"type=3"/],
  ['run: field Edit15', (s) => s.run(['draw-all', 'Edit15=1']), RangeError, /"Edit15=1"/],
  ['run: field Edit01', (s) => s.run(['draw-all', 'Edit01=1']), RangeError, /"Edit01=1"/],
  ['run: state too large', (s) => s.run(['draw-all', 'state=4294967296']), RangeError, /"state=4294967296"/],
  ['run: empty file name', (s) => s.run(['draw-all', 'save-left=']), RangeError, /"save-left="/],
  ['run: NUL in a file name', (s) => s.run(['save-right=a\0b']), RangeError, /NUL/],
  ['field("nope")', (s) => s.field('nope'), RangeError,
   (m) => m.startsWith('there is no field named "nope"; the names are ') && everyTableName(m)],
  ['field("Disparity")', (s) => s.field('Disparity'), RangeError, /^there is no field named "Disparity"/],
  ['field(0)', (s) => s.field(0), RangeError, 'there is no field 0; the fields are numbered 1 to 14'],
  ['field(15)', (s) => s.field(15), RangeError, 'there is no field 15; the fields are numbered 1 to 14'],
  ['field(1.5)', (s) => s.field(1.5), RangeError, /^there is no field 1.5;/],
  ['field(NaN)', (s) => s.field(NaN), RangeError, /^there is no field NaN;/],
  ['field(2**53)', (s) => s.field(2 ** 53), RangeError, /^there is no field 9007199254740992;/],
  ['field(true)', (s) => s.field(true), RangeError, /^there is no field true;/],
  ['field()', (s) => s.field(), RangeError, /^there is no field undefined;/],
  ...[3.5, NaN, Infinity, -Infinity, 2 ** 31, -(2 ** 31) - 1].map((value) =>
    [`setField(13, ${value})`, (s) => s.setField(13, value), RangeError,
     `a number as a field's text must be a whole number from -2147483648 to 2147483647, not ${value}`]),
  ...[[true, 'a boolean'], [null, 'null'], [4n, 'a bigint'], [undefined, 'undefined'], [[4], 'an array']].map(
    ([value, kind]) => [`setField(13, ${kind})`, (s) => s.setField(13, value), TypeError,
                        `a field's text must be a string or a number, not ${kind}`]),
  ['option("nope")', (s) => s.option('nope'), RangeError, /^there is no option named "nope"; the options are square/],
  ['option(1)', (s) => s.option(1), TypeError, "an option's name must be a string, not a number"],
  ['setOption("square", "cyan")', (s) => s.setOption('square', 'cyan'), RangeError,
   'square is marked or plain, not "cyan"'],
  ['setOption("square", 1)', (s) => s.setOption('square', 1), TypeError, "square's value must be a string, not a number"],
  ...[15, 4097, 64.5, NaN, '015x', ''].map((value) =>
    [`setOption("image-size", ${JSON.stringify(value)})`, (s) => s.setOption('image-size', value), RangeError,
     /^image-size is a whole number 16 … 4096, not /]),
  ['setOption("image-size", true)', (s) => s.setOption('image-size', true), TypeError,
   "image-size's value must be a number or a string, not a boolean"],
  ['run: unknown option value', (s) => s.run(['draw-all', 'square=cyan']), RangeError, /"square=cyan"/],
  ['stimulusType = 3', (s) => { s.stimulusType = 3; }, RangeError, 'item 3 of "type" is not 0 to 2'],
  ['occluderShape = -1', (s) => { s.occluderShape = -1; }, RangeError, 'item -1 of "occluder" is not 0 to 1'],
  ['setField(99, "1")', (s) => s.setField(99, '1'), RangeError, /^there is no field 99;/],
  ['selectType(3)', (s) => s.selectType(3), RangeError, 'item 3 of "type" is not 0 to 2'],
  ['selectType(-1)', (s) => s.selectType(-1), RangeError, 'item -1 of "type" is not 0 to 2'],
  ['selectType(0.5)', (s) => s.selectType(0.5), RangeError, 'item 0.5 of "type" is not 0 to 2'],
  ['selectType("1")', (s) => s.selectType('1'), RangeError, 'item "1" of "type" is not 0 to 2'],
  ['selectOccluder(2)', (s) => s.selectOccluder(2), RangeError, 'item 2 of "occluder" is not 0 to 1'],
  ['selectOccluder(null)', (s) => s.selectOccluder(null), RangeError, 'item null of "occluder" is not 0 to 1'],
  ...[[-1, '-1'], [2 ** 32, '4294967296'], [1.5, '1.5'], [NaN, 'NaN'], [Infinity, 'Infinity'], ['5', '"5"'],
      [5n, '5n'], [null, 'null'], [undefined, 'undefined'], [[1], 'an array']].map(([value, shown]) =>
    [`randomState = ${shown}`, (s) => { s.randomState = value; }, RangeError,
     `the random state must be 0 to 4294967295, not ${shown}`]),
  ['saveLeft(1)', (s) => s.saveLeft(1), TypeError, 'a file name must be a string, not a number'],
  ['saveRight("a\\0")', (s) => s.saveRight('a\0'), RangeError, 'a file name must not hold a NUL character'],
];

test('refusals throw TypeError or RangeError and change nothing', () => {
  const s = new sp.Session();
  s.run(['type=0', 'disparity=-2', 'draw-sparse', 'save-left=kept.bmp']);
  const before = snapshot(s);
  for (const [what, refused, type, message] of refusals) {
    let error;
    assert.throws(() => refused(s), (e) => (error = e) instanceof Error, what);
    assert.equal(error.constructor, type, `${what}: ${error}`);
    if (typeof message === 'string') assert.equal(error.message, message, what);
    else if (message instanceof RegExp) assert.match(error.message, message, what);
    else assert.ok(message(error.message), `${what}: ${error.message}`);
    assert.deepEqual(snapshot(s), before, `${what} changed the session`);
  }
  s.delete();
});

test('values at the edges are taken', () => {
  const s = new sp.Session();
  for (const value of [0, 4294967295, 2 ** 31, 1]) {
    s.randomState = value;
    assert.equal(s.randomState, value);
  }
  s.selectType(0.0);
  assert.equal(s.stimulusType, 0);
  s.selectOccluder(1);
  assert.equal(s.occluderShape, 1);
  s.run(new Set(['Edit14=3']));
  assert.equal(s.field(14), '3');
  s.run([]);
  s.delete();
});

test('sessions are independent, and a deleted one refuses every use', () => {
  const kept = new sp.Session();
  const gone = new sp.Session();
  gone.run(['dot-size=1', 'draw-all', 'save-left=x.bmp']);
  gone.delete();
  assertPair(kept, batch([]), 'the other session');
  const uses = {
    run: (s) => s.run([]), field: (s) => s.field(1), setField: (s) => s.setField(1, '1'),
    selectType: (s) => s.selectType(0), selectOccluder: (s) => s.selectOccluder(0),
    drawJulesz: (s) => s.drawJulesz(), drawSparse: (s) => s.drawSparse(), drawOccluder: (s) => s.drawOccluder(),
    drawAll: (s) => s.drawAll(), saveLeft: (s) => s.saveLeft('a'), saveRight: (s) => s.saveRight('a'),
    drawRds: (s) => s.drawRds(), luminanceLeft: (s) => s.luminanceLeft, luminanceRight: (s) => s.luminanceRight,
    disparityLeft: (s) => s.disparityLeft, disparityRight: (s) => s.disparityRight,
    stimulusType: (s) => s.stimulusType, occluderShape: (s) => s.occluderShape, randomState: (s) => s.randomState,
    'randomState =': (s) => { s.randomState = 1; }, left: (s) => s.left, right: (s) => s.right,
    copyLeftTo: (s) => s.copyLeftTo(new Uint8ClampedArray(360000)),
    copyRightTo: (s) => s.copyRightTo(new Uint8ClampedArray(360000)),
    leftView: (s) => s.leftView(), rightView: (s) => s.rightView(),
    'stimulusType =': (s) => { s.stimulusType = 1; }, 'occluderShape =': (s) => { s.occluderShape = 1; },
    option: (s) => s.option('square'), setOption: (s) => s.setOption('square', 'plain'), options: (s) => s.options,
    width: (s) => s.width, height: (s) => s.height,
    bmpLeft: (s) => s.bmpLeft(), bmpRight: (s) => s.bmpRight(), saved: (s) => s.saved, saveState: (s) => s.saveState(),
    delete: (s) => s.delete(),
  };
  for (const [name, use] of Object.entries(uses)) {
    assert.throws(() => use(gone), {name: 'TypeError', message: 'this session has been deleted'}, name);
  }
  const members = Object.getOwnPropertyNames(sp.Session.prototype).filter((m) => m !== 'constructor');
  assert.deepEqual(members.filter((m) => !(m in uses)), [], 'every member is tried');

  for (const notSession of [{}, undefined, 7, Object.create(sp.Session.prototype)]) {
    assert.throws(() => sp.Session.prototype.field.call(notSession, 1),
                  {name: 'TypeError', message: 'this is not a live session'});
  }

  // Token lists are read before anything is checked: a list whose iteration
  // deletes the session finds it deleted.
  const deletedMidway = new sp.Session();
  function* deleting() {
    yield 'draw-all';
    deletedMidway.delete();
    yield 'draw-sparse';
  }
  assert.throws(() => deletedMidway.run(deleting()), {name: 'TypeError', message: 'this session has been deleted'});
  kept.delete();
});

// Sessions made in a loop without delete() are never collected while it
// runs, so the module's memory fills up. That is a plain Error saying what
// to do, not a number thrown from inside; deleting sessions recovers.
test('a module whose memory is full throws an Error that says to call delete()', async () => {
  const own = await loadModule();
  const sessions = [];
  let error;
  try {
    for (;;) sessions.push(new own.Session());
  } catch (e) {
    error = e;
  }
  assert.ok(error instanceof Error, `thrown: ${typeof error} ${error}`);
  assert.equal(error.constructor, Error);
  assert.match(error.message, /^the stereopair module is out of memory: call delete\(\) on every session/);
  assert.ok(sessions.length > 100, `${sessions.length} sessions`);
  for (const s of sessions) s.delete();
  const again = new own.Session();
  again.run(['draw-all', 'save-left=a.bmp']);
  assert.equal(again.saved.get('a.bmp').length, 360054);
  again.delete();
});

// The browser gives a module only so much memory: here, growth past a cap is
// refused, as the browser refuses it at its limit.
function withMemoryCap(room, body) {
  const grow = WebAssembly.Memory.prototype.grow;
  let cap = null;
  WebAssembly.Memory.prototype.grow = function (pages) {
    if (cap === null) cap = this.buffer.byteLength + room;
    if (this.buffer.byteLength + pages * 65536 > cap) throw new RangeError('WebAssembly.Memory.grow(): past the cap');
    return grow.call(this, pages);
  };
  try {
    return body();
  } finally {
    WebAssembly.Memory.prototype.grow = grow;
  }
}

test('a call out of memory throws the out-of-memory Error and leaves every session as it was', async () => {
  // 4096 x 4096 images are 64 MiB each: room for none, or for one of the two.
  const calls = {
    'setOption': (s) => s.setOption('image-size', 4096),
    'run': (s) => s.run(['image-size=4096']),
  };
  for (const [name, call] of Object.entries(calls)) {
    for (const room of [0, 96 << 20]) {
      const own = await loadModule();
      const session = new own.Session();
      const other = new own.Session();
      session.setField('disparity', '-9');
      session.drawJulesz();
      const before = snapshot(session);
      const what = `${name} with ${room} bytes to grow`;
      assert.throws(() => withMemoryCap(room, () => call(session)),
                    (e) => e.constructor === Error && /^the stereopair module is out of memory/.test(e.message), what);
      assert.deepEqual(snapshot(session), before, what);
      session.drawJulesz();
      other.setField('disparity', '-9');
      other.drawJulesz();
      other.drawJulesz();
      assert.deepEqual(snapshot(session), snapshot(other), `${what}: the session goes on as one that never failed`);
      session.setOption('image-size', 4096);
      assert.equal(session.left.length, 4096 * 4096 * 4, what);
      session.delete();
      other.delete();
    }
  }
  // A save there is no memory for keeps what was saved under that name before it.
  const own = await loadModule();
  const session = new own.Session();
  // Room to grow for the 4096 pair, not for its BMP as well.
  assert.throws(() => withMemoryCap(160 << 20, () => session.run(['save-left=a.bmp', 'image-size=4096',
                                                                   'save-left=a.bmp'])),
                (e) => /^the stereopair module is out of memory/.test(e.message));
  assert.equal(session.saved.get('a.bmp').length, 360054, 'the first save of the run is kept');
  assert.equal(session.option('image-size'), 4096);
  session.delete();
});
