// A jsPsych experiment with a fresh stereo pair on every trial: a dense
// random-dot stereogram whose central square carries the trial's disparity.
// The participant says whether the square stands in front (F) or behind (J).
//
// Two views, chosen by the page's address:
//   ?view=side-by-side  left image left, right image right: a mirror
//                       stereoscope, or free fusion with parallel eyes
//   ?view=anaglyph      one image for red-cyan glasses: the left image's
//                       red in red, the right image's green and blue in
//                       green and blue
// and ?repetitions=N (each disparity N times, default 2).
//
// Both views paint the square black and white like the rest (square=plain)
// and part every disparity exactly (disparity-split=exact, odd steps too), so
// that only the disparity, not colour, tells the square from its ground.
//
// Each trial's data holds the response and what remakes its pair: the
// options, every field's text and the random state before the draw, also as
// the batch tool's tokens (stereopair-batch TOKENS... save-left=L.bmp
// save-right=R.bmp paints the same pixels).

(async function () {
  const params = new URLSearchParams(location.search);
  const view = params.get('view') === 'anaglyph' ? 'anaglyph' : 'side-by-side';
  const repetitions = Math.max(1, Number(params.get('repetitions')) || 2);
  const disparities = [-8, -4, 4, 8];
  const gap = 40;  // pixels between the two images side by side
  const size = 300;

  // The module is loaded, and the session made, before the experiment runs.
  const sp = await createStereopair();
  const session = new sp.Session();
  session.setOption('square', 'plain');
  session.setOption('disparity-split', 'exact');

  const jsPsych = initJsPsych({
    on_finish: () => jsPsych.data.displayData('json'),
  });

  // What the trial on screen shows, and what remakes it.
  let current = null;

  function drawPair(disparity) {
    session.setField('disparity', disparity);
    const randomState = session.randomState;
    session.drawJulesz();
    const options = session.options;
    const fields = {};
    for (const field of sp.fields) fields[field.name] = session.field(field.name);
    const tokens = Object.keys(options).map((name) => `${name}=${options[name]}`);
    for (const field of sp.fields) tokens.push(`${field.name}=${fields[field.name]}`);
    tokens.push(`state=${randomState}`, 'draw-julesz');
    return {
      left: session.left,
      right: session.right,
      record: {view, disparity, options, fields, random_state: randomState, tokens},
    };
  }

  // Red from the left image, green and blue from the right.
  function anaglyph(left, right) {
    const out = new Uint8ClampedArray(right);
    for (let i = 0; i < out.length; i += 4) out[i] = left[i];
    return out;
  }

  function paint(canvas) {
    const context = canvas.getContext('2d');
    context.fillStyle = 'black';
    context.fillRect(0, 0, canvas.width, canvas.height);
    if (view === 'anaglyph') {
      context.putImageData(new ImageData(anaglyph(current.left, current.right), size, size), 0, 0);
    } else {
      context.putImageData(new ImageData(current.left, size, size), 0, 0);
      context.putImageData(new ImageData(current.right, size, size), size + gap, 0);
    }
  }

  const trial = {
    type: jsPsychCanvasKeyboardResponse,
    canvas_size: view === 'anaglyph' ? [size, size] : [size, 2 * size + gap],
    choices: ['f', 'j'],
    prompt: '<p>Is the central square in front (<b>F</b>) or behind (<b>J</b>)?</p>',
    on_start: () => {
      current = drawPair(jsPsych.evaluateTimelineVariable('disparity'));
    },
    stimulus: paint,
    on_finish: (data) => {
      Object.assign(data, current.record);
      data.answer = data.response === 'f' ? 'front' : 'behind';
    },
  };

  const timeline = [{
    timeline: [trial],
    timeline_variables: disparities.map((disparity) => ({disparity})),
    repetitions,
    randomize_order: true,
  }];

  // For the console (and the tests): the module, the session and jsPsych.
  window.example = {sp, session, jsPsych, current: () => current && current.record};
  await jsPsych.run(timeline);
})();
