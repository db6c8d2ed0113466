// The body of @stereopair/jspsych-plugin-rds: a jsPsych 8 plugin that shows
// the research random-dot stereogram of the stereopair package, one image
// pixel on one device pixel. make_package.cmake beside this file wraps it into an
// ES module (ParameterType imported from jspsych) and a script that defines
// the global jsPsychStereopairRds (ParameterType from jsPsychModule); it
// names nothing else from outside but `createStereopair`, the stereopair
// package's global, when no module is passed in.

const VIEWS = ['side-by-side', 'anaglyph', 'row-interleaved', 'left-eye', 'right-eye'];
// Luminance of the sRGB primaries (ITU-R BT.709): red, and green plus blue.
const RED_LUMINANCE = 0.2126;
const CYAN_LUMINANCE = 0.7152 + 0.0722;
// The painter keeps positions in 1/1024 px: what is set is what is shown.
const UNITS_PER_PX = 1024;
const ARCSEC_PER_RADIAN = 180 / Math.PI * 3600;

const info = {
  name: 'stereopair-rds',
  version: '@version@',
  parameters: {
    /** The stereopair module (what `createStereopair()` resolves to), or a promise of it. Null: the page's
     * global `createStereopair` is called once and its module kept. */
    stereopair: {type: ParameterType.OBJECT, default: null},
    /** The painter's options by name: `rds-…` and `image-size`, numbers or decimal text, the seed as BigInt
     * or text. Options not named keep the painter's defaults. */
    rds: {type: ParameterType.OBJECT, default: {}},
    /** The target's disparity in arcsec, negative for near (crossed). With `px_per_mm` and
     * `viewing_distance_mm` it sets `rds-disparity` in device pixels; null: `rds['rds-disparity']` as given. */
    disparity_arcsec: {type: ParameterType.FLOAT, default: null},
    /** CSS pixels per millimetre of the screen (the virtual chinrest's `px2mm`). */
    px_per_mm: {type: ParameterType.FLOAT, default: null},
    /** The eyes' distance from the screen in millimetres (the virtual chinrest's `view_dist_mm`). */
    viewing_distance_mm: {type: ParameterType.FLOAT, default: null},
    /** side-by-side, anaglyph, row-interleaved, left-eye or right-eye. */
    view: {type: ParameterType.SELECT, options: VIEWS, default: 'side-by-side'},
    /** Side by side: the images' centres this far apart, in millimetres (needs `px_per_mm`). Null: the
     * images touch. */
    separation_mm: {type: ParameterType.FLOAT, default: null},
    /** Anaglyph: [red, cyan], factors on each eye's luminance in linear light. */
    anaglyph_gains: {type: ParameterType.FLOAT, array: true, default: [1, 1]},
    /** Row-interleaved: the image on the canvas's even device rows, `left` or `right`. */
    interleave_first: {type: ParameterType.SELECT, options: ['left', 'right'], default: 'left'},
    /** Frames of dynamic noise, `rds-frame` counting up from its value in `rds`; 1: one static pair. */
    frames: {type: ParameterType.INT, default: 1},
    /** New frames per second; null: one on every display refresh. */
    frame_rate: {type: ParameterType.FLOAT, default: null},
    /** The keys that answer. */
    choices: {type: ParameterType.KEYS, default: 'ALL_KEYS'},
    /** The key that is right; null: no answer is scored. */
    correct_choice: {type: ParameterType.KEY, default: null},
    /** Milliseconds from the first frame until the trial ends without an answer; null: no limit. */
    trial_duration: {type: ParameterType.INT, default: null},
    /** Whether an answer ends the trial. */
    response_ends_trial: {type: ParameterType.BOOL, default: true},
    /** HTML below the canvas. */
    prompt: {type: ParameterType.HTML_STRING, default: null},
  },
  data: {
    /** The key pressed, or null. */
    response: {type: ParameterType.STRING},
    /** Milliseconds from the first frame shown (its animation frame's time) to the key press. */
    rt: {type: ParameterType.FLOAT},
    /** Whether the response is `correct_choice`; null without one or without a response. */
    correct: {type: ParameterType.BOOL},
    view: {type: ParameterType.STRING},
    /** Every painter option as used, by name (the seed as decimal text), also as the batch tool's tokens. */
    rds: {type: ParameterType.OBJECT},
    batch_tokens: {type: ParameterType.STRING},
    /** The disparity shown: device pixels (to 1/1024) and, where the display is known, arcsec. */
    disparity_px: {type: ParameterType.FLOAT},
    disparity_arcsec: {type: ParameterType.FLOAT},
    device_pixel_ratio: {type: ParameterType.FLOAT},
    px_per_mm: {type: ParameterType.FLOAT},
    device_px_per_mm: {type: ParameterType.FLOAT},
    viewing_distance_mm: {type: ParameterType.FLOAT},
    separation_px: {type: ParameterType.INT},
    separation_mm: {type: ParameterType.FLOAT},
    /** Where the canvas's top left lies in the viewport, in device pixels. */
    canvas_device_x: {type: ParameterType.INT},
    canvas_device_y: {type: ParameterType.INT},
    /** Dynamic trials: each frame's animation time from the first, its rds-frame, and the frames never shown. */
    frame_times: {type: ParameterType.FLOAT, array: true},
    frame_numbers: {type: ParameterType.INT, array: true},
    frames_shown: {type: ParameterType.INT},
    missed_frames: {type: ParameterType.INT},
  },
};

