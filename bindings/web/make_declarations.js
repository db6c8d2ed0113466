// Writes the package's declarations from their template, with the field
// names, field numbers and error kinds the built module itself gives.
//   node make_declarations.js stereopair.js stereopair.d.ts.in stereopair.d.ts
'use strict';
const fs = require('fs');
const path = require('path');

const [modulePath, templatePath, outputPath] = process.argv.slice(2);
require(path.resolve(modulePath))().then((sp) => {
  const union = (values) => values.map((v) => JSON.stringify(v)).join(' | ');
  const values = {
    FIELD_NAMES: union(sp.fields.map((f) => f.name)),
    FIELD_NUMBERS: sp.fields.map((f) => f.number).join(' | '),
    ERROR_KINDS: union(sp.errorKinds),
  };
  const text = fs.readFileSync(templatePath, 'utf8').replace(/@([A-Z_]+)@/g, (whole, key) => {
    if (!(key in values)) throw new Error(`${templatePath}: nothing to write for ${whole}`);
    return values[key];
  });
  fs.writeFileSync(outputPath, text);
}).catch((error) => {
  console.error(error);
  process.exit(1);
});
