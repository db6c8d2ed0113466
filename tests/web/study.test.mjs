// The study page in Debian's Chromium: consent declined keeps nothing; a
// whole run — consent, fullscreen, instructions, practice with answers
// reversed and then right, the staircase, debrief — saves a CSV whose rows
// remake the pairs shown and record the seeds, the display and the check.

import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';
import fs from 'node:fs';
import path from 'node:path';

import {createRequire} from 'node:module';

import {batch, bmpPixels, exampleDir, firstDifference, launchBrowser, loadModule, packageDir, parseCsv,
        temporaryFolder} from './support.mjs';

const require = createRequire(import.meta.url);

async function painterMissing() {
  const sp = await loadModule();
  const session = new sp.Session();
  try {
    return typeof session.drawRds === 'function' ? false
      : 'the browser package has no research painter (drawRds): build it from a tree that has one';
  } finally {
    session.delete();
  }
}
const skip = await painterMissing().catch((error) => `the browser package does not load: ${error.message}`);

let browser;
let server;
let url;
const dataDir = temporaryFolder();

before(async () => {
  const {startServer} = require(path.join(exampleDir, 'serve.js'));
  server = await startServer({port: 0, host: '127.0.0.1', packageDir, dataDir});
  url = `http://127.0.0.1:${server.address().port}/`;
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(dataDir, {recursive: true, force: true});
});

async function openStudy(query) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  await page.goto(`${url}study.html${query}`);
  await page.waitForSelector('.jspsych-btn');
  return {page, errors};
}

// Clicks the first button of the screen whose text is `label`.
async function press(page, label) {
  await page.waitForFunction((label) => [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === label), {}, label);
  await page.evaluate((label) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === label).click(), label);
}

test('consent declined: the study ends and keeps nothing, sent or saved', async () => {
  const folder = temporaryFolder();
  const cdp = await browser.target().createCDPSession();
  try {
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: folder});
    const {page, errors} = await openStudy('?save=server&px_per_mm=3.5&distance_mm=600');
    const id = await page.evaluate(() => window.study.participantId);
    assert.match(id, /^study-[0-9a-f]{16}$/);
    await press(page, 'I do not agree');
    await page.waitForFunction(() => document.body.textContent.includes('Nothing has been kept'));
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.deepEqual(fs.readdirSync(folder), []);
    assert.deepEqual(fs.readdirSync(dataDir), []);
    assert.deepEqual(errors, []);
    await page.close();
  } finally {
    await cdp.detach();
    fs.rmSync(folder, {recursive: true, force: true});
  }
});

// Until a stereogram trial's first frame is painted (a canvas is transparent
// before): a key pressed earlier is no answer.
function firstFrame(page) {
  return page.waitForFunction(() => window.study.onScreen() !== null &&
    document.querySelector('#jspsych-stereopair-rds-canvas')?.getContext('2d').getImageData(0, 0, 1, 1).data[3] === 255);
}

// Through the whole study, answering the practice the wrong way round, then
// right, and the staircase right, until its third trial; what each
// stereogram trial showed, in order.
async function wholeRun(page) {
  await press(page, 'I agree');
  await page.waitForSelector('#jspsych-fullscreen-btn');
  await page.click('#jspsych-fullscreen-btn');
  for (let i = 0; i < 3; i++) {
    await page.waitForSelector('#jspsych-instructions-next:not([disabled])');
    await page.click('#jspsych-instructions-next');
  }
  const canvases = [];
  const answer = async (reverse) => {
    await firstFrame(page);
    const shown = await page.evaluate(() => {
      const canvas = document.querySelector('#jspsych-stereopair-rds-canvas');
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      return {trial: window.study.onScreen(), width: canvas.width, height: canvas.height, pixels: Array.from(data)};
    });
    canvases.push(shown);
    const near = shown.trial.depth !== 'far';
    const rows = await page.evaluate(() => window.study.jsPsych.data.get().count());
    await page.keyboard.press(near !== reverse ? 'f' : 'j');
    // Until the answer is recorded.
    await page.waitForFunction((rows) => window.study.jsPsych.data.get().count() > rows, {}, rows);
  };
  for (let i = 0; i < 4; i++) {
    await answer(true);
    await press(page, 'Next');
  }
  await press(page, 'Practise again');
  for (let i = 0; i < 4; i++) {
    await answer(false);
    await press(page, 'Next');
  }
  await press(page, 'Start');
  while (await page.evaluate(() => window.study.staircase().count) < 3) await answer(false);
  await press(page, 'Finish');
  return canvases;
}

