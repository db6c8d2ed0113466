// The example experiment in Debian's Chromium, headless: the canvas of a
// trial holds the batch tool's pair (side by side, or as an anaglyph), and a
// key press ends the trial with the response and what remakes the pair.

import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import fs from 'node:fs';
import path from 'node:path';

import {batch, bmpPixels, firstDifference, launchBrowser, serveExample, temporaryFolder} from './support.mjs';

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

// The canvas as RGBA bytes, with its size, and the dynamic frames shown so
// far, read at one moment: no animation frame runs in between.
async function canvasPixels(page) {
  const {width, height, base64, frames} = await page.evaluate(() => {
    const canvas = document.querySelector('#jspsych-canvas-stimulus');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let binary = '';
    for (let i = 0; i < data.length; i += 8192) binary += String.fromCharCode(...data.subarray(i, i + 8192));
    return {width: canvas.width, height: canvas.height, base64: btoa(binary), frames: window.example.framesShown()};
  });
  return {width, height, frames, data: new Uint8ClampedArray(Buffer.from(base64, 'base64'))};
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

// A side-by-side canvas holds the batch tool's pair for `tokens`.
function assertShows(canvas, tokens, what) {
  const reference = batch(tokens);
  assert.equal(reference.status, 0, reference.errors.join('\n'));
  const gap = canvas.width - 600;
  assertPixels(crop(canvas, 0, 0, 300, 300), bmpPixels(reference.left), `${what}, left image`);
  assertPixels(crop(canvas, 300 + gap, 0, 300, 300), bmpPixels(reference.right), `${what}, right image`);
}

// Until trial `index` (from 0) is on screen: the trials before it are in
// the data, and its canvas is up.
function trialOnScreen(page, index) {
  return page.waitForFunction((index) => window.example.jsPsych.data.get().count() === index &&
                              document.querySelector('#jspsych-canvas-stimulus') !== null, {}, index);
}

// CSV as RFC 4180 writes it: a quoted field may hold commas, line breaks and
// doubled quotes. The rows as objects keyed by the header's names.
function parseCsv(text) {
  const rows = [];
  let row = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        field += '"';
        i++;
      } else if (c === '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c === '"') {
      quoted = true;
    } else if (c === ',') {
      row.push(field);
      field = '';
    } else if (c === '\r' || c === '\n') {
      if (c === '\r' && text[i + 1] === '\n') i++;
      row.push(field);
      rows.push(row);
      row = [];
      field = '';
    } else {
      field += c;
    }
  }
  if (field !== '' || row.length > 0) rows.push([...row, field]);
  const [header, ...body] = rows;
  for (const cells of body) assert.equal(cells.length, header.length, `a row of ${cells.length} fields: ${cells}`);
  return body.map((cells) => Object.fromEntries(header.map((name, i) => [name, cells[i]])));
}

