// A program written against the package's declarations: it must type-check
// under --strict, and each line marked @ts-expect-error must not.
import createStereopair = require('stereopair');

async function main(): Promise<void> {
  const sp: createStereopair.Stereopair = await createStereopair();
  const s: createStereopair.Session = new sp.Session();
  s.run(['type=0', 'disparity=-6']);
  s.run(new Set(['draw-all']));
  s.setField('dot-size', '3');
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
  const files: Uint8Array[] = [s.bmpLeft(), s.bmpRight(), ...s.saved.values()];
  const names: createStereopair.FieldName[] = sp.fields.map((f) => f.name);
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
  // @ts-expect-error: a field's text is a string
  s.setField('disparity', 4);
  // @ts-expect-error: the selections are read-only
  s.stimulusType = 1;
  // @ts-expect-error: run takes a list
  s.run('draw-all');
  s.delete();
  console.log(texts, numbers, images, files, names);
}

main();