// --------------------------------------------------------------- units

function positive(value, what) {
  if (!(typeof value === 'number' && Number.isFinite(value) && value > 0)) {
    throw new RangeError(`${what} must be a positive number, not ${value}`);
  }
  return value;
}

// The pixels, unrounded, that make `arcsec` at a viewing distance with
// `pxPerMm` pixels per millimetre: 2 · distance · tan(angle / 2) · pxPerMm.
function pixelsForArcsec(arcsec, distanceMm, pxPerMm) {
  positive(distanceMm, 'the viewing distance');
  positive(pxPerMm, 'the pixels per millimetre');
  return 2 * distanceMm * Math.tan(arcsec / ARCSEC_PER_RADIAN / 2) * pxPerMm;
}

function arcsecForPixels(pixels, distanceMm, pxPerMm) {
  positive(distanceMm, 'the viewing distance');
  positive(pxPerMm, 'the pixels per millimetre');
  return 2 * Math.atan(pixels / pxPerMm / (2 * distanceMm)) * ARCSEC_PER_RADIAN;
}

// To the painter's 1/1024 px, halves away from zero.
function toPainterUnits(pixels) {
  return Math.sign(pixels) * Math.round(Math.abs(pixels) * UNITS_PER_PX) / UNITS_PER_PX;
}

// The sRGB transfer curve and its inverse.
function srgbToLinear(v) {
  return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
}

function linearToSrgb(l) {
  return l <= 0.0031308 ? 12.92 * l : 1.055 * Math.pow(l, 1 / 2.4) - 0.055;
}

// The 8-bit value that carries `gain` times value v's luminance, for each v.
function gainTable(gain) {
  if (!(typeof gain === 'number' && gain >= 0 && gain <= 1)) throw new RangeError(`a gain is 0 to 1, not ${gain}`);
  const table = new Uint8Array(256);
  for (let v = 0; v < 256; v++) table[v] = Math.round(255 * linearToSrgb(gain * srgbToLinear(v / 255)));
  return table;
}

// Gains [red, cyan] under which white gives both eyes the same luminance
// through ideal filters: the brighter primary turned down to the other's.
function balancedAnaglyphGains() {
  return [1, RED_LUMINANCE / CYAN_LUMINANCE];
}

// ------------------------------------------------------------ the canvas

// The canvas's size in device pixels, and where each image goes.
function layout(view, size, separationPx) {
  if (view === 'side-by-side') {
    return {width: size + separationPx, height: size, right: separationPx};
  }
  return {width: size, height: size, right: 0};
}

