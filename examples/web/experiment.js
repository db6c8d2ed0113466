// A jsPsych experiment with a fresh stereo pair on every trial: a dense
// random-dot stereogram whose central square carries the trial's disparity.
// The participant says whether the square stands in front (F) or behind (J).
// A negative disparity is crossed: the square is near, in front; a positive
// one is uncrossed: far, behind.
//
// Chosen by the page's address:
//   ?view=side-by-side  left image left, right image right: a mirror
//                       stereoscope, or free fusion with parallel eyes
//   ?view=anaglyph      one image for red-cyan glasses: the left image's
//                       red in red, the right image's green and blue in
//                       green and blue
//   ?mode=static        one pair per trial, shown until the answer (default)
//   ?mode=dynamic       dynamic noise: a fresh pair on every display frame
//                       for &duration=MS (default 1000), then a blank
//                       canvas until the answer
//   ?repetitions=N      each disparity N times (default 2)
//   ?save=server        post the CSV to data/ beside the page (serve.js
//                       --data DIR stores it), a download if that fails
//
// Both views paint the square black and white like the rest (square=plain)
// and part every disparity exactly (disparity-split=exact, odd steps too), so
// that only the disparity, not colour, tells the square from its ground.
//
// Each participant starts from a random state of their own (from
// crypto.getRandomValues), so each sees other dots. Each trial's data holds
// the response, whether it was correct, and what remakes its pair: the
// options, every field's text and the random state before the draw, also as
// the batch tool's tokens (stereopair-batch TOKENS... save-left=L.bmp
// save-right=R.bmp paints the same pixels). In dynamic mode every frame's
// draw moves the random state on, so frame k (from 0) is remade by the
// trial's tokens followed by k more draw-julesz.
//
// At the end the page shows the accuracy and saves all data as CSV.

