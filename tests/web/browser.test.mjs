// The example experiment in Debian's Chromium, headless: the canvas of a
// trial holds the batch tool's pair (side by side, or as an anaglyph), and a
// key press ends the trial with the response and what remakes the pair.

import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {batch, bmpPixels, firstDifference, launchBrowser, serveExample} from './support.mjs';

let browser;
let served;

before(async () => {
  served = await serveExample();
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (served) served.server.close();
});

// The example at `query`, once its first trial is on screen; page errors are collected.
async function openTrial(query) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  await page.goto(served.url + query);
  await page.waitForSelector('#jspsych-canvas-stimulus', {timeout: 30000});
  return {page, errors};
}

// The canvas as RGBA bytes, with its size.
async function canvasPixels(page) {
  const {width, height, base64} = await page.evaluate(() => {
    const canvas = document.querySelector('#jspsych-canvas-stimulus');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let binary = '';
    for (let i = 0; i < data.length; i += 8192) binary += String.fromCharCode(...data.subarray(i, i + 8192));
    return {width: canvas.width, height: canvas.height, base64: btoa(binary)};
  });
  return {width, height, data: new Uint8ClampedArray(Buffer.from(base64, 'base64'))};
}

function crop(canvas, left, top, width, height) {
  const out = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++) {
    const from = 4 * ((top + y) * canvas.width + left);
    out.set(canvas.data.subarray(from, from + 4 * width), 4 * y * width);
  }
  return out;
}

function assertPixels(actual, expected, what) {
  const difference = firstDifference(actual, expected);
  assert.equal(difference, null, `${what}: ${difference}`);
}

test('side by side: the trial shows the C++ pair, and a key press is recorded with what remakes it', async () => {
  const {page, errors} = await openTrial('?view=side-by-side&repetitions=1');
  const shown = await page.evaluate(() => window.example.current());
  assert.equal(shown.view, 'side-by-side');
  assert.equal(shown.fields.disparity, String(shown.disparity));
  assert.equal(shown.tokens.at(-2), `state=${shown.random_state}`);
  assert.deepEqual(shown.options, {'square': 'plain', 'disparity-split': 'exact', 'image-size': 300, 'checks': 'window'});

  const reference = batch(shown.tokens);
  assert.equal(reference.status, 0, reference.errors.join('\n'));
  const canvas = await canvasPixels(page);
  assert.equal(canvas.height, 300);
  const gap = canvas.width - 600;
  assert.ok(gap >= 0, `canvas ${canvas.width} wide`);
  assertPixels(crop(canvas, 0, 0, 300, 300), bmpPixels(reference.left), 'left image');
  assertPixels(crop(canvas, 300 + gap, 0, 300, 300), bmpPixels(reference.right), 'right image');

  await page.keyboard.press('x');  // not a response: the trial stays
  await page.keyboard.press('f');
  await page.waitForFunction(() => window.example.jsPsych.data.get().count() === 1);
  const [data] = await page.evaluate(() => window.example.jsPsych.data.get().values());
  assert.equal(data.response, 'f');
  assert.equal(data.answer, 'front');
  assert.equal(typeof data.rt, 'number');
  assert.deepEqual(data.tokens, shown.tokens);
  assert.deepEqual(data.fields, shown.fields);
  assert.deepEqual(data.options, shown.options);
  assert.equal(data.random_state, shown.random_state);
  assert.equal(data.disparity, shown.disparity);

  // The next trial has a pair of its own.
  await page.waitForFunction((state) => window.example.current().random_state !== state, {}, shown.random_state);
  const next = await page.evaluate(() => window.example.current());
  assert.notDeepEqual(next.tokens, shown.tokens);
  assert.deepEqual(errors, []);
  await page.close();
});

test('anaglyph: the left image in red, the right image in green and blue', async () => {
  const {page, errors} = await openTrial('?view=anaglyph');
  const shown = await page.evaluate(() => window.example.current());
  const reference = batch(shown.tokens);
  const left = bmpPixels(reference.left);
  const right = bmpPixels(reference.right);
  const expected = new Uint8ClampedArray(right);
  for (let i = 0; i < expected.length; i += 4) expected[i] = left[i];
  // The stereogram's disparity shows in the red channel against the others,
  // and nothing but the disparity: each image is black and white only.
  assert.notEqual(firstDifference(left, right), null);
  assert.ok(shown.tokens.includes('square=plain') && shown.tokens.includes('disparity-split=exact'), shown.tokens);
  for (const image of [left, right]) {
    for (let i = 0; i < image.length; i += 4) {
      assert.ok(image[i] === image[i + 1] && image[i] === image[i + 2] && (image[i] === 0 || image[i] === 255),
                `pixel ${i / 4}: ${image.slice(i, i + 3)}`);
    }
  }

  const canvas = await canvasPixels(page);
  assert.deepEqual([canvas.width, canvas.height], [300, 300]);
  assertPixels(canvas.data, expected, 'anaglyph');
  await page.keyboard.press('j');
  await page.waitForFunction(() => window.example.jsPsych.data.get().count() === 1);
  const [data] = await page.evaluate(() => window.example.jsPsych.data.get().values());
  assert.equal(data.view, 'anaglyph');
  assert.equal(data.response, 'j');
  assert.equal(data.answer, 'behind');
  assert.deepEqual(errors, []);
  await page.close();
});
