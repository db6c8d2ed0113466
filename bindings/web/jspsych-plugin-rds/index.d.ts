// Declarations of @stereopair/jspsych-plugin-rds @version@: the plugin class
// jsPsych 8 takes as a trial's `type`, with its parameters and data.
import { JsPsych, JsPsychPlugin, ParameterType, TrialType } from 'jspsych';

declare const info: {
  readonly name: 'stereopair-rds';
  readonly version: string;
  readonly parameters: {
    readonly stereopair: { readonly type: ParameterType.OBJECT; readonly default: null };
    readonly rds: { readonly type: ParameterType.OBJECT; readonly default: {} };
    readonly disparity_arcsec: { readonly type: ParameterType.FLOAT; readonly default: null };
    readonly px_per_mm: { readonly type: ParameterType.FLOAT; readonly default: null };
    readonly viewing_distance_mm: { readonly type: ParameterType.FLOAT; readonly default: null };
    readonly view: {
      readonly type: ParameterType.SELECT;
      readonly options: readonly StereopairRdsView[];
      readonly default: 'side-by-side';
    };
    readonly separation_mm: { readonly type: ParameterType.FLOAT; readonly default: null };
    readonly anaglyph_gains: { readonly type: ParameterType.FLOAT; readonly array: true; readonly default: readonly [1, 1] };
    readonly interleave_first: {
      readonly type: ParameterType.SELECT;
      readonly options: readonly ['left', 'right'];
      readonly default: 'left';
    };
    readonly frames: { readonly type: ParameterType.INT; readonly default: 1 };
    readonly frame_rate: { readonly type: ParameterType.FLOAT; readonly default: null };
    readonly choices: { readonly type: ParameterType.KEYS; readonly default: 'ALL_KEYS' };
    readonly correct_choice: { readonly type: ParameterType.KEY; readonly default: null };
    readonly trial_duration: { readonly type: ParameterType.INT; readonly default: null };
    readonly response_ends_trial: { readonly type: ParameterType.BOOL; readonly default: true };
    readonly prompt: { readonly type: ParameterType.HTML_STRING; readonly default: null };
  };
  readonly data: {
    readonly response: { readonly type: ParameterType.STRING };
    readonly rt: { readonly type: ParameterType.FLOAT };
    readonly correct: { readonly type: ParameterType.BOOL };
    readonly view: { readonly type: ParameterType.STRING };
    readonly rds: { readonly type: ParameterType.OBJECT };
    readonly batch_tokens: { readonly type: ParameterType.STRING };
    readonly disparity_px: { readonly type: ParameterType.FLOAT };
    readonly disparity_arcsec: { readonly type: ParameterType.FLOAT };
    readonly device_pixel_ratio: { readonly type: ParameterType.FLOAT };
    readonly px_per_mm: { readonly type: ParameterType.FLOAT };
    readonly device_px_per_mm: { readonly type: ParameterType.FLOAT };
    readonly viewing_distance_mm: { readonly type: ParameterType.FLOAT };
    readonly separation_px: { readonly type: ParameterType.INT };
    readonly separation_mm: { readonly type: ParameterType.FLOAT };
    readonly canvas_device_x: { readonly type: ParameterType.INT };
    readonly canvas_device_y: { readonly type: ParameterType.INT };
    readonly frame_times: { readonly type: ParameterType.FLOAT; readonly array: true };
    readonly frame_numbers: { readonly type: ParameterType.INT; readonly array: true };
    readonly frames_shown: { readonly type: ParameterType.INT };
    readonly missed_frames: { readonly type: ParameterType.INT };
  };
};

type Info = typeof info;

export type StereopairRdsView = 'side-by-side' | 'anaglyph' | 'row-interleaved' | 'left-eye' | 'right-eye';

/** What one trial records. */
export interface StereopairRdsData {
  response: string | null;
  rt: number | null;
  correct: boolean | null;
  view: StereopairRdsView;
  /** Every `rds-…` option and `image-size` as used; the seed as decimal text. */
  rds: Record<string, string | number>;
  /** The batch tool's tokens that paint the first frame: `… draw-rds`. */
  batch_tokens: string;
  disparity_px: number;
  disparity_arcsec: number | null;
  device_pixel_ratio: number;
  px_per_mm: number | null;
  device_px_per_mm: number | null;
  viewing_distance_mm: number | null;
  separation_px: number | null;
  separation_mm: number | null;
  anaglyph_gains: [number, number] | null;
  interleave_first: 'left' | 'right' | null;
  canvas_device_x: number;
  canvas_device_y: number;
  frame_times: number[] | null;
  /** Each frame's rds-frame, in the order shown. */
  frame_numbers: number[] | null;
  frames_shown: number;
  missed_frames: number | null;
}

declare class StereopairRdsPlugin implements JsPsychPlugin<Info> {
  private jsPsych;
  static info: Info;
  constructor(jsPsych: JsPsych);
  trial(display_element: HTMLElement, trial: TrialType<Info>, on_load: () => void): Promise<StereopairRdsData>;
  /** The pixels, unrounded, that make `arcsec` at `distanceMm` with `pxPerMm` pixels per millimetre. */
  static pixelsForArcsec(arcsec: number, distanceMm: number, pxPerMm: number): number;
  /** The inverse: the arcsec that `pixels` make. */
  static arcsecForPixels(pixels: number, distanceMm: number, pxPerMm: number): number;
  /** For each 8-bit sRGB value, the value that carries `gain` (0 … 1) times its luminance. */
  static gainTable(gain: number): Uint8Array;
  /** [red, cyan] gains that give both eyes white of one luminance through ideal filters. */
  static balancedAnaglyphGains(): [number, number];
  /** The canvas's RGBA pixels of `view` from the two images' RGBA pixels (size × size × 4 each), into `out`
   * when given (a RangeError for another length). */
  static composeView(
    view: StereopairRdsView, left: Uint8ClampedArray, right: Uint8ClampedArray, size: number,
    options?: { separationPx?: number; gains?: [number, number]; first?: 'left' | 'right' },
    out?: Uint8ClampedArray | null): Uint8ClampedArray;
}

export default StereopairRdsPlugin;
export { StereopairRdsPlugin };