(async function () {
  const params = new URLSearchParams(location.search);
  const view = params.get('view') === 'anaglyph' ? 'anaglyph' : 'side-by-side';
  const mode = params.get('mode') === 'dynamic' ? 'dynamic' : 'static';
  const duration = Math.max(1, Number(params.get('duration')) || 1000);
  const repetitions = Math.max(1, Number(params.get('repetitions')) || 2);
  const saveToServer = params.get('save') === 'server';
  const disparities = [-8, -4, 4, 8];
  const gap = 40;  // pixels between the two images side by side
  const size = 300;

  // The module is loaded, and the session made, before the experiment runs.
  const sp = await createStereopair();
  const session = new sp.Session();
  session.setOption('square', 'plain');
  session.setOption('disparity-split', 'exact');
  // Any 32-bit value is a valid random state.
  const participantState = crypto.getRandomValues(new Uint32Array(1))[0];
  session.randomState = participantState;
  // The display's frame interval, from frames with nothing drawn: a frame of
  // dynamic noise that comes more than 1.5 intervals after the one before
  // has missed at least one refresh.
  const frameInterval = mode === 'dynamic' ? Math.round(await measureFrameInterval(30) * 1000) / 1000 : null;

  const filename = `stereopair-${participantState}.csv`;
  const jsPsych = initJsPsych({on_finish: finish});
  jsPsych.data.addProperties({participant_state: participantState, mode});
  if (mode === 'dynamic') jsPsych.data.addProperties({frame_interval: frameInterval});

  // What the trial on screen shows, and what remakes it; in dynamic mode,
  // its frames' times so far.
  let current = null;
  let animation = null;

  function measureFrameInterval(frames) {
    return new Promise((resolve) => {
      const times = [];
      const tick = (time) => {
        times.push(time);
        if (times.length <= frames) return requestAnimationFrame(tick);
        const intervals = times.slice(1).map((t, i) => t - times[i]).sort((a, b) => a - b);
        resolve(intervals[Math.floor(intervals.length / 2)]);
      };
      requestAnimationFrame(tick);
    });
  }

  // The trial's record, before its first draw.
  function trialRecord(disparity) {
    session.setField('disparity', disparity);
    const randomState = session.randomState;
    const options = session.options;
    const fields = {};
    for (const field of sp.fields) fields[field.name] = session.field(field.name);
    const tokens = Object.keys(options).map((name) => `${name}=${options[name]}`);
    for (const field of sp.fields) tokens.push(`${field.name}=${fields[field.name]}`);
    tokens.push(`state=${randomState}`, 'draw-julesz');
    return {
      view, disparity, correct_answer: disparity < 0 ? 'near' : 'far',
      options, fields, random_state: randomState, tokens,
      // The same tokens as one CSV column; none of them holds a space.
      batch_tokens: tokens.join(' '),
    };
  }

  // Red from the left image, green and blue from the right: into the right
  // image's own bytes, which the next frame copies afresh.
  function anaglyph(left, right) {
    for (let i = 0; i < right.data.length; i += 4) right.data[i] = left.data[i];
    return right;
  }

  function blank(canvas) {
    const context = canvas.getContext('2d');
    context.fillStyle = 'black';
    context.fillRect(0, 0, canvas.width, canvas.height);
  }

  // A fresh pair drawn and put on the canvas. The images are copied into
  // two ImageData kept from frame to frame: a new array per image and frame
  // would cost more than the painting.
  const leftImage = new ImageData(size, size);
  const rightImage = new ImageData(size, size);
  function paintPair(canvas) {
    session.drawJulesz();
    session.copyLeftTo(leftImage.data);
    session.copyRightTo(rightImage.data);
    const context = canvas.getContext('2d');
    if (view === 'anaglyph') {
      context.putImageData(anaglyph(leftImage, rightImage), 0, 0);
    } else {
      context.putImageData(leftImage, 0, 0);
      context.putImageData(rightImage, size + gap, 0);
    }
  }

  // Dynamic noise: one pair per animation frame until `duration` has passed
  // since the first, or the trial ends. The frames' times are the
  // requestAnimationFrame timestamps.
  function animate(canvas) {
    const run = animation;  // this trial's: a late frame must not see the next trial's
    const {times} = run;
    const frame = (time) => {
      if (run.ended) return;
      if (times.length > 0 && time - times[0] >= duration) return blank(canvas);
      times.push(time);
      paintPair(canvas);
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }

  const trial = {
    type: jsPsychCanvasKeyboardResponse,
    canvas_size: view === 'anaglyph' ? [size, size] : [size, 2 * size + gap],
    choices: ['f', 'j'],
    prompt: '<p>Is the central square in front (<b>F</b>) or behind (<b>J</b>)?</p>',
    on_start: () => {
      current = trialRecord(jsPsych.evaluateTimelineVariable('disparity'));
      animation = {times: [], ended: false};
    },
    stimulus: (canvas) => {
      blank(canvas);
      if (mode === 'dynamic') animate(canvas); else paintPair(canvas);
    },
    on_finish: (data) => {
      animation.ended = true;
      Object.assign(data, current);
      data.answer = data.response === 'f' ? 'front' : 'behind';
      data.answer_depth = data.response === 'f' ? 'near' : 'far';
      data.correct = data.answer_depth === data.correct_answer;
      if (mode === 'dynamic') {
        // Milliseconds from the first frame.
        const {times} = animation;
        data.frame_times = times.map((time) => Math.round((time - times[0]) * 1000) / 1000);
        data.frame_count = times.length;
        data.missed_frames = times.slice(1).filter((time, i) => time - times[i] > 1.5 * frameInterval).length;
      }
    },
  };

  const timeline = [{
    timeline: [trial],
    timeline_variables: disparities.map((disparity) => ({disparity})),
    repetitions,
    randomize_order: true,
  }];

  // The accuracy as a last row of the data, on screen, and the data saved.
  function finish() {
    const trials = jsPsych.data.get().filter({trial_type: 'canvas-keyboard-response'});
    const correct = trials.filter({correct: true}).count();
    const accuracy = correct / trials.count();
    jsPsych.data.get().push({
      trial_type: 'summary', participant_state: participantState, mode,
      trials: trials.count(), correct_count: correct, accuracy,
    });
    jsPsych.getDisplayElement().innerHTML =
      `<p>You answered ${correct} of ${trials.count()} correctly (${Math.round(100 * accuracy)}%).</p>` +
      `<p>The data are saved as ${filename}.</p>`;
    if (!saveToServer) return jsPsych.data.get().localSave('csv', filename);
    fetch(`data/${filename}`, {method: 'POST', headers: {'Content-Type': 'text/csv'}, body: jsPsych.data.get().csv()})
      .then((response) => {
        if (!response.ok) throw new Error(`the server answered ${response.status}`);
      })
      .catch(() => jsPsych.data.get().localSave('csv', filename));  // the data are kept either way
  }

  // For the console (and the tests): the module, the session and jsPsych.
  window.example = {
    sp, session, jsPsych, participantState, filename,
    current: () => current,
    framesShown: () => animation ? animation.times.length : 0,
  };
  await jsPsych.run(timeline);
})();
