// A stereo threshold study in jsPsych 8: consent, fullscreen, the screen's
// pixel size and the viewing distance from jsPsych's virtual chinrest,
// instructions, practice with a check for reversed fusion, a Bayesian
// staircase in arcsec with catch trials (staircase.mjs), and a debrief. Each
// trial is the research random-dot stereogram, shown by the stereopair-rds
// plugin with one image pixel on one device pixel; the participant says
// whether the central square stands in front (F) or behind (J).
//
// Chosen by the page's address:
//   ?view=side-by-side     two images 50 mm apart, centre to centre, for free
//                          fusion with parallel eyes (&separation_mm=N for a
//                          mirror stereoscope)
//   ?view=anaglyph         red-cyan glasses, red on the left eye; gains that
//                          give both eyes white of one luminance
//   ?view=row-interleaved  a passive 3D monitor, the left image on even rows
//                          (&first=right when the monitor's first row goes to
//                          the right eye)
//   ?trials=N              staircase trials that are not catch trials (40)
//   ?px_per_mm=P&distance_mm=D  a lab's known display (CSS pixels per mm)
//                          and viewing distance, in place of the chinrest
//   ?save=server           post the CSV to data/ beside the page (serve.js
//                          --data DIR stores it), a download if that fails
// Under JATOS (a /publix/ address) the CSV goes to jatos.submitResultData.
//
// Every session of the painter starts from the same state, so every
// participant would see the same dots: each participant draws a 64-bit seed
// of their own from crypto.getRandomValues, and trial k uses seed + k. Both
// are in the data, with every option, so each trial's pair can be painted
// again (the row's batch_tokens, given to stereopair-batch).

import {Staircase} from './staircase.mjs';

const params = new URLSearchParams(location.search);
const view = ['anaglyph', 'row-interleaved'].includes(params.get('view')) ? params.get('view') : 'side-by-side';
const trials = Math.max(1, Math.floor(Number(params.get('trials'))) || 40);
const saveToServer = params.get('save') === 'server';
const knownPxPerMm = Number(params.get('px_per_mm')) || null;
const knownDistanceMm = Number(params.get('distance_mm')) || null;
const separationMm = Number(params.get('separation_mm')) || 50;
const interleaveFirst = params.get('first') === 'right' ? 'right' : 'left';
const underJatos = location.pathname.includes('/publix/');

// Sizes on the screen, in millimetres: the images fit the separation with a gap.
const IMAGE_MM = view === 'side-by-side' ? Math.min(40, separationMm - 10) : 50;
const DOT_MM = 0.5;
const BORDER_MM = 2;
const PRACTICE_ARCSEC = 600;
const PRACTICE_ROUNDS = 2;  // at most: one more after answers that came out reversed
const KEYS = {near: 'f', far: 'j'};

const participantSeed = crypto.getRandomValues(new BigUint64Array(1))[0];
const participantId = `study-${participantSeed.toString(16).padStart(16, '0')}`;
const filename = `${participantId}.csv`;

const jsPsych = initJsPsych({on_finish: save});

let display = knownPxPerMm && knownDistanceMm ? {pxPerMm: knownPxPerMm, distanceMm: knownDistanceMm, source: 'given'} : null;
let trialIndex = 0;
let onScreen = null;
let practiceRounds = 0;
let consented = false;
let staircase = null;

// The painter's options for this participant's next trial, in device pixels.
function rdsOptions() {
  const devicePxPerMm = display.pxPerMm * window.devicePixelRatio;
  const whole = (mm, least) => Math.max(least, Math.round(mm * devicePxPerMm));
  const seed = BigInt.asUintN(64, participantSeed + BigInt(trialIndex++));
  return {
    'image-size': Math.min(4096, whole(IMAGE_MM, 64)),
    'rds-seed': seed,
    'rds-dot-size': Math.min(256, whole(DOT_MM, 1)),
    'rds-border': whole(BORDER_MM, 1),
    'rds-fixation': view === 'side-by-side' ? 'nonius' : 'cross',
  };
}

