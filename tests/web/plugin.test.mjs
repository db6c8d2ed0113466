// The jsPsych plugin package, in Node: both of its forms (the ES module and
// the page's script) carry one plugin that follows jsPsych 8's conventions;
// its units, anaglyph gains and views hold against arithmetic of their own.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {spawnSync} from 'node:child_process';
import {createRequire} from 'node:module';
import {fileURLToPath, pathToFileURL} from 'node:url';
import {test} from 'node:test';
import vm from 'node:vm';

import {exampleDir, sourceDir, temporaryFolder} from './support.mjs';
import {pixelsForArcsec as staircasePixels} from '../../examples/web/staircase.mjs';

const pluginDir = path.resolve(process.env.STEREOPAIR_RDS_PLUGIN ||
                               path.join(sourceDir, 'build', 'web', 'jspsych-plugin-rds'));
const jspsychDir = path.join(exampleDir, 'node_modules', 'jspsych');
const version = fs.readFileSync(path.join(sourceDir, 'VERSION'), 'utf8').trim();

// The page's script as a page runs it: after jsPsych's own script, in one global scope.
function loadBrowserScript() {
  const context = vm.createContext({});
  context.window = context;
  vm.runInContext(fs.readFileSync(path.join(jspsychDir, 'dist', 'index.browser.js'), 'utf8'), context);
  vm.runInContext(fs.readFileSync(path.join(pluginDir, 'index.browser.js'), 'utf8'), context);
  return {plugin: vm.runInContext('jsPsychStereopairRds', context), ParameterType: vm.runInContext('jsPsychModule.ParameterType', context)};
}

