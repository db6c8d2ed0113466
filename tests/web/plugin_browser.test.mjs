// The jsPsych plugin in Debian's Chromium at device scale factors 1, 1.25
// and 2: the screenshot's device pixels hold exactly the pair the batch tool
// paints from the trial's recorded data, in every view, with the rows of the
// interleaved view on their parity; the data record the units shown, and rt
// and the frames are timed from the first frame.

import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';

import {batch, bmpPixels, decodePng, exampleDir, firstDifference, launchBrowser, loadModule, serveExample,
        sourceDir} from './support.mjs';

const pluginScript = path.join(process.env.STEREOPAIR_RDS_PLUGIN ||
                               path.join(sourceDir, 'build', 'web', 'jspsych-plugin-rds'), 'index.browser.js');

// The research painter in the package: without it there is nothing to show.
async function painterMissing() {
  const sp = await loadModule();
  const session = new sp.Session();
  try {
    if (typeof session.drawRds !== 'function' || !('rds-seed' in session.options)) {
      return 'the browser package has no research painter (drawRds, rds-… options): build it from a tree that has one';
    }
    return false;
  } finally {
    session.delete();
  }
}

// The plugin's own gain tables, checked against the sRGB curve in plugin.test.mjs.
function pluginFunctions() {
  const context = vm.createContext({});
  context.window = context;
  vm.runInContext(fs.readFileSync(path.join(exampleDir, 'node_modules', 'jspsych', 'dist', 'index.browser.js'), 'utf8'), context);
  vm.runInContext(fs.readFileSync(pluginScript, 'utf8'), context);
  return vm.runInContext('jsPsychStereopairRds', context);
}

const skip = await painterMissing().catch((error) => `the browser package does not load: ${error.message}`);
const SIZE = 96;  // at 1.25, a canvas 76.8 CSS pixels wide
const SEED = '18446744073709551557';  // above 2^53: only text or BigInt carries it
const PX_PER_MM = 3.5;
const DISTANCE_MM = 600;

// [what, the trial's parameters besides rds, the expected canvas from the pair]
const views = [
  ['side by side, 30 mm apart', {view: 'side-by-side', separation_mm: 30}],
  ['anaglyph, balanced gains', {view: 'anaglyph', anaglyph_gains: 'balanced'}],
  ['row-interleaved, left first', {view: 'row-interleaved', interleave_first: 'left'}],
  ['row-interleaved, right first', {view: 'row-interleaved', interleave_first: 'right'}],
  ['left eye', {view: 'left-eye'}],
  ['right eye', {view: 'right-eye'}],
];

// The canvas the batch tool's pair makes in `data`'s view, built here pixel by pixel.
function expectedCanvas(data, left, right, Plugin) {
  const size = Number(data.rds['image-size']);
  const pixel = (image, x, y) => image.subarray(4 * (y * size + x), 4 * (y * size + x) + 4);
  const width = data.view === 'side-by-side' ? data.separation_px + size : size;
  const out = new Uint8ClampedArray(width * size * 4);
  const [red, cyan] = data.view === 'anaglyph' ? data.anaglyph_gains.map((gain) => Plugin.gainTable(gain)) : [];
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < width; x++) {
      let value = [0, 0, 0, 255];
      if (data.view === 'side-by-side') {
        if (x < size) value = pixel(left, x, y);
        else if (x >= data.separation_px) value = pixel(right, x - data.separation_px, y);
      } else if (data.view === 'left-eye') {
        value = pixel(left, x, y);
      } else if (data.view === 'right-eye') {
        value = pixel(right, x, y);
      } else if (data.view === 'row-interleaved') {
        // Even device rows of the canvas from the first image named, odd from the other.
        const even = data.interleave_first === 'left' ? left : right;
        value = pixel(y % 2 === 0 ? even : (even === left ? right : left), x, y);
      } else {
        value = [red[pixel(left, x, y)[0]], cyan[pixel(right, x, y)[1]], cyan[pixel(right, x, y)[2]], 255];
      }
      out.set(value, 4 * (y * width + x));
    }
  }
  return {width, height: size, data: out};
}

function crop(image, left, top, width, height) {
  const out = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++) {
    const from = 4 * ((top + y) * image.width + left);
    out.set(image.data.subarray(from, from + 4 * width), 4 * y * width);
  }
  return out;
}

