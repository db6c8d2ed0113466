// A page's program written against the plugin's declarations: it must
// type-check under --strict, and each line marked @ts-expect-error must not.
import jsPsychStereopairRds, { StereopairRdsData, StereopairRdsView } from '@stereopair/jspsych-plugin-rds';
import { initJsPsych } from 'jspsych';

const jsPsych = initJsPsych();
const view: StereopairRdsView = 'row-interleaved';
const gains: [number, number] = jsPsychStereopairRds.balancedAnaglyphGains();
const pixels: number = jsPsychStereopairRds.pixelsForArcsec(60, 570, 3.5);
const arcsec: number = jsPsychStereopairRds.arcsecForPixels(pixels, 570, 3.5);
const table: Uint8Array = jsPsychStereopairRds.gainTable(gains[1]);
const name: 'stereopair-rds' = jsPsychStereopairRds.info.name;
const record = (data: StereopairRdsData): string => `${data.batch_tokens} ${data.rds['rds-seed']} ${data.disparity_px}`;
jsPsych.run([{
  type: jsPsychStereopairRds,
  view,
  rds: { 'image-size': 256, 'rds-seed': 12345n },
  disparity_arcsec: arcsec,
  px_per_mm: 3.5,
  viewing_distance_mm: 570,
  on_finish: (data: StereopairRdsData) => record(data),
}]);

// @ts-expect-error: the views are five names
const wrongView: StereopairRdsView = 'top-bottom';
// @ts-expect-error: lengths are numbers
jsPsychStereopairRds.pixelsForArcsec('60', 570, 3.5);
// @ts-expect-error: the gains are a pair
const wrongGains: [number, number, number] = jsPsychStereopairRds.balancedAnaglyphGains();
// @ts-expect-error: the name is the plugin's
const wrongName: 'canvas-keyboard-response' = jsPsychStereopairRds.info.name;

export { table, name, wrongView, wrongGains, wrongName };