// The ES module with `jspsych` resolved to the example's copy.
async function loadModule() {
  const folder = fs.mkdtempSync(path.join(pluginDir, '..', '.plugin-test-'));
  try {
    fs.mkdirSync(path.join(folder, 'node_modules'));
    fs.symlinkSync(jspsychDir, path.join(folder, 'node_modules', 'jspsych'));
    fs.copyFileSync(path.join(pluginDir, 'index.js'), path.join(folder, 'index.mjs'));
    globalThis.window ??= globalThis;
    return await import(pathToFileURL(path.join(folder, 'index.mjs')));
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
}

const {plugin: Plugin, ParameterType} = loadBrowserScript();

// Values from the script's own realm, as this one's.
const plain = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
// The script's errors are its realm's RangeError.
const rangeError = (error) => error.name === 'RangeError';

test('the package: its files, name and version; the module and the script hold one plugin', async () => {
  const json = JSON.parse(fs.readFileSync(path.join(pluginDir, 'package.json'), 'utf8'));
  assert.equal(json.name, '@stereopair/jspsych-plugin-rds');
  assert.equal(json.version, version);
  for (const file of [json.main, json.types, json.unpkg, ...json.files]) {
    assert.ok(fs.existsSync(path.join(pluginDir, file)), `${file} is in the package`);
  }
  const module = await loadModule();
  assert.equal(module.default, module.StereopairRdsPlugin);
  const fromModule = module.default.info;
  // The two forms' info, but for the ParameterType objects' identity.
  assert.deepEqual(JSON.parse(JSON.stringify(fromModule)), JSON.parse(JSON.stringify(Plugin.info)));
  assert.equal(typeof module.default.prototype.trial, 'function');
  const declarations = fs.readFileSync(path.join(pluginDir, 'index.d.ts'), 'utf8');
  for (const name of [...Object.keys(Plugin.info.parameters), ...Object.keys(Plugin.info.data)]) {
    assert.match(declarations, new RegExp(`readonly ${name}: `), `${name} is declared`);
  }
});

test('a program using the plugin type-checks against its declarations and jsPsych\'s, its wrong uses do not', () => {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const tsc = createRequire(import.meta.url).resolve('typescript/bin/tsc');
  const folder = temporaryFolder();
  try {
    fs.mkdirSync(path.join(folder, 'node_modules', '@stereopair'), {recursive: true});
    fs.symlinkSync(pluginDir, path.join(folder, 'node_modules', '@stereopair', 'jspsych-plugin-rds'), 'dir');
    fs.copyFileSync(path.join(here, 'plugin_use.ts'), path.join(folder, 'use.ts'));
    // jsPsych's declarations wherever they are imported from (the plugin's
    // lie in the build), so that every type is checked, none taken as any.
    fs.writeFileSync(path.join(folder, 'tsconfig.json'), JSON.stringify({
      compilerOptions: {
        noEmit: true, strict: true, module: 'es2022', moduleResolution: 'bundler', target: 'es2022', lib: ['es2022', 'dom'],
        paths: {jspsych: [path.join(jspsychDir, 'dist', 'index.d.ts')]},
      },
      files: ['use.ts'],
    }));
    const run = spawnSync(process.execPath, [tsc, '-p', '.'], {cwd: folder, encoding: 'utf8'});
    assert.equal(run.status, 0, run.stdout + run.stderr);
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
});

test("jsPsych 8's conventions: name, version, typed parameters with defaults, typed data", () => {
  const {info} = Plugin;
  assert.equal(info.name, 'stereopair-rds');
  assert.equal(info.version, version);
  const types = new Set(Object.values(ParameterType));
  const wanted = {
    stereopair: null, rds: {}, disparity_arcsec: null, px_per_mm: null, viewing_distance_mm: null,
    view: 'side-by-side', separation_mm: null, anaglyph_gains: [1, 1], interleave_first: 'left', frames: 1,
    frame_rate: null, choices: 'ALL_KEYS', correct_choice: null, trial_duration: null, response_ends_trial: true,
    prompt: null,
  };
  assert.deepEqual(Object.keys(info.parameters), Object.keys(wanted));
  for (const [name, parameter] of Object.entries(info.parameters)) {
    assert.ok(types.has(parameter.type), `${name}: a ParameterType`);
    assert.deepEqual(plain(parameter.default), wanted[name], `${name}'s default`);
  }
  assert.deepEqual(plain(info.parameters.view.options), ['side-by-side', 'anaglyph', 'row-interleaved', 'left-eye', 'right-eye']);
  assert.deepEqual(plain(info.parameters.interleave_first.options), ['left', 'right']);
  for (const name of ['response', 'rt', 'correct', 'rds', 'batch_tokens', 'disparity_px', 'disparity_arcsec',
                      'device_pixel_ratio', 'px_per_mm', 'viewing_distance_mm', 'frame_times', 'missed_frames']) {
    assert.ok(types.has(info.data[name]?.type), `data ${name}: a ParameterType`);
  }
});

test('units: arcsec to device pixels and back, as the staircase computes them', () => {
  // [arcsec, distance mm, pixels per mm]
  const cases = [[60, 570, 1 / 0.28], [-30, 570, 1 / 0.28], [20, 600, 4], [3600, 400, 3.78], [0, 500, 2]];
  for (const [arcsec, distance, pxPerMm] of cases) {
    const pixels = Plugin.pixelsForArcsec(arcsec, distance, pxPerMm);
    assert.ok(Math.abs(pixels - staircasePixels(arcsec, distance, 1 / pxPerMm)) < 1e-12, `${arcsec}″: ${pixels} px`);
    assert.ok(Math.abs(Plugin.arcsecForPixels(pixels, distance, pxPerMm) - arcsec) < 1e-9, `${arcsec}″ and back`);
  }
  // At 57 cm and 0.28 mm pixels, one pixel is about 101 arcsec (docs/staircase.md).
  assert.ok(Math.abs(Plugin.arcsecForPixels(1, 570, 1 / 0.28) - 101.3) < 0.1);
  for (const [distance, pxPerMm] of [[0, 3], [-1, 3], [570, 0], [570, NaN], [Infinity, 3], ['570', 3]]) {
    assert.throws(() => Plugin.pixelsForArcsec(10, distance, pxPerMm), rangeError, `${distance} mm, ${pxPerMm} px/mm`);
    assert.throws(() => Plugin.arcsecForPixels(10, distance, pxPerMm), rangeError, `${distance} mm, ${pxPerMm} px/mm`);
  }
});

// sRGB's curve and its inverse, written out here for the check.
const linear = (v) => (v / 255 <= 0.04045 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4);
const encoded = (l) => 255 * (l <= 0.0031308 ? 12.92 * l : 1.055 * l ** (1 / 2.4) - 0.055);

test("anaglyph gains scale each value's luminance in linear light; the balanced pair equalises white", () => {
  for (const gain of [1, 0.5, 0.27, 0.1, 0]) {
    const table = Plugin.gainTable(gain);
    for (let v = 0; v < 256; v++) {
      // The 8-bit value nearest the encoded level of the asked luminance.
      const level = encoded(gain * linear(v));
      assert.ok(Math.abs(level - table[v]) <= 0.5 + 1e-9, `gain ${gain}, value ${v}: ${table[v]}, not ${level}`);
    }
  }
  assert.deepEqual([...Plugin.gainTable(1)], [...Array(256).keys()]);
  for (const gain of [-0.1, 1.1, NaN, '1']) assert.throws(() => Plugin.gainTable(gain), rangeError, `gain ${gain}`);

  const [red, cyan] = Plugin.balancedAnaglyphGains();
  // White through each filter: red's luminance against green's and blue's.
  assert.ok(Math.abs(0.2126 * red - (0.7152 + 0.0722) * cyan) < 1e-12, `${red}, ${cyan}`);
  const redTable = Plugin.gainTable(red);
  const cyanTable = Plugin.gainTable(cyan);
  const shown = [0.2126 * linear(redTable[255]), (0.7152 + 0.0722) * linear(cyanTable[255])];
  assert.ok(Math.abs(shown[0] / shown[1] - 1) < 0.01, `white: ${shown}`);
  // Without gains, the cyan eye gets 3.7 times the red eye's luminance.
  assert.ok(Math.abs((0.7152 + 0.0722) / 0.2126 - 3.70) < 0.01);
});

// Two 4 × 4 images whose every byte tells which image, pixel and channel it is.
function fixture(size, eye) {
  const image = new Uint8ClampedArray(size * size * 4);
  for (let i = 0; i < image.length; i++) image[i] = i % 4 === 3 ? 255 : (eye * 100 + (i >> 2) * 3 + (i % 4)) % 256;
  return image;
}

test('views: each device pixel of the canvas comes from the right image, row, column and channel', () => {
  const size = 4;
  const left = fixture(size, 0);
  const right = fixture(size, 1);
  const at = (image, x, y) => [...image.subarray(4 * (y * size + x), 4 * (y * size + x) + 4)];
  const gains = [1, 0.5];
  const half = Plugin.gainTable(0.5);
  // [view, options, width, the pixel expected at (x, y)]
  const cases = [
    ['left-eye', {}, 4, (x, y) => at(left, x, y)],
    ['right-eye', {}, 4, (x, y) => at(right, x, y)],
    ['row-interleaved', {first: 'left'}, 4, (x, y) => at(y % 2 === 0 ? left : right, x, y)],
    ['row-interleaved', {first: 'right'}, 4, (x, y) => at(y % 2 === 0 ? right : left, x, y)],
    ['side-by-side', {separationPx: 4}, 8, (x, y) => (x < 4 ? at(left, x, y) : at(right, x - 4, y))],
    ['side-by-side', {separationPx: 7}, 11,
     (x, y) => (x < 4 ? at(left, x, y) : x < 7 ? [0, 0, 0, 255] : at(right, x - 7, y))],
    ['anaglyph', {gains}, 4, (x, y) => {
      const [r] = at(left, x, y);
      const [, g, b] = at(right, x, y);
      return [r, half[g], half[b], 255];
    }],
  ];
  for (const [view, options, width, expected] of cases) {
    // Into an array of the caller's, that held the frame before: the same bytes.
    const reused = new Uint8ClampedArray(width * size * 4);
    Plugin.composeView(view, right, left, size, options, reused);
    assert.equal(Plugin.composeView(view, left, right, size, options, reused), reused);
    const out = Plugin.composeView(view, left, right, size, options);
    assert.deepEqual([...reused], [...out], `${view}: into the caller's array`);
    assert.throws(() => Plugin.composeView(view, left, right, size, options, new Uint8ClampedArray(4)), rangeError);
    assert.equal(out.length, width * size * 4, `${view}: ${width} × ${size}`);
    for (let y = 0; y < size; y++) {
      for (let x = 0; x < width; x++) {
        assert.deepEqual([...out.subarray(4 * (y * width + x), 4 * (y * width + x) + 4)], expected(x, y),
                         `${view} ${JSON.stringify(options)} at (${x}, ${y})`);
      }
    }
  }
});
