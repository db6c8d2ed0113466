// A Bayesian staircase for stereo thresholds in arcsec, for a two-choice
// near/far task: a posterior over the log threshold on a grid, updated after
// every answer through a Weibull psychometric function, the next disparity
// placed at the posterior's mean (or a quantile). examples/staircase.py is the
// same procedure in Python, step for step; docs/staircase.md describes it.
//
// An ES module: `import {Staircase} from './staircase.mjs'` in a page
// (<script type="module">) or in Node. `node examples/web/staircase.mjs`
// runs the simulated observers of docs/staircase.md and prints the figures.

// ------------------------------------------------------------ geometry

function checkViewing(distanceMm, pitchMm) {
  if (!(Number.isFinite(distanceMm) && distanceMm > 0 && Number.isFinite(pitchMm) && pitchMm > 0)) {
    throw new RangeError(`the viewing distance and the pixel pitch must be positive, not ${distanceMm} and ${pitchMm} mm`);
  }
}

// The pixels, unrounded, that make a disparity of `arcsec` at a viewing
// distance and pixel pitch in millimetres: 2 · distance · tan(angle / 2) / pitch.
export function pixelsForArcsec(arcsec, distanceMm, pitchMm) {
  checkViewing(distanceMm, pitchMm);
  return 2 * distanceMm * Math.tan(arcsec / 3600 * Math.PI / 360) / pitchMm;
}

// The inverse: the disparity in arcsec that `pixels` make.
export function arcsecForPixels(pixels, distanceMm, pitchMm) {
  checkViewing(distanceMm, pitchMm);
  return Math.atan(pixels * pitchMm / (2 * distanceMm)) * 360 / Math.PI * 3600;
}

// Nearest whole number, halves away from zero (as sp.pixelsForArcmin rounds).
export function roundHalfAway(value) {
  return Math.sign(value) * Math.floor(Math.abs(value) + 0.5);
}

// ------------------------------------------------------------ random source

// A seeded source of numbers in [0, 1): a 32-bit Weyl sequence through
// MurmurHash3's finaliser. Small and the same in every language, so that a
// simulation gives the same trials in JavaScript and in Python.
export function makeRandom(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x9e3779b9) >>> 0;
    let z = state;
    z = Math.imul(z ^ (z >>> 16), 0x85ebca6b) >>> 0;
    z = Math.imul(z ^ (z >>> 13), 0xc2b2ae35) >>> 0;
    z = (z ^ (z >>> 16)) >>> 0;
    return z / 4294967296;
  };
}

// ------------------------------------------------------------ the model

// The chance of a correct answer at a disparity of `arcsec` for an observer
// whose threshold is `threshold`: a Weibull function from the guess rate
// (0.5: near or far) to 1 − lapse, reaching 0.5 + (0.5 − lapse) · (1 − 1/e),
// about 80 %, at the threshold.
export function weibull(arcsec, threshold, {beta = 3.5, gamma = 0.5, lapse = 0.02} = {}) {
  return gamma + (1 - gamma - lapse) * (1 - Math.exp(-Math.pow(arcsec / threshold, beta)));
}

export const defaults = Object.freeze({
  guess: 30,           // arcsec: the prior's centre
  priorSd: 1,          // its standard deviation, in log10 units
  beta: 3.5,           // the Weibull's slope
  gamma: 0.5,          // the guess rate
  lapse: 0.02,         // the lapse rate
  minArcsec: 1,        // the grid, and the disparities it asks for, from here ...
  maxArcsec: 1000,     // ... to here
  step: 0.01,          // the grid's step in log10 units
  placement: 'mean',   // or 'quantile'
  quantile: 0.5,       // the posterior quantile placement 'quantile' uses
  catchRate: 0,        // the chance of a catch trial at zero disparity
  distanceMm: null,    // with pitchMm: trials carry their pixels
  pitchMm: null,
  wholePixels: false,  // show only whole pixels (needs distanceMm and pitchMm)
});