// The view's RGBA pixels from the two images' (each size × size × 4), into
// `out` when given (a frame's ImageData, kept from frame to frame).
function composeView(view, left, right, size, {separationPx = size, gains = [1, 1], first = 'left'} = {}, out = null) {
  const {width, height} = layout(view, size, separationPx);
  if (out === null) out = new Uint8ClampedArray(width * height * 4);
  else if (out.length !== width * height * 4) throw new RangeError(`the view needs ${width * height * 4} bytes, not ${out.length}`);
  const row = 4 * size;
  if (view === 'side-by-side') {
    for (let y = 0; y < size; y++) {
      out.set(left.subarray(y * row, (y + 1) * row), 4 * y * width);
      out.set(right.subarray(y * row, (y + 1) * row), 4 * (y * width + separationPx));
    }
  } else if (view === 'left-eye' || view === 'right-eye') {
    out.set(view === 'left-eye' ? left : right);
  } else if (view === 'row-interleaved') {
    const [even, odd] = first === 'left' ? [left, right] : [right, left];
    for (let y = 0; y < size; y++) out.set((y % 2 === 0 ? even : odd).subarray(y * row, (y + 1) * row), y * row);
  } else {
    const red = gainTable(gains[0]);
    const cyan = gainTable(gains[1]);
    for (let i = 0; i < out.length; i += 4) {
      out[i] = red[left[i]];
      out[i + 1] = cyan[right[i + 1]];
      out[i + 2] = cyan[right[i + 2]];
      out[i + 3] = 255;
    }
  }
  // Side by side, the gap between the images is black.
  for (let i = 3; i < out.length; i += 4) out[i] = 255;
  return out;
}

// The canvas's backing store in device pixels, its CSS size divided by the
// ratio, and its top left moved onto a device pixel (an even device row for
// the interleaved view): Chromium then snaps the box to that pixel, where a
// fraction of a device pixel would resample the image. A move in the layout,
// not a transform, which would be painted at the fraction.
function placeCanvas(canvas, width, height, ratio, evenRow) {
  canvas.width = width;
  canvas.height = height;
  Object.assign(canvas.style, {
    width: `${width / ratio}px`, height: `${height / ratio}px`, display: 'block', imageRendering: 'pixelated',
    margin: '0 auto', position: 'relative', left: '0px', top: '0px',
  });
  const box = canvas.getBoundingClientRect();
  const x = box.left * ratio;
  const y = box.top * ratio;
  const toX = Math.round(x);
  let toY = Math.round(y);
  if (evenRow && toY % 2 !== 0) toY += 1;
  canvas.style.left = `${(toX - x) / ratio}px`;
  canvas.style.top = `${(toY - y) / ratio}px`;
  return {x: toX, y: toY};
}

// ------------------------------------------------------------ the module

const modules = new WeakMap();

function stereopairModule(given) {
  if (given) return Promise.resolve(given);
  const create = globalThis.createStereopair;
  if (typeof create !== 'function') {
    return Promise.reject(new Error('stereopair-rds needs the stereopair package: load stereopair.js before the experiment, or pass its module as `stereopair`'));
  }
  if (!modules.has(create)) modules.set(create, create());
  return modules.get(create);
}

function optionText(value) {
  return typeof value === 'bigint' ? value.toString() : value;
}

// ------------------------------------------------------------ the plugin

class StereopairRdsPlugin {
  constructor(jsPsych) {
    this.jsPsych = jsPsych;
  }