// One stereogram trial; `getTrial` gives its depth and signed arcsec.
// Its parameters are set at its start, from the display measured by then.
function stereogramTrial(phase, getTrial) {
  let current = null;
  return {
    type: jsPsychStereopairRds,
    view,
    interleave_first: interleaveFirst,
    choices: [KEYS.near, KEYS.far],
    prompt: '<p>Is the central square in front (<b>F</b>) or behind (<b>J</b>)?</p>',
    on_start: (trial) => {
      current = getTrial();
      onScreen = {phase, depth: current.depth, disparity_arcsec: current.disparity_arcsec};
      Object.assign(trial, {
        stereopair: stereopairModule,
        rds: rdsOptions(),
        px_per_mm: display.pxPerMm,
        viewing_distance_mm: display.distanceMm,
        separation_mm: view === 'side-by-side' ? separationMm : null,
        anaglyph_gains: jsPsychStereopairRds.balancedAnaglyphGains(),
        disparity_arcsec: current.disparity_arcsec,
        correct_choice: current.depth === 'catch' ? null : KEYS[current.depth],
      });
    },
    on_finish: (data) => {
      onScreen = null;
      data.phase = phase;
      data.practice_round = phase === 'practice' ? practiceRounds + 1 : null;
      data.depth = current.depth;
      data.answer_depth = data.response === KEYS.near ? 'near' : 'far';
      Object.assign(data, current.record ? current.record(data.answer_depth) : {});
    },
  };
}

// ------------------------------------------------------------ the steps

const consent = {
  type: jsPsychHtmlButtonResponse,
  stimulus: `<div style="max-width: 40em; text-align: left">
    <h2>Consent</h2>
    <p>This study measures how small a difference in depth you can see between the two eyes' images.
    It takes about 10 minutes. You may stop at any time by closing the page; nothing is kept then.</p>
    <p><b>What is stored:</b> your answers and response times; the size of your screen's pixels and
    your distance from the screen as measured here; your browser's pixel ratio; each picture's settings
    and a random number that made its dots. <b>What is not stored:</b> your name, your IP address, your
    browser or operating system, or anything else that identifies you.</p>
    <p>Do you agree to take part?</p></div>`,
  choices: ['I agree', 'I do not agree'],
  data: {phase: 'consent'},
  on_finish: (data) => {
    consented = data.response === 0;
    if (!consented) jsPsych.abortExperiment('<p>You did not agree to take part. Nothing has been kept. You may close this page.</p>');
  },
};

const fullscreen = {type: jsPsychFullscreen, fullscreen_mode: true, data: {phase: 'fullscreen'}};

const chinrest = {
  timeline: [{
    type: jsPsychVirtualChinrest,
    // No rescaling of the page: the stereogram's pixels must stay device pixels.
    resize_units: 'none',
    blindspot_reps: 3,
    data: {phase: 'chinrest'},
    on_finish: (data) => {
      display = {pxPerMm: data.px2mm, distanceMm: data.view_dist_mm, source: 'chinrest'};
    },
  }],
  conditional_function: () => display === null,
};

const viewing = {
  'side-by-side': `<p>Two patterns of dots appear side by side. Relax your eyes as if looking through the
    screen at something far away, so that the two patterns drift together into one in the middle.
    Do not cross your eyes. The two short lines at the centre should line up, one above the other.</p>`,
  'anaglyph': '<p>Put on the red-cyan glasses, red over the <b>left</b> eye.</p>',
  'row-interleaved': '<p>Put on the 3D glasses that came with the monitor.</p>',
}[view];

const instructions = {
  type: jsPsychInstructions,
  pages: [
    viewing,
    `<p>In the fused pattern a square stands out from its surround, in front of it or behind it.
     Press <b>F</b> if it is in front, <b>J</b> if it is behind. Some squares are hard to see: then guess.</p>`,
    '<p>First a few easy practice trials.</p>',
  ],
  show_clickable_nav: true,
  data: {phase: 'instructions'},
};

// Practice at a disparity anyone can see, near and far twice each. Answers
// that come out reversed mean crossed eyes (side by side) or glasses worn the
// wrong way round: the participant is told, and practises once more.
function practiceBlock() {
  const depths = jsPsych.randomization.shuffle(['near', 'far', 'near', 'far']);
  let index = 0;
  const trial = stereogramTrial('practice', () => {
    const depth = depths[index++ % depths.length];
    return {depth, disparity_arcsec: depth === 'near' ? -PRACTICE_ARCSEC : PRACTICE_ARCSEC};
  });
  const feedback = {
    type: jsPsychHtmlButtonResponse,
    stimulus: () => (jsPsych.data.get().last(1).values()[0].correct ? '<p>Right.</p>' : '<p>Not quite.</p>'),
    choices: ['Next'],
    data: {phase: 'feedback'},
  };
  return {timeline: [trial, feedback], repetitions: depths.length};
}

const reversedWarning = {
  'side-by-side': 'you are probably crossing your eyes, which turns near into far. Relax them, as if looking far behind the screen.',
  'anaglyph': 'the glasses may be the wrong way round: red goes over the left eye.',
  'row-interleaved': 'the glasses may be the wrong way round, or the monitor sends its first row to the other eye.',
}[view];
const practice = {
  timeline: [
    practiceBlock(),
    {
      timeline: [{
        type: jsPsychHtmlButtonResponse,
        stimulus: `<p>Most of your answers were the reverse of the right ones: ${reversedWarning} Let us practise again.</p>`,
        choices: ['Practise again'],
        data: {phase: 'fusion-warning'},
      }],
      conditional_function: () => fusionCheck().reversed && practiceRounds + 1 < PRACTICE_ROUNDS,
    },
  ],
  loop_function: () => {
    practiceRounds++;
    return fusionCheck().reversed && practiceRounds < PRACTICE_ROUNDS;
  },
};