export class Staircase {
  constructor(options = {}) {
    const o = {...defaults, ...options};
    for (const name of Object.keys(options)) {
      if (!(name in defaults) && name !== 'random') throw new RangeError(`the staircase has no option "${name}"`);
    }
    if (!(o.minArcsec > 0 && o.maxArcsec > o.minArcsec && o.step > 0 && o.priorSd > 0 && o.guess > 0)) {
      throw new RangeError('the grid needs 0 < minArcsec < maxArcsec, a positive step, guess and priorSd');
    }
    if (!(o.catchRate >= 0 && o.catchRate < 1)) throw new RangeError('catchRate must be at least 0 and below 1');
    if (o.placement !== 'mean' && o.placement !== 'quantile') throw new RangeError('placement is "mean" or "quantile"');
    if (!(o.quantile > 0 && o.quantile < 1)) throw new RangeError('quantile must lie between 0 and 1');
    const display = o.distanceMm !== null || o.pitchMm !== null;
    if (display) checkViewing(o.distanceMm, o.pitchMm);
    if (o.wholePixels && !display) throw new RangeError('wholePixels needs distanceMm and pitchMm');
    this.options = Object.freeze({...o, random: undefined});
    this.random = options.random || Math.random;

    const low = Math.log10(o.minArcsec);
    const size = Math.round((Math.log10(o.maxArcsec) - low) / o.step) + 1;
    this.logThresholds = new Float64Array(size);
    this.thresholds = new Float64Array(size);
    this.posterior = new Float64Array(size);
    const centre = Math.log10(o.guess);
    for (let i = 0; i < size; i++) {
      const t = low + i * o.step;
      this.logThresholds[i] = t;
      this.thresholds[i] = Math.pow(10, t);
      this.posterior[i] = Math.exp(-0.5 * ((t - centre) / o.priorSd) ** 2);
    }
    normalise(this.posterior);
    this.trials = [];
    this.pending = null;
  }

  // The trials answered so far that were not catch trials.
  get count() {
    return this.trials.filter((trial) => !trial.catch).length;
  }

  // The estimate: 10 to the posterior's mean log threshold, in arcsec.
  threshold() {
    return Math.pow(10, this.meanLog());
  }

  meanLog() {
    let mean = 0;
    for (let i = 0; i < this.posterior.length; i++) mean += this.posterior[i] * this.logThresholds[i];
    return mean;
  }

  // The posterior's standard deviation of the log10 threshold.
  sd() {
    const mean = this.meanLog();
    let variance = 0;
    for (let i = 0; i < this.posterior.length; i++) variance += this.posterior[i] * (this.logThresholds[i] - mean) ** 2;
    return Math.sqrt(variance);
  }

  // The smallest threshold of the grid below which the posterior holds at least q.
  quantile(q) {
    let sum = 0;
    for (let i = 0; i < this.posterior.length; i++) {
      sum += this.posterior[i];
      if (sum >= q) return this.thresholds[i];
    }
    return this.thresholds[this.thresholds.length - 1];
  }

  // The next trial: a catch trial at zero disparity, or a near (crossed,
  // negative) or far (uncrossed, positive) one at the placed disparity.
  next() {
    if (this.pending) throw new Error('the trial before has no answer yet: record() it first');
    const o = this.options;
    const isCatch = o.catchRate > 0 && this.random() < o.catchRate;
    const depth = isCatch ? 'catch' : (this.random() < 0.5 ? 'near' : 'far');
    let asked = 0;
    if (!isCatch) {
      asked = o.placement === 'mean' ? this.threshold() : this.quantile(o.quantile);
      asked = Math.min(Math.max(asked, o.minArcsec), o.maxArcsec);
    }
    let shown = asked;
    let pixels = null;
    if (o.distanceMm !== null) {
      pixels = pixelsForArcsec(asked, o.distanceMm, o.pitchMm);
      if (o.wholePixels) {
        pixels = roundHalfAway(pixels);
        shown = arcsecForPixels(pixels, o.distanceMm, o.pitchMm);
      }
      if (depth === 'near') pixels = -pixels;
    }
    this.pending = {
      trial: this.trials.length, catch: isCatch, depth, asked_arcsec: asked, shown_arcsec: shown,
      disparity_arcsec: depth === 'near' ? -shown : shown, pixels,
    };
    return {...this.pending};
  }