  async trial(displayElement, trial, onLoad) {
    const sp = await stereopairModule(trial.stereopair);
    if (!VIEWS.includes(trial.view)) throw new RangeError(`the view is one of ${VIEWS.join(', ')}, not ${trial.view}`);
    const frames = trial.frames;
    if (!(Number.isInteger(frames) && frames >= 1)) throw new RangeError(`frames must be a whole number from 1, not ${frames}`);
    if (trial.frame_rate !== null) positive(trial.frame_rate, 'the frame rate');
    const ratio = window.devicePixelRatio || 1;
    const pxPerMm = trial.px_per_mm;
    const distanceMm = trial.viewing_distance_mm;
    if (pxPerMm !== null) positive(pxPerMm, 'the pixels per millimetre');
    if (distanceMm !== null) positive(distanceMm, 'the viewing distance');
    const devicePxPerMm = pxPerMm === null ? null : pxPerMm * ratio;
    if (trial.disparity_arcsec !== null && (devicePxPerMm === null || distanceMm === null)) {
      throw new RangeError('disparity_arcsec needs px_per_mm and viewing_distance_mm');
    }
    if (trial.view === 'side-by-side' && trial.separation_mm !== null) {
      if (devicePxPerMm === null) throw new RangeError('separation_mm needs px_per_mm');
      positive(trial.separation_mm, 'the separation');
    }
    const gains = trial.anaglyph_gains;
    if (!(Array.isArray(gains) && gains.length === 2)) throw new RangeError('anaglyph_gains is [red, cyan]');
    gains.forEach((gain) => gainTable(gain));
    if (!['left', 'right'].includes(trial.interleave_first)) {
      throw new RangeError(`interleave_first is left or right, not ${trial.interleave_first}`);
    }

    const session = new sp.Session();
    try {
      // Every session starts from the same state: what the trial sets is all
      // that differs.
      for (const [name, value] of Object.entries(trial.rds || {})) session.setOption(name, value);
      if (trial.disparity_arcsec !== null) {
        session.setOption('rds-disparity', toPainterUnits(pixelsForArcsec(trial.disparity_arcsec, distanceMm, devicePxPerMm)));
      }
      const firstFrame = Number(session.option('rds-frame'));
      const size = session.width;
      const used = {};
      for (const [name, value] of Object.entries(session.options)) {
        if (name === 'image-size' || name.startsWith('rds-')) used[name] = optionText(value);
      }
      const disparityPx = toPainterUnits(Number(used['rds-disparity']));

      let separationPx = size;
      if (trial.view === 'side-by-side' && trial.separation_mm !== null) {
        separationPx = Math.round(trial.separation_mm * devicePxPerMm);
        if (separationPx < size) {
          throw new RangeError(`the images (${size} device pixels wide) do not fit ${trial.separation_mm} mm (${separationPx} device pixels) apart`);
        }
      }
      const {width, height} = layout(trial.view, size, separationPx);

      displayElement.innerHTML = '<div id="jspsych-stereopair-rds-stimulus"><canvas id="jspsych-stereopair-rds-canvas"></canvas></div>' +
        (trial.prompt === null ? '' : trial.prompt);
      const canvas = displayElement.querySelector('#jspsych-stereopair-rds-canvas');
      const evenRow = trial.view === 'row-interleaved';
      let place = placeCanvas(canvas, width, height, ratio, evenRow);
      // Placed again just before the first frame: the page may have moved it since (a font loaded).
      const placeAgain = () => {
        place = placeCanvas(canvas, width, height, ratio, evenRow);
      };
      const context = canvas.getContext('2d');
      const left = new Uint8ClampedArray(size * size * 4);
      const right = new Uint8ClampedArray(size * size * 4);
      const image = new ImageData(width, height);

      const paint = (frame) => {
        session.setOption('rds-frame', frame);
        session.drawRds();
        session.copyLeftTo(left);
        session.copyRightTo(right);
        composeView(trial.view, left, right, size, {separationPx, gains, first: trial.interleave_first}, image.data);
        context.putImageData(image, 0, 0);
      };

      const result = await this.present({trial, paint, frames, firstFrame, canvas, context, onLoad, placeAgain});
      const tokens = Object.entries(used).map(([name, value]) => `${name}=${value}`);
      return {
        response: result.response,
        rt: result.rt,
        correct: trial.correct_choice === null || result.response === null ? null
          : this.jsPsych.pluginAPI.compareKeys(result.response, trial.correct_choice),
        view: trial.view,
        rds: used,
        batch_tokens: [...tokens, 'draw-rds'].join(' '),
        disparity_px: disparityPx,
        disparity_arcsec: devicePxPerMm === null || distanceMm === null ? null
          : arcsecForPixels(disparityPx, distanceMm, devicePxPerMm),
        device_pixel_ratio: ratio,
        px_per_mm: pxPerMm,
        device_px_per_mm: devicePxPerMm,
        viewing_distance_mm: distanceMm,
        separation_px: trial.view === 'side-by-side' ? separationPx : null,
        separation_mm: trial.view === 'side-by-side' && devicePxPerMm !== null ? separationPx / devicePxPerMm : null,
        anaglyph_gains: trial.view === 'anaglyph' ? [...gains] : null,
        interleave_first: trial.view === 'row-interleaved' ? trial.interleave_first : null,
        canvas_device_x: place.x,
        canvas_device_y: place.y,
        frame_times: frames > 1 ? result.frameTimes : null,
        frame_numbers: frames > 1 ? result.frameNumbers : null,
        frames_shown: result.frameTimes.length,
        missed_frames: frames > 1 ? result.missed : null,
      };
    } finally {
      session.delete();
    }
  }