// A page of the example's origin with jsPsych, the package and the plugin loaded.
async function pluginPage(browser, served, scripts = ['stereopair.js', 'jspsych-plugin-rds.js']) {
  const page = await browser.newPage();
  // A served file for the origin (its own favicon missing); then the page of the test.
  await page.goto(served.url + 'staircase.mjs');
  await page.setContent('<!DOCTYPE html><html><head><link rel="icon" href="data:,"></head><body style="margin: 0"></body></html>');
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    // The browser's own look for the first document's icon aside.
    if (message.type() === 'error' && !message.location().url?.endsWith('/favicon.ico')) errors.push(message.text());
  });
  for (const file of ['node_modules/jspsych/css/jspsych.css']) await page.addStyleTag({url: served.url + file});
  for (const file of ['node_modules/jspsych/dist/index.browser.min.js', ...scripts]) {
    await page.addScriptTag({url: served.url + file});
  }
  return {page, errors};
}

// One trial with `parameters` (its rds options over a few of the test's
// own), once its first frame is up; finishTrial gives its data.
async function startTrial(page, {rds = {}, ...parameters}) {
  await page.evaluate((parameters, rds, seed, size) => {
    if (parameters.anaglyph_gains === 'balanced') parameters.anaglyph_gains = jsPsychStereopairRds.balancedAnaglyphGains();
    window.trialData = null;
    const jsPsych = initJsPsych({on_finish: () => {
      window.trialData = jsPsych.data.get().values()[0];
    }});
    window.firstFrame = new Promise((resolve) => {
      jsPsych.run([{
        type: jsPsychStereopairRds,
        ...parameters,
        rds: {'image-size': size, 'rds-seed': BigInt(seed), 'rds-dot-size': 1.5, 'rds-density': 0.3, ...rds},
        on_load: resolve,
      }]);
    });
  }, parameters, rds, SEED, SIZE);
  await page.evaluate(() => window.firstFrame);
  // Until the first frame has been composited.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

async function finishTrial(page, key = 'f') {
  await page.keyboard.press(key);
  await page.waitForFunction(() => window.trialData !== null);
  return page.evaluate(() => window.trialData);
}

let served;
before(async () => {
  served = await serveExample();
});
after(() => served?.server.close());

test('a trial refuses what it cannot show, before it shows anything', async () => {
  const browser = await launchBrowser();
  try {
    // [parameters, the message]
    const cases = [
      [{view: 'top-bottom'}, /^RangeError: the view is one of side-by-side, anaglyph, row-interleaved, left-eye, right-eye, not top-bottom$/],
      [{frames: 0}, /^RangeError: frames must be a whole number from 1, not 0$/],
      [{frames: 2, frame_rate: 0}, /^RangeError: the frame rate must be a positive number, not 0$/],
      [{px_per_mm: -3}, /^RangeError: the pixels per millimetre must be a positive number, not -3$/],
      [{viewing_distance_mm: 0}, /^RangeError: the viewing distance must be a positive number, not 0$/],
      [{disparity_arcsec: 30, viewing_distance_mm: 570}, /^RangeError: disparity_arcsec needs px_per_mm and viewing_distance_mm$/],
      [{disparity_arcsec: 30, px_per_mm: 3.5}, /^RangeError: disparity_arcsec needs px_per_mm and viewing_distance_mm$/],
      [{separation_mm: 60}, /^RangeError: separation_mm needs px_per_mm$/],
      [{separation_mm: -60, px_per_mm: 3.5}, /^RangeError: the separation must be a positive number, not -60$/],
      [{view: 'anaglyph', anaglyph_gains: [1]}, /^RangeError: anaglyph_gains is \[red, cyan\]$/],
      [{view: 'anaglyph', anaglyph_gains: [1, 1.5]}, /^RangeError: a gain is 0 to 1, not 1.5$/],
      [{view: 'row-interleaved', interleave_first: 'top'}, /^RangeError: interleave_first is left or right, not top$/],
    ];
    const {page, errors} = await pluginPage(browser, served);
    for (const [parameters, message] of cases) {
      const outcome = await page.evaluate(async (parameters) => {
        const jsPsych = initJsPsych();
        try {
          await jsPsych.run([{type: jsPsychStereopairRds, ...parameters}]);
          return 'the trial ran';
        } catch (error) {
          return `${error.name}: ${error.message}`;
        } finally {
          jsPsych.getDisplayElement().dataset.canvases = document.querySelectorAll('canvas').length;
        }
      }, parameters);
      assert.match(outcome, message, JSON.stringify(parameters));
      assert.equal(await page.evaluate(() => document.querySelectorAll('canvas').length), 0, JSON.stringify(parameters));
    }
    assert.deepEqual(errors, []);
    await page.close();

    // A page without the stereopair package.
    const bare = await pluginPage(browser, served, ['jspsych-plugin-rds.js']);
    const outcome = await bare.page.evaluate(async () => {
      try {
        await initJsPsych().run([{type: jsPsychStereopairRds}]);
        return 'the trial ran';
      } catch (error) {
        return error.message;
      }
    });
    assert.match(outcome, /^stereopair-rds needs the stereopair package: load stereopair.js before the experiment/);
    await bare.page.close();
  } finally {
    await browser.close();
  }
});

describe('the plugin in Chromium', {skip}, () => {
  const Plugin = skip ? null : pluginFunctions();

  for (const scale of [1, 1.25, 2]) {
    describe(`at device scale factor ${scale}`, () => {
      let browser;
      before(async () => {
        browser = await launchBrowser({window: [900, 700], args: [`--force-device-scale-factor=${scale}`]});
      });
      after(async () => browser?.close());

      for (const [what, parameters] of views) {
        test(`${what}: the screenshot's device pixels are the batch tool's pair for the trial's data`, async () => {
          const {page, errors} = await pluginPage(browser, served);
          await startTrial(page, {
            ...parameters, disparity_arcsec: -150, px_per_mm: PX_PER_MM, viewing_distance_mm: DISTANCE_MM,
            choices: ['f', 'j'], correct_choice: 'f',
          });
          const box = await page.evaluate(() => {
            const canvas = document.querySelector('#jspsych-stereopair-rds-canvas');
            const rect = canvas.getBoundingClientRect();
            return {x: rect.left * devicePixelRatio, y: rect.top * devicePixelRatio, ratio: devicePixelRatio,
                    width: canvas.width, height: canvas.height, canvases: document.querySelectorAll('canvas').length};
          });
          assert.equal(box.ratio, scale);
          assert.equal(box.canvases, 1, 'one canvas on the page');
          const shot = decodePng(await page.screenshot({type: 'png'}));
          const data = await finishTrial(page, 'f');
          assert.deepEqual(errors, []);
          await page.close();

          assert.equal(data.device_pixel_ratio, scale);
          assert.equal(data.rds['rds-seed'], SEED);
          // Layout keeps 1/64 CSS pixel; the box is then snapped to the device pixel recorded.
          assert.ok(Math.abs(box.x - data.canvas_device_x) < 0.05 && Math.abs(box.y - data.canvas_device_y) < 0.05,
                    `the canvas at (${box.x}, ${box.y}) device pixels, recorded (${data.canvas_device_x}, ${data.canvas_device_y})`);
          if (data.view === 'row-interleaved') assert.equal(data.canvas_device_y % 2, 0, 'on an even device row');
          // The disparity shown, from the display: 150 arcsec near, to the painter's 1/1024 px.
          const devicePx = PX_PER_MM * scale;
          const asked = -2 * DISTANCE_MM * Math.tan(150 / 3600 * Math.PI / 360) * devicePx;
          assert.ok(Math.abs(data.disparity_px - asked) <= 0.5 / 1024, `${data.disparity_px} px for ${asked}`);
          // The option keeps nine decimals; the painter takes it to the same 1/1024 px.
          assert.equal(Math.round(Number(data.rds['rds-disparity']) * 1024) / 1024, data.disparity_px);
          assert.ok(Math.abs(data.disparity_arcsec + 150) < 0.01 * devicePx / 1024 * 1000, `${data.disparity_arcsec} arcsec`);
          assert.deepEqual([data.px_per_mm, data.viewing_distance_mm, data.device_px_per_mm], [PX_PER_MM, DISTANCE_MM, devicePx]);
          assert.equal(data.response, 'f');
          assert.equal(data.correct, true);
          if (data.view === 'side-by-side') assert.equal(data.separation_px, Math.round(30 * devicePx));

          const tokens = data.batch_tokens.split(' ');
          assert.equal(tokens.at(-1), 'draw-rds');
          for (const [name, value] of Object.entries(data.rds)) assert.ok(tokens.includes(`${name}=${value}`), name);
          const reference = batch(tokens);
          assert.equal(reference.status, 0, reference.errors.join('\n'));
          const expected = expectedCanvas(data, bmpPixels(reference.left), bmpPixels(reference.right), Plugin);
          assert.deepEqual([box.width, box.height], [expected.width, expected.height]);
          const shown = crop(shot, data.canvas_device_x, data.canvas_device_y, expected.width, expected.height);
          const difference = firstDifference(shown, expected.data, expected.width);
          assert.equal(difference, null, `${what} at ${scale}: ${difference}`);
          if (data.view === 'row-interleaved') {
            // The parity alone, against each eye's own image.
            const [left, right] = [bmpPixels(reference.left), bmpPixels(reference.right)];
            assert.notEqual(firstDifference(left, right, SIZE), null);
            const row = (image, y) => image.subarray(4 * y * SIZE, 4 * (y + 1) * SIZE);
            for (let y = 0; y < SIZE; y++) {
              const first = data.interleave_first === 'left' ? left : right;
              const eye = y % 2 === 0 ? first : (first === left ? right : left);
              assert.equal(firstDifference(row(shown, y), row(eye, y), SIZE), null, `device row ${y}`);
            }
          }
        });
      }
    });
  }

  test('refusals that need the images: too wide for the separation; a target the painter cannot fit', async () => {
    const browser = await launchBrowser();
    try {
      const {page, errors} = await pluginPage(browser, served);
      // [parameters, the message]
      const cases = [
        [{separation_mm: 30, px_per_mm: 3.5, rds: {'image-size': 140}},
         /^RangeError: the images \(140 device pixels wide\) do not fit 30 mm \(105 device pixels\) apart$/],
        [{view: 'left-eye', rds: {'image-size': 64, 'rds-target-size': 100}}, /^ActionError: rds-target-size/],
      ];
      for (const [parameters, message] of cases) {
        const outcome = await page.evaluate(async (parameters) => {
          try {
            await initJsPsych().run([{type: jsPsychStereopairRds, ...parameters}]);
            return 'the trial ran';
          } catch (error) {
            return `${error.name}: ${error.message}`;
          }
        }, parameters);
        assert.match(outcome, message, JSON.stringify(parameters));
      }
      assert.deepEqual(errors, []);
      await page.close();
    } finally {
      await browser.close();
    }
  });

  test('dynamic noise: the frames count rds-frame up, timed from the first, and rt too', async () => {
    const browser = await launchBrowser({window: [900, 700], args: ['--force-device-scale-factor=1.25']});
    try {
      // [frames, frame_rate]: a new frame every refresh, and every 50 ms.
      for (const [frames, rate] of [[6, null], [5, 20]]) {
        const {page, errors} = await pluginPage(browser, served);
        await startTrial(page, {view: 'left-eye', frames, frame_rate: rate, rds: {'rds-frame': 10, 'rds-lifetime': 1}});
        // After the last frame the canvas is blank.
        await page.waitForFunction(() => {
          const canvas = document.querySelector('#jspsych-stereopair-rds-canvas');
          return canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data.every((v, i) => i % 4 === 3 || v === 0);
        });
        const data = await finishTrial(page, 'j');
        assert.deepEqual(errors, []);
        await page.close();
        const what = `${frames} frames at ${rate}: ${JSON.stringify(data.frame_numbers)} at ${data.frame_times}`;
        assert.equal(data.rds['rds-frame'], 10);
        assert.equal(data.frame_times[0], 0);
        assert.equal(data.frame_numbers[0], 10, what);
        assert.equal(data.frame_times.length, data.frames_shown);
        assert.equal(data.frame_numbers.length, data.frames_shown);
        assert.equal(data.frames_shown + data.missed_frames, frames, what);
        for (let i = 1; i < data.frames_shown; i++) {
          assert.ok(data.frame_times[i] > data.frame_times[i - 1] && data.frame_numbers[i] > data.frame_numbers[i - 1], what);
          // A frame is never shown before its turn.
          if (rate) assert.ok(data.frame_times[i] >= (data.frame_numbers[i] - 10) * 1000 / rate - 0.01, what);
        }
        if (!rate) assert.deepEqual(data.frame_numbers, [10, 11, 12, 13, 14, 15]);
        assert.ok(data.rt > data.frame_times.at(-1), `rt ${data.rt} after the last frame at ${data.frame_times.at(-1)}`);
        assert.equal(data.correct, null, 'no correct_choice: not scored');
      }
    } finally {
      await browser.close();
    }
  });
});
