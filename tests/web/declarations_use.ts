// A program written against the package's declarations: it must type-check
// under --strict, and each line marked @ts-expect-error must not.
import createStereopair = require('stereopair');

async function main(): Promise<void> {
  const sp: createStereopair.Stereopair = await createStereopair();
  const s: createStereopair.Session = new sp.Session();
  s.run(['type=0', 'disparity=-6']);
  s.run(new Set(['draw-all']));
  s.setField('dot-size', '3');
  s.setField('disparity', 4);
  s.stimulusType = 1;
  s.occluderShape = 0;
  s.setOption('square', 'plain');
  s.setOption('disparity-split', 'exact');
  s.setOption('image-size', 600);
  s.setOption('image-size', '600');
  s.setOption('checks', 'strict');
  const square: createStereopair.SquareValue = s.option('square');
  const size: number = s.option('image-size') + s.options['image-size'] + s.width + s.height;
  const split: 'halves' | 'exact' = s.options['disparity-split'];
  const optionNames: createStereopair.OptionName[] = sp.optionTable.map((o) => o.name);
  const pixels: number = sp.pixelsForArcmin(10, 600, 0.25);
  const arcmin: number = sp.arcminForPixels(pixels, 600, 0.25);
  const texts: string[] = [s.field('disparity'), s.field('Edit14'), s.field(14)];
  s.selectType(0);
  s.selectOccluder(1);
  s.drawJulesz();
  s.drawSparse();
  s.drawOccluder();
  s.drawAll();
  s.saveLeft('L.bmp');
  s.saveRight('R.bmp');
  const numbers: number[] = [s.stimulusType, s.occluderShape, s.randomState];
  s.randomState = 12345;
  const images: Uint8ClampedArray[] = [s.left, s.right];
  const frame = new ImageData(s.width, s.height);
  const copied: Uint8ClampedArray = s.copyLeftTo(frame.data);
  const bytes: Uint8Array = s.copyRightTo(new Uint8Array(s.width * s.height * 4));
  const views: Uint8ClampedArray[] = [s.leftView(), s.rightView()];
  frame.data.set(views[0]);
  const files: Uint8Array[] = [s.bmpLeft(), s.bmpRight(), ...s.saved.values()];
  const names: createStereopair.FieldName[] = sp.fields.map((f) => f.name);
  const state: Uint8Array = s.saveState();
  const again: createStereopair.Session = sp.Session.loadState(state);
  sp.Session.loadState(new Uint8Array(state).buffer).delete();
  again.delete();
  try {
    s.drawAll();
  } catch (e) {
    if (e instanceof sp.ActionError) {
      const kind: createStereopair.ErrorKind = e.kind;
      const field: createStereopair.FieldName | null = e.field;
      console.log(kind, field, e.message);
    }
  }
  // @ts-expect-error: no such field
  s.field('nope');
  // @ts-expect-error: no field 15
  s.field(15);
  // @ts-expect-error: a field's text is a string or a number
  s.setField('disparity', true);
  // The random-dot painter: options by number, BigInt and text, its maps.
  s.setOption('rds-seed', 18446744073709551615n);
  s.setOption('rds-seed', '18446744073709551615');
  s.setOption('rds-density', 0.3);
  s.setOption('rds-disparity', sp.pixelsForArcmin(1, 600, 0.25, {whole: false}));
  s.setOption('rds-target-size', 'auto');
  s.setOption('rds-gamma', 2.2);
  s.drawRds();
  const seed: string = s.option('rds-seed');
  const density: number = s.options['rds-density'];
  const dots: 'scattered' | 'lattice' = s.option('rds-dots');
  const maps: Float32Array[] = [s.luminanceLeft, s.luminanceRight, s.disparityLeft, s.disparityRight];
  // @ts-expect-error: rds-dots is scattered or lattice
  s.setOption('rds-dots', 'hex');
  // @ts-expect-error: the maps are read-only
  s.luminanceLeft = new Float32Array(4);
  console.log(seed, density, dots, maps);
  // @ts-expect-error: no such option
  s.option('colour');
  // @ts-expect-error: square is marked or plain
  s.setOption('square', 'cyan');
  // @ts-expect-error: a named value is a string
  s.setOption('square', 1);
  // @ts-expect-error: image-size is a number
  const sizeText: string = s.option('image-size');
  // @ts-expect-error: width is read-only
  s.width = 600;
  // @ts-expect-error: a saved state is bytes
  sp.Session.loadState([1, 2, 3]);
  // @ts-expect-error: run takes a list
  s.run('draw-all');
  s.delete();
  console.log(texts, numbers, images, files, names, square, size, split, optionNames, arcmin, sizeText);
}

main();
