// The JavaScript staircase, examples/web/staircase.mjs, on simulated
// observers: 60 trials find thresholds of 8, 16 and 33 arcsec within a
// factor of 1.5 in at least 80 % of 200 runs at 57 cm and 0.28 mm pixels,
// where whole pixels cannot; catch trials, the geometry and the refusals.
// tests/python/test_staircase.py holds the Python twin to the same trials.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {describe, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {exampleDir, launchBrowser, chromium} from './support.mjs';

const {Staircase, arcsecForPixels, makeRandom, pixelsForArcsec, recovery, simulate, viewing} =
  await import(pathToFileURL(path.join(exampleDir, 'staircase.mjs')).href);

// Half a pixel at this viewing: a staircase that can show only whole pixels
// sees every disparity below it as none and every one above as a whole pixel.
const halfPixel = arcsecForPixels(0.5, viewing.distanceMm, viewing.pitchMm);

describe('recovering thresholds', () => {
  test('sub-pixel disparities: each threshold within a factor 1.5 in at least 80 % of 200 runs of 60 trials', () => {
    for (const {threshold, within, median} of recovery({...viewing})) {
      assert.ok(within >= 0.8, `${threshold} arcsec: ${within * 100} % within 1.5x`);
      assert.ok(Math.abs(Math.log(median / threshold)) < Math.log(1.1), `${threshold} arcsec: median ${median}`);
    }
  });

  test('whole pixels: every estimate collects near half a pixel, and the criterion fails for each threshold', () => {
    assert.ok(Math.abs(halfPixel - 50.66) < 0.01, `half a pixel is ${halfPixel} arcsec`);
    for (const {threshold, within, median} of recovery({...viewing, wholePixels: true})) {
      assert.ok(within < 0.8, `${threshold} arcsec: ${within * 100} % within 1.5x`);
      assert.ok(Math.abs(median / halfPixel - 1) < 0.05, `${threshold} arcsec: median ${median}`);
    }
  });
});

describe('trials', () => {
  test('near is crossed (negative), far uncrossed; sub-pixel trials carry unrounded pixels', () => {
    const {staircase} = simulate({threshold: 16, seed: 3, ...viewing});
    const depths = new Set();
    for (const trial of staircase.trials) {
      depths.add(trial.depth);
      assert.equal(trial.shown_arcsec, trial.asked_arcsec);
      assert.equal(trial.disparity_arcsec, trial.depth === 'near' ? -trial.shown_arcsec : trial.shown_arcsec);
      assert.ok(Math.abs(Math.abs(trial.pixels) - pixelsForArcsec(trial.asked_arcsec, 570, 0.28)) < 1e-12);
      assert.equal(Math.sign(trial.pixels), Math.sign(trial.disparity_arcsec));
      assert.equal(trial.correct, trial.response === trial.depth);
    }
    assert.deepEqual([...depths].sort(), ['far', 'near']);
    assert.ok(staircase.trials.some((trial) => !Number.isInteger(trial.pixels)));
  });

  test('whole pixels: whole pixels shown, the disparity they make recorded beside the one asked for', () => {
    const {staircase} = simulate({threshold: 16, seed: 3, ...viewing, wholePixels: true});
    for (const trial of staircase.trials) {
      assert.ok(Number.isInteger(trial.pixels));
      assert.equal(trial.shown_arcsec, arcsecForPixels(Math.abs(trial.pixels), 570, 0.28));
      assert.ok(Math.abs(trial.shown_arcsec - trial.asked_arcsec) <= halfPixel + 1e-9);
    }
  });

  test('catch trials are at zero disparity, recorded with their answer as neither correct nor wrong, and teach nothing', () => {
    const staircase = new Staircase({...viewing, catchRate: 0.25, random: makeRandom(11)});
    const answers = makeRandom(12);
    let catches = 0;
    while (staircase.count < 60) {
      const before = Float64Array.from(staircase.posterior);
      const trial = staircase.next();
      const answer = answers() < 0.5 ? 'near' : 'far';
      const record = staircase.record(answer);
      if (trial.catch) {
        catches++;
        assert.equal(record.depth, 'catch');
        assert.equal(record.response, answer);
        assert.equal(record.correct, null);
        assert.deepEqual([record.asked_arcsec, record.shown_arcsec, record.disparity_arcsec, record.pixels], [0, 0, 0, 0]);
        assert.deepEqual(staircase.posterior, before, 'a catch trial moved the posterior');
      } else {
        assert.notEqual(record.depth, 'catch');
        assert.equal(typeof record.correct, 'boolean');
        assert.notDeepEqual(staircase.posterior, before);
      }
    }
    assert.equal(staircase.trials.length, 60 + catches);
    assert.ok(catches > 10 && catches < 35, `${catches} catch trials of ${60 + catches}`);
  });

  test('quantile placement asks at the posterior quantile, which orders as quantiles do', () => {
    const staircase = new Staircase({placement: 'quantile', quantile: 0.25, random: makeRandom(5)});
    const observer = makeRandom(6);
    for (let i = 0; i < 20; i++) {
      const expected = staircase.quantile(0.25);
      assert.equal(staircase.next().asked_arcsec, expected);
      staircase.record(observer() < 0.8 ? 'near' : 'far');
      assert.ok(staircase.quantile(0.25) <= staircase.quantile(0.5) && staircase.quantile(0.5) <= staircase.quantile(0.75));
    }
    assert.ok(staircase.sd() > 0 && staircase.sd() < 1);
  });

  test('a simulated observer of its own slope answers otherwise than one of the staircase\'s', () => {
    const answers = (observer) => [0, 1, 2, 3, 4].flatMap(
      (seed) => simulate({threshold: 8, seed, observer}).staircase.trials.map((t) => t.response));
    assert.deepEqual(answers({}), answers({beta: 3.5, gamma: 0.5, lapse: 0.02}));
    assert.notDeepEqual(answers({}), answers({beta: 1}));
  });

  test('the seeded source repeats itself, differs between seeds and is uniform on [0, 1)', () => {
    const draw = (seed, n) => Array.from({length: n}, makeRandom(seed));
    assert.deepEqual(draw(7, 100), draw(7, 100));
    assert.notDeepEqual(draw(7, 100), draw(8, 100));
    const counts = new Array(10).fill(0);
    for (const x of draw(1, 100000)) {
      assert.ok(x >= 0 && x < 1);
      counts[Math.floor(10 * x)]++;
    }
    // chi-square with 9 degrees of freedom, far beyond its 99.9 % point (27.9) only by fault
    const chi = counts.reduce((sum, c) => sum + (c - 10000) ** 2 / 10000, 0);
    assert.ok(chi < 27.9, `chi-square ${chi}: ${counts}`);
  });
});

