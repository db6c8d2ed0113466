// Writes the package's declarations from their template, with the field
// names, field numbers, options and error kinds the built module itself gives.
//   node make_declarations.js stereopair.js stereopair.d.ts.in stereopair.d.ts
'use strict';
const fs = require('fs');
const path = require('path');

const [modulePath, templatePath, outputPath] = process.argv.slice(2);
require(path.resolve(modulePath))().then((sp) => {
  const union = (values) => values.map((v) => JSON.stringify(v)).join(' | ');
  const named = (option) => option.values.length > 0;
  // "disparity-split" -> DisparitySplitValue
  const typeName = (option) => option.name.replace(/(^|-)(\w)/g, (whole, dash, letter) => letter.toUpperCase()) + 'Value';
  const valueType = (option) => (named(option) ? typeName(option) : 'number');
  const values = {
    FIELD_NAMES: union(sp.fields.map((f) => f.name)),
    FIELD_NUMBERS: sp.fields.map((f) => f.number).join(' | '),
    ERROR_KINDS: union(sp.errorKinds),
    OPTION_NAMES: union(sp.optionTable.map((o) => o.name)),
    OPTION_VALUE_TYPES: sp.optionTable.filter(named).map((o) =>
      `  /** The values of ${o.name}, the default first. */\n  type ${typeName(o)} = ${union(o.values)};`).join('\n'),
    OPTION_ENTRIES: sp.optionTable.map((o) => `    ${JSON.stringify(o.name)}: ${valueType(o)};`).join('\n'),
    OPTION_GETTERS: sp.optionTable.map((o) => `    option(name: ${JSON.stringify(o.name)}): ${valueType(o)};`).join('\n'),
    OPTION_SETTERS: sp.optionTable.map((o) =>
      `    setOption(name: ${JSON.stringify(o.name)}, value: ${valueType(o)}${named(o) ? '' : ' | `${number}`'}): void;`)
      .join('\n'),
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