// The last practice round: reversed when at least three of its four answers are wrong.
function fusionCheck() {
  const round = jsPsych.data.get().filter({phase: 'practice'}).last(4);
  const wrong = round.filter({correct: false}).count();
  return {wrong, reversed: round.count() === 4 && wrong >= 3};
}

const staircaseTrial = stereogramTrial('staircase', () => {
  const next = staircase.next();
  return {
    depth: next.depth,
    disparity_arcsec: next.disparity_arcsec,
    record: (answer) => {
      const recorded = staircase.record(answer);
      return {
        staircase_trial: recorded.trial, catch_trial: recorded.catch, asked_arcsec: recorded.asked_arcsec,
        threshold_arcsec: staircase.threshold(), threshold_sd_log10: staircase.sd(),
      };
    },
  };
});

const measurement = {
  timeline: [{
    type: jsPsychHtmlButtonResponse,
    stimulus: '<p>Now the measurement. There is no feedback from here on.</p>',
    choices: ['Start'],
    data: {phase: 'start'},
    on_finish: () => {
      staircase = new Staircase({catchRate: 0.1, maxArcsec: 600});
    },
  }, {
    timeline: [staircaseTrial],
    loop_function: () => staircase.count < trials,
  }],
};

const debrief = {
  type: jsPsychHtmlButtonResponse,
  stimulus: () => `<div style="max-width: 40em; text-align: left"><h2>Thank you</h2>
    <p>Your stereo threshold came out at about <b>${Math.round(staircase.threshold())} seconds of arc</b>:
    the smallest difference in depth between the eyes' images that you saw on about 80 % of trials.
    Most people with good binocular vision reach 20 to 60.</p>
    <p>Some trials had no depth at all (catch trials); they show whether answers follow the pictures.</p></div>`,
  choices: ['Finish'],
  data: {phase: 'debrief'},
};

// ------------------------------------------------------------ the data

function summary() {
  return {
    phase: 'summary', participant_id: participantId,
    threshold_arcsec: staircase ? staircase.threshold() : null,
    threshold_sd_log10: staircase ? staircase.sd() : null,
    staircase_trials: staircase ? staircase.count : 0,
    practice_rounds: practiceRounds,
    // Still reversed after the second round: the thresholds mean little.
    fusion_check: practiceRounds === 0 ? null : fusionCheck().reversed ? 'reversed' : 'passed',
    display_source: display ? display.source : null,
  };
}

function saveLocally() {
  jsPsych.data.get().localSave('csv', filename);
}

async function save() {
  if (!consented) return;
  jsPsych.data.get().push(summary());
  const csv = jsPsych.data.get().csv();
  const shown = (text) => {
    jsPsych.getDisplayElement().innerHTML = `<p>${text}</p>`;
  };
  try {
    if (underJatos) {
      await jatos.submitResultData(csv);
      shown('Your data have been sent. You may close this page.');
    } else if (saveToServer) {
      const response = await fetch(`data/${filename}`, {method: 'POST', headers: {'Content-Type': 'text/csv'}, body: csv});
      if (!response.ok) throw new Error(`the server answered ${response.status}`);
      shown('Your data have been sent. You may close this page.');
    } else {
      saveLocally();
      shown(`The data are saved as ${filename}.`);
    }
  } catch {
    // The data are kept either way.
    saveLocally();
    shown(`The data could not be sent; they are saved as ${filename} on this computer.`);
  }
}

// ------------------------------------------------------------ the run

// JATOS serves its own jatos.js beside the study's files.
async function loadJatos() {
  await new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = 'jatos.js';
    script.onload = resolve;
    script.onerror = () => reject(new Error('jatos.js did not load'));
    document.head.append(script);
  });
  await new Promise((resolve) => jatos.onLoad(resolve));
}

if (underJatos) await loadJatos();
const stereopairModule = await createStereopair();
jsPsych.data.addProperties({
  participant_id: participantId, participant_seed: participantSeed.toString(), study_view: view,
});

// For the console (and the tests).
window.study = {
  jsPsych, participantId, participantSeed, filename,
  display: () => display, staircase: () => staircase, onScreen: () => onScreen,
};

await jsPsych.run([consent, fullscreen, chinrest, instructions, practice, measurement, debrief]);