  // The answer to the pending trial, 'near' or 'far'; its record. A catch
  // trial is recorded with its answer, neither correct nor wrong, and leaves
  // the posterior as it was. The others update it with the disparity asked
  // for: what the staircase believes it showed.
  record(response) {
    if (!this.pending) throw new Error('there is no trial to answer: next() first');
    if (response !== 'near' && response !== 'far') throw new RangeError(`the answer is "near" or "far", not ${response}`);
    const trial = {...this.pending, response, correct: this.pending.catch ? null : response === this.pending.depth};
    this.pending = null;
    if (!trial.catch) {
      const o = this.options;
      for (let i = 0; i < this.posterior.length; i++) {
        const p = weibull(trial.asked_arcsec, this.thresholds[i], o);
        this.posterior[i] *= trial.correct ? p : 1 - p;
      }
      normalise(this.posterior);
    }
    this.trials.push(trial);
    return trial;
  }
}

function normalise(weights) {
  let sum = 0;
  for (let i = 0; i < weights.length; i++) sum += weights[i];
  for (let i = 0; i < weights.length; i++) weights[i] /= sum;
}

// ------------------------------------------------------------ simulation

// An observer who answers through the Weibull at its own threshold, from the
// disparity actually shown; at zero disparity it guesses.
export function simulatedObserver({threshold, beta = 3.5, gamma = 0.5, lapse = 0.02, random}) {
  return (trial) => {
    if (trial.shown_arcsec === 0) return random() < 0.5 ? 'near' : 'far';
    const correct = random() < weibull(trial.shown_arcsec, threshold, {beta, gamma, lapse});
    return correct ? trial.depth : (trial.depth === 'near' ? 'far' : 'near');
  };
}

// One run: `trials` answered trials that are not catch trials, the
// staircase's choices from makeRandom(2 · seed), the observer's from
// makeRandom(2 · seed + 1). The observer has the staircase's beta, gamma and
// lapse unless `observer` gives its own.
export function simulate({threshold, seed, trials = 60, observer: own = {}, ...options}) {
  const staircase = new Staircase({...options, random: makeRandom(2 * seed)});
  const {beta, gamma, lapse} = staircase.options;
  const observer = simulatedObserver({threshold, beta, gamma, lapse, ...own, random: makeRandom(2 * seed + 1)});
  while (staircase.count < trials) staircase.record(observer(staircase.next()));
  return {estimate: staircase.threshold(), staircase};
}

// The viewing of docs/staircase.md: 57 cm, 0.28 mm pixels (1 px ≈ 101 arcsec).
export const viewing = Object.freeze({distanceMm: 570, pitchMm: 0.28});

// For each true threshold, the share of `runs` runs whose estimate lies
// within a factor `factor` of it, and the median estimate. Run r of the
// k-th threshold is seed r + runs · k.
export function recovery({thresholds = [8, 16, 33], runs = 200, trials = 60, factor = 1.5, ...options} = {}) {
  return thresholds.map((threshold, k) => {
    const estimates = [];
    for (let run = 0; run < runs; run++) {
      estimates.push(simulate({threshold, seed: run + runs * k, trials, ...options}).estimate);
    }
    const within = estimates.filter((e) => e <= threshold * factor && e >= threshold / factor).length;
    const sorted = [...estimates].sort((a, b) => a - b);
    const median = (sorted[(runs - 1) >> 1] + sorted[runs >> 1]) / 2;
    return {threshold, within: within / runs, median};
  });
}

if (typeof process !== 'undefined' && process.argv && process.argv[1] &&
    decodeURIComponent(new URL(import.meta.url).pathname) === process.argv[1]) {
  console.log('true threshold | within 1.5x (sub-pixel) | median | within 1.5x (whole pixels) | median');
  const subPixel = recovery({...viewing});
  const whole = recovery({...viewing, wholePixels: true});
  for (let k = 0; k < subPixel.length; k++) {
    const a = subPixel[k], b = whole[k];
    console.log(`${a.threshold} arcsec | ${(100 * a.within).toFixed(1)} % | ${a.median.toFixed(1)} arcsec | ` +
                `${(100 * b.within).toFixed(1)} % | ${b.median.toFixed(1)} arcsec`);
  }
}