// [how the data are saved, the address's choice, the words on the last screen]
const savings = [
  ['posted to the server', '&save=server', 'Your data have been sent'],
  ['downloaded', '', 'The data are saved as'],
];

for (const [saving, query, words] of savings) {
  test(`a whole run, ${saving}: the fusion check, the staircase, and a CSV that remakes every pair`, {skip}, async () => {
    const downloads = temporaryFolder();
    const cdp = await browser.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads, eventsEnabled: true});
    const downloaded = new Promise((resolve) => {
      cdp.on('Browser.downloadProgress', (event) => {
        if (event.state === 'completed') resolve();
      });
    });
    const {page, errors} = await openStudy(`?px_per_mm=3.5&distance_mm=600&trials=3${query}`);
    const {participantId, seed} = await page.evaluate(() => ({
      participantId: window.study.participantId, seed: window.study.participantSeed.toString(),
    }));
    const canvases = await wholeRun(page);
    const filename = `${participantId}.csv`;
    await page.waitForFunction((words) => document.body.textContent.includes(words), {}, words);
    if (!query) await downloaded;
    const [kept, other] = query ? [dataDir, downloads] : [downloads, dataDir];
    const rows = parseCsv(fs.readFileSync(path.join(kept, filename), 'utf8'));
    assert.ok(!fs.existsSync(path.join(other, filename)), 'kept in one place only');
    assert.deepEqual(errors, []);
    await page.close();
    await cdp.detach();
    fs.rmSync(downloads, {recursive: true, force: true});

    const stereograms = rows.filter((row) => row.trial_type === 'stereopair-rds');
    assert.equal(stereograms.length, canvases.length);
    assert.deepEqual(stereograms.map((row) => row.phase), [...Array(8).fill('practice'), ...Array(canvases.length - 8).fill('staircase')]);
    assert.deepEqual(stereograms.slice(0, 8).map((row) => row.practice_round), [...'11112222']);
    assert.equal(rows.filter((row) => row.phase === 'fusion-warning').length, 1);
    for (const [k, row] of stereograms.entries()) {
      assert.equal(row.participant_id, participantId);
      assert.equal(row.participant_seed, seed);
      // Trial k's seed is the participant's plus k.
      assert.equal(JSON.parse(row.rds)['rds-seed'], String((BigInt(seed) + BigInt(k)) % 2n ** 64n));
      assert.equal(row.depth, canvases[k].trial.depth);
      // jsPsych writes a null as null.
      assert.equal(row.correct, k < 4 ? 'false' : row.depth === 'catch' ? 'null' : 'true', `row ${k}`);
      const reference = batch(row.batch_tokens.split(' '));
      assert.equal(reference.status, 0, reference.errors.join('\n'));
      const size = Number(JSON.parse(row.rds)['image-size']);
      const left = bmpPixels(reference.left);
      const right = bmpPixels(reference.right);
      const {pixels, width} = canvases[k];
      const shownLeft = new Uint8ClampedArray(size * size * 4);
      const shownRight = new Uint8ClampedArray(size * size * 4);
      const separation = Number(row.separation_px);
      for (let y = 0; y < size; y++) {
        shownLeft.set(pixels.slice(4 * y * width, 4 * (y * width + size)), 4 * y * size);
        shownRight.set(pixels.slice(4 * (y * width + separation), 4 * (y * width + separation + size)), 4 * y * size);
      }
      assert.equal(firstDifference(shownLeft, left, size), null, `row ${k}, left`);
      assert.equal(firstDifference(shownRight, right, size), null, `row ${k}, right`);
    }
    const [summary] = rows.filter((row) => row.phase === 'summary');
    assert.deepEqual([summary.practice_rounds, summary.fusion_check, summary.display_source, summary.staircase_trials],
                     ['2', 'passed', 'given', '3']);
    assert.ok(Number(summary.threshold_arcsec) > 0);
  });
}