  // The frames, one per animation frame (or at `frame_rate`), and the answer,
  // timed from the first frame's animation time.
  present({trial, paint, frames, firstFrame, canvas, context, onLoad, placeAgain}) {
    return new Promise((resolve, reject) => {
      const frameTimes = [];
      const frameNumbers = [];
      let start = null;
      let lastIndex = -1;
      let painted = 0;
      let ended = false;
      let response = null;
      let rt = null;

      const finish = () => {
        if (ended) return;
        ended = true;
        document.removeEventListener('keydown', onKey);
        this.jsPsych.pluginAPI.clearAllTimeouts();
        resolve({response, rt, frameTimes: frameTimes.map((t) => t - frameTimes[0]), frameNumbers,
                 missed: lastIndex + 1 - painted});
      };

      const onKey = (event) => {
        if (start === null || response !== null || event.repeat) return;
        const key = event.key;
        const valid = trial.choices === 'ALL_KEYS' ||
          (trial.choices !== 'NO_KEYS' && trial.choices.some((choice) => this.jsPsych.pluginAPI.compareKeys(key, choice)));
        if (!valid) return;
        response = key;
        rt = event.timeStamp - start;
        if (trial.response_ends_trial) finish();
      };
      document.addEventListener('keydown', onKey);

      const tick = (time) => {
        if (ended) return;
        try {
          if (start === null) {
            placeAgain();
            start = time;
            if (trial.trial_duration !== null) this.jsPsych.pluginAPI.setTimeout(finish, trial.trial_duration);
          }
          const index = trial.frame_rate === null ? lastIndex + 1
            : Math.floor((time - start) * trial.frame_rate / 1000 + 1e-6);
          if (index >= frames) {
            // The noise is over: a blank canvas until the answer.
            context.fillStyle = 'black';
            context.fillRect(0, 0, canvas.width, canvas.height);
            lastIndex = frames - 1;
            return;
          }
          if (index !== lastIndex) {
            paint(firstFrame + index);
            frameTimes.push(time);
            frameNumbers.push(firstFrame + index);
            painted++;
            lastIndex = index;
            if (painted === 1 && onLoad) onLoad();
          }
          if (frames > 1) requestAnimationFrame(tick);
        } catch (error) {
          ended = true;
          document.removeEventListener('keydown', onKey);
          reject(error);
        }
      };
      requestAnimationFrame(tick);
    });
  }
}
StereopairRdsPlugin.info = info;
// The arithmetic, for pages and tests.
StereopairRdsPlugin.pixelsForArcsec = pixelsForArcsec;
StereopairRdsPlugin.arcsecForPixels = arcsecForPixels;
StereopairRdsPlugin.gainTable = gainTable;
StereopairRdsPlugin.balancedAnaglyphGains = balancedAnaglyphGains;
StereopairRdsPlugin.composeView = composeView;