describe('geometry and refusals', () => {
  test('one pixel at 57 cm and 0.28 mm is about 101 arcsec, and the two conversions are inverse', () => {
    const onePixel = 2 * Math.atan(0.14 / 570) * 180 / Math.PI * 3600;
    assert.ok(Math.abs(arcsecForPixels(1, 570, 0.28) - onePixel) < 1e-9 && Math.abs(onePixel - 101.32) < 0.01);
    for (const arcsec of [0, 1, 8, 50.66, 101.3, 3600, -20]) {
      assert.ok(Math.abs(arcsecForPixels(pixelsForArcsec(arcsec, 570, 0.28), 570, 0.28) - arcsec) < 1e-9);
    }
  });

  // [what, call, error]
  const refusals = [
    ['a distance of 0', () => pixelsForArcsec(10, 0, 0.28), RangeError],
    ['a negative pitch', () => arcsecForPixels(1, 570, -0.28), RangeError],
    ['a distance that is not a number', () => pixelsForArcsec(10, NaN, 0.28), RangeError],
    ['an infinite pitch', () => arcsecForPixels(1, 570, Infinity), RangeError],
    ['an option it does not have', () => new Staircase({guesss: 30}), RangeError],
    ['a grid upside down', () => new Staircase({minArcsec: 100, maxArcsec: 10}), RangeError],
    ['a catch rate of 1', () => new Staircase({catchRate: 1}), RangeError],
    ['another placement', () => new Staircase({placement: 'median'}), RangeError],
    ['whole pixels without a display', () => new Staircase({wholePixels: true}), RangeError],
    ['a display without a pitch', () => new Staircase({distanceMm: 570}), RangeError],
    ['an answer before a trial', () => new Staircase().record('near'), Error],
    ['a second trial before the answer', () => {
      const s = new Staircase();
      s.next();
      s.next();
    }, Error],
    ['an answer that is neither near nor far', () => {
      const s = new Staircase();
      s.next();
      s.record('front');
    }, RangeError],
  ];
  for (const [what, call, error] of refusals) {
    test(`${what} is refused`, () => assert.throws(call, error));
  }

  test('an answer refused leaves the trial waiting for one', () => {
    const s = new Staircase({random: makeRandom(1)});
    const trial = s.next();
    assert.throws(() => s.record('front'), RangeError);
    assert.equal(s.record('near').asked_arcsec, trial.asked_arcsec);
    assert.equal(s.trials.length, 1);
  });
});

test('the module runs in a page as served by the example\'s server', {skip: !fs.existsSync(chromium) && 'no Chromium'}, async () => {
  const {startServer} = (await import('node:module')).createRequire(import.meta.url)(path.join(exampleDir, 'serve.js'));
  const server = await startServer({port: 0});
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    // The server answers 404 for stereopair.js when there is no package; the
    // page itself is not needed, only its origin.
    await page.goto(`http://127.0.0.1:${server.address().port}/node_modules/jspsych/css/jspsych.css`);
    const estimate = await page.evaluate(async () => {
      const {simulate, viewing} = await import('/staircase.mjs');
      return simulate({threshold: 16, seed: 3, ...viewing}).estimate;
    });
    const here = simulate({threshold: 16, seed: 3, ...viewing}).estimate;
    assert.ok(Math.abs(estimate / here - 1) < 1e-9, `${estimate} in the page, ${here} in Node`);
  } finally {
    await browser.close();
    server.close();
  }
});