test('under JATOS: the page loads jatos.js and submits the CSV there, nothing else', {skip}, async () => {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  // A stand-in for JATOS's server: the study's files under /publix/…/ and its jatos.js.
  const prefix = `${url}publix/7/`;
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const target = request.url();
    if (target === `${prefix}jatos.js`) {
      return request.respond({contentType: 'text/javascript', body: `window.jatos = {
        onLoad: (callback) => setTimeout(callback, 0),
        submitResultData: (data) => { window.submitted = data; return Promise.resolve(); },
      };`});
    }
    if (target.startsWith(prefix)) return request.continue({url: url + target.slice(prefix.length)});
    return request.continue();
  });
  await page.goto(`${prefix}study.html?px_per_mm=3.5&distance_mm=600&trials=3&view=anaglyph`);
  await page.waitForSelector('.jspsych-btn');
  const participantId = await page.evaluate(() => window.study.participantId);
  await wholeRun(page);
  await page.waitForFunction(() => typeof window.submitted === 'string');
  const rows = parseCsv(await page.evaluate(() => window.submitted));
  assert.deepEqual(errors, []);
  await page.close();
  const stereograms = rows.filter((row) => row.trial_type === 'stereopair-rds');
  assert.ok(stereograms.length >= 11, `${stereograms.length} stereogram rows`);
  for (const row of stereograms) {
    assert.equal(row.view, 'anaglyph');
    assert.deepEqual(JSON.parse(row.anaglyph_gains), [1, 0.2126 / (0.7152 + 0.0722)]);
  }
  assert.equal(rows.at(-1).phase, 'summary');
  assert.ok(!fs.existsSync(path.join(dataDir, `${participantId}.csv`)), 'not posted to the server as well');
});

test("the virtual chinrest's measures become the trials' units", {skip}, async () => {
  const {page, errors} = await openStudy('?trials=1');
  await press(page, 'I agree');
  await page.waitForSelector('#jspsych-fullscreen-btn');
  await page.click('#jspsych-fullscreen-btn');
  // The card as it comes (its width in CSS pixels is the measure), then three blind-spot sweeps.
  await page.waitForSelector('#end_resize_phase');
  const cardPx = await page.evaluate(() => document.querySelector('#item').getBoundingClientRect().width);
  await page.click('#end_resize_phase');
  for (let i = 0; i < 3; i++) {
    await new Promise((resolve) => setTimeout(resolve, 300));
    await page.keyboard.press('Space');
    await new Promise((resolve) => setTimeout(resolve, 1000));
    await page.keyboard.press('Space');
  }
  await press(page, 'Yes');
  for (let i = 0; i < 3; i++) {
    await page.waitForSelector('#jspsych-instructions-next:not([disabled])');
    await page.click('#jspsych-instructions-next');
  }
  await firstFrame(page);
  await page.keyboard.press('f');
  await page.waitForFunction(() => window.study.jsPsych.data.get().filter({phase: 'practice'}).count() === 1);
  const [chinrest] = await page.evaluate(() => window.study.jsPsych.data.get().filter({phase: 'chinrest'}).values());
  const [trial] = await page.evaluate(() => window.study.jsPsych.data.get().filter({phase: 'practice'}).values());
  assert.deepEqual(errors, []);
  await page.close();
  // jsPsych's card is a credit card, 85.6 mm wide; its px2mm is kept to two decimals.
  assert.ok(Math.abs(chinrest.px2mm - cardPx / 85.6) <= 0.005, `${chinrest.px2mm} px/mm for ${cardPx} px`);
  assert.ok(chinrest.view_dist_mm > 0);
  assert.equal(trial.px_per_mm, chinrest.px2mm);
  assert.equal(trial.viewing_distance_mm, chinrest.view_dist_mm);
  assert.equal(trial.device_px_per_mm, chinrest.px2mm * trial.device_pixel_ratio);
  // 600 arcsec, but for the painter's 1/1024 px: half of it at most.
  const step = 0.5 / 1024 / trial.device_px_per_mm / trial.viewing_distance_mm * 206265;
  assert.ok(Math.abs(Math.abs(trial.disparity_arcsec) - 600) <= step * 1.01, `${trial.disparity_arcsec} arcsec`);
  const size = Number(trial.rds['image-size']);
  assert.equal(size, Math.round(40 * trial.device_px_per_mm), 'images 40 mm across');
  assert.equal(trial.separation_px, Math.round(50 * trial.device_px_per_mm), '50 mm apart');
});