test('side by side: the trial shows the C++ pair, and a key press is recorded with what remakes it', async () => {
  const {page, errors} = await openTrial('?view=side-by-side&repetitions=1');
  const shown = await page.evaluate(() => window.example.current());
  assert.equal(shown.view, 'side-by-side');
  assert.equal(shown.fields.disparity, String(shown.disparity));
  assert.equal(shown.tokens.at(-2), `state=${shown.random_state}`);
  // The rds-... options are recorded too, at their defaults; the tokens replay them.
  assert.deepEqual(Object.fromEntries(Object.entries(shown.options).filter(([name]) => !name.startsWith('rds-'))),
                   {'square': 'plain', 'disparity-split': 'exact', 'image-size': 300, 'checks': 'window'});
  assert.equal(shown.options['rds-seed'], '0');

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
  assert.equal(data.answer_depth, 'near');
  assert.equal(data.correct_answer, shown.disparity < 0 ? 'near' : 'far');
  assert.equal(data.correct, shown.disparity < 0);
  assert.equal(typeof data.rt, 'number');
  assert.deepEqual(data.tokens, shown.tokens);
  assert.equal(data.batch_tokens, shown.tokens.join(' '));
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
  assert.equal(data.answer_depth, 'far');
  assert.equal(data.correct, shown.disparity > 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test('online: each load starts from a random state of its own; the saved CSV scores every trial and remakes its pixels', async () => {
  const folder = temporaryFolder();
  const cdp = await browser.target().createCDPSession();
  try {
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: folder, eventsEnabled: true});
    const downloaded = new Promise((resolve, reject) => {
      cdp.on('Browser.downloadProgress', (event) => {
        if (event.state === 'completed') resolve();
        if (event.state === 'canceled') reject(new Error('the download was cancelled'));
      });
    });

    const loads = [await openTrial('?repetitions=1'), await openTrial('?repetitions=1')];
    const states = await Promise.all(loads.map(({page}) => page.evaluate(() => window.example.participantState)));
    for (const state of states) assert.ok(Number.isInteger(state) && state >= 0 && state < 2 ** 32, `state ${state}`);
    assert.notEqual(states[0], states[1]);
    await loads[1].page.close();

    // Four trials, answered F, J, F, J whatever they show: some right, some wrong.
    const {page, errors} = loads[0];
    const shown = [];
    for (let index = 0; index < 4; index++) {
      await trialOnScreen(page, index);
      shown.push({record: await page.evaluate(() => window.example.current()), canvas: await canvasPixels(page)});
      await page.keyboard.press(index % 2 === 0 ? 'f' : 'j');
    }
    await downloaded;
    const filename = await page.evaluate(() => window.example.filename);
    assert.equal(filename, `stereopair-${states[0]}.csv`);
    assert.deepEqual(fs.readdirSync(folder), [filename]);
    const rows = parseCsv(fs.readFileSync(path.join(folder, filename), 'utf8'));

    const trials = rows.filter((row) => row.trial_type === 'canvas-keyboard-response');
    assert.equal(trials.length, 4);
    assert.equal(shown[0].record.random_state, states[0]);
    let correct = 0;
    for (const [index, row] of trials.entries()) {
      const {record, canvas} = shown[index];
      assert.equal(row.participant_state, String(states[0]));
      assert.equal(row.random_state, String(record.random_state));
      assert.deepEqual(JSON.parse(row.tokens), record.tokens);
      // The one column a row needs to remake the trial's pixels.
      assertShows(canvas, row.batch_tokens.split(' '), `trial ${index + 1} from the CSV`);
      const near = Number(row.disparity) < 0;
      assert.equal(row.correct_answer, near ? 'near' : 'far');
      assert.equal(row.response, index % 2 === 0 ? 'f' : 'j');
      assert.equal(row.correct, String((row.response === 'f') === near));
      if (row.correct === 'true') correct++;
    }
    const [summary] = rows.filter((row) => row.trial_type === 'summary');
    assert.deepEqual([summary.trials, summary.correct_count, summary.accuracy, summary.participant_state],
                     ['4', String(correct), String(correct / 4), String(states[0])]);
    const text = await page.evaluate(() => document.querySelector('#jspsych-content').textContent);
    assert.match(text, new RegExp(`You answered ${correct} of 4 correctly \\(${Math.round(25 * correct)}%\\)`));
    assert.deepEqual(errors, []);
    await page.close();
  } finally {
    await cdp.detach();
    fs.rmSync(folder, {recursive: true, force: true});
  }
});

test('dynamic noise: a fresh pair every frame, each remade from the first state and the frame count', async () => {
  const {page, errors} = await openTrial('?mode=dynamic&duration=60000&repetitions=1');
  // Two trials: the second shows that the first's frames stopped with it,
  // or they would have drawn in between and moved the state.
  const records = [];
  for (let index = 0; index < 2; index++) {
    await trialOnScreen(page, index);
    await page.waitForFunction(() => window.example.framesShown() >= 3);
    const record = await page.evaluate(() => window.example.current());
    const canvas = await canvasPixels(page);
    assert.ok(canvas.frames >= 3, `${canvas.frames} frames`);
    assertShows(canvas, [...record.tokens, ...Array(canvas.frames - 1).fill('draw-julesz')],
                `trial ${index + 1}, frame ${canvas.frames - 1}`);
    const first = batch(record.tokens);
    assert.notEqual(firstDifference(crop(canvas, 0, 0, 300, 300), bmpPixels(first.left)), null,
                    'a later frame has dots of its own');
    records.push(record);
    await page.keyboard.press(index === 0 ? 'f' : 'j');
  }
  await page.waitForFunction(() => window.example.jsPsych.data.get().count() >= 2);
  const data = (await page.evaluate(() => window.example.jsPsych.data.get().values())).slice(0, 2);
  for (const [index, trial] of data.entries()) {
    assert.equal(trial.mode, 'dynamic');
    assert.equal(trial.random_state, records[index].random_state);
    assert.ok(trial.frame_interval > 0, `frame interval ${trial.frame_interval}`);
    assert.equal(trial.frame_times.length, trial.frame_count);
    assert.equal(trial.frame_times[0], 0);
    const intervals = trial.frame_times.slice(1).map((time, i) => time - trial.frame_times[i]);
    assert.ok(intervals.every((interval) => interval > 0), `frame times ${trial.frame_times}`);
    assert.equal(trial.missed_frames, intervals.filter((interval) => interval > 1.5 * trial.frame_interval).length);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('dynamic noise: after its duration the canvas is blank and the trial waits for the answer', async () => {
  const {page, errors} = await openTrial('?mode=dynamic&duration=100&view=anaglyph');
  await page.waitForFunction(() => {
    const canvas = document.querySelector('#jspsych-canvas-stimulus');
    return window.example.framesShown() > 0 &&
      canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data.every((v, i) => i % 4 === 3 || v === 0);
  });
  const frames = await page.evaluate(() => window.example.framesShown());
  await new Promise((resolve) => setTimeout(resolve, 200));
  assert.equal(await page.evaluate(() => window.example.framesShown()), frames, 'no frame after the duration');
  assert.equal(await page.evaluate(() => window.example.jsPsych.data.get().count()), 0);
  await page.keyboard.press('j');
  await page.waitForFunction(() => window.example.jsPsych.data.get().count() === 1);
  const [trial] = await page.evaluate(() => window.example.jsPsych.data.get().values());
  assert.equal(trial.frame_count, frames);
  assert.ok(trial.frame_times.at(-1) < 100, `last frame at ${trial.frame_times.at(-1)} ms`);
  assert.equal(trial.answer_depth, 'far');
  assert.deepEqual(errors, []);
  await page.close();
});
