// What the browser package's tests share: where the package and the batch
// tool are, the batch tool's pair for a list of tokens, BMP pixels, and
// Debian's Chromium with the example served.

import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import zlib from 'node:zlib';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const sourceDir = path.resolve(here, '..', '..');
export const packageDir = path.resolve(process.env.STEREOPAIR_WEB || path.join(sourceDir, 'build', 'web'));
export const batchTool = path.resolve(
  process.env.STEREOPAIR_BATCH || path.join(sourceDir, 'build', 'tools', 'stereopair-batch'));
export const exampleDir = path.join(sourceDir, 'examples', 'web');

const require = createRequire(import.meta.url);

export function packageJson() {
  return JSON.parse(fs.readFileSync(path.join(packageDir, 'package.json'), 'utf8'));
}

// The module as a program loads it: the file package.json names as "main".
export function loadModule() {
  return require(path.join(packageDir, packageJson().main))();
}

export function temporaryFolder() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'stereopair-web-'));
}

// The batch tool run on `tokens` in a fresh folder, then asked to save the
// pair: its exit status, its error lines, the pair's BMP bytes and every
// file the tokens saved (by name).
export function batch(tokens) {
  const folder = temporaryFolder();
  try {
    const run = spawnSync(batchTool, [...tokens, 'save-left=.pair-left.bmp', 'save-right=.pair-right.bmp'],
                          {cwd: folder, encoding: 'buffer'});
    if (run.error) throw run.error;
    const read = (name) => new Uint8Array(fs.readFileSync(path.join(folder, name)));
    const files = new Map();
    for (const name of fs.readdirSync(folder)) if (!name.startsWith('.pair-')) files.set(name, read(name));
    return {
      status: run.status,
      // The batch tool names a failing field before the window's text, unless
      // the text names it already (a strict refusal); the session's errors
      // are that text alone.
      errors: run.stderr.toString('utf8').split('\n').filter((line) => line !== '')
        .map((line) => line.replace(/^[a-z-]+: (?!-?[0-9]+ is outside )/, '')),
      left: read('.pair-left.bmp'),
      right: read('.pair-right.bmp'),
      files,
    };
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
}

// A 32-bit bottom-up BMP's pixels as RGBA rows from the top.
export function bmpPixels(bmp) {
  const view = new DataView(bmp.buffer, bmp.byteOffset, bmp.byteLength);
  const offset = view.getUint32(10, true);
  const width = view.getInt32(18, true);
  const height = view.getInt32(22, true);
  if (view.getUint16(28, true) !== 32 || height <= 0) throw new Error('not a 32-bit bottom-up BMP');
  const out = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++) {
    const row = offset + (height - 1 - y) * width * 4;
    for (let x = 0; x < width; x++) {
      const at = row + 4 * x;
      const to = 4 * (y * width + x);
      out[to] = bmp[at + 2];
      out[to + 1] = bmp[at + 1];
      out[to + 2] = bmp[at];
      out[to + 3] = 255;
    }
  }
  return out;
}

// Where two pixel arrays first differ, for a message; null when equal.
export function firstDifference(actual, expected, width = 300) {
  if (actual.length !== expected.length) return `${actual.length} bytes, not ${expected.length}`;
  for (let i = 0; i < actual.length; i++) {
    if (actual[i] !== expected[i]) {
      const pixel = Math.floor(i / 4);
      return `pixel (${pixel % width}, ${Math.floor(pixel / width)}) channel ${i % 4}: ${actual[i]}, not ${expected[i]}`;
    }
  }
  return null;
}

// ------------------------------------------------------------ the browser

export const chromium = '/usr/bin/chromium';

// puppeteer-core comes from this folder's node_modules (npm ci, which
// scripts/setup runs). The browser's close() also removes its fresh profile.
// `args` go to Chromium besides these; with `window: [w, h]` the page gets
// the window's own size and device scale factor (--force-device-scale-factor)
// instead of puppeteer's emulated 800 × 600 at 1.
export async function launchBrowser({args = [], window = null} = {}) {
  let puppeteer;
  try {
    puppeteer = (await import('puppeteer-core')).default;
  } catch (error) {
    throw new Error(`puppeteer-core is missing: run npm ci in ${here} (scripts/setup does) (${error.message})`);
  }
  const profile = temporaryFolder();
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           `--user-data-dir=${profile}`, ...(window ? [`--window-size=${window[0]},${window[1]}`] : []), ...args],
    ...(window ? {defaultViewport: null} : {}),
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, {recursive: true, force: true, maxRetries: 5, retryDelay: 200});
  };
  return browser;
}

// The example's own server on a free port of this machine; its address.
export async function serveExample() {
  if (!fs.existsSync(path.join(exampleDir, 'node_modules', 'jspsych'))) {
    throw new Error(`jsPsych is missing: run npm ci in ${exampleDir} (scripts/setup does)`);
  }
  const {startServer} = require(path.join(exampleDir, 'serve.js'));
  const server = await startServer({port: 0, host: '127.0.0.1', packageDir});
  return {server, url: `http://127.0.0.1:${server.address().port}/`};
}

// A PNG of 8-bit RGB or RGBA (what a screenshot is) as RGBA rows from the top.
export function decodePng(png) {
  const bytes = Buffer.from(png);
  if (bytes.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || ![2, 6].includes(body[9]) || body[12] !== 0) throw new Error('not an 8-bit RGB(A) PNG without interlace');
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = new Uint8Array(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? rows[y * stride + i - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? rows[(y - 1) * stride + i - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = a;
      else if (filter === 2) predicted = b;
      else if (filter === 3) predicted = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + i] = (line[i] + predicted) & 255;
    }
  }
  const out = new Uint8ClampedArray(width * height * 4);
  for (let p = 0; p < width * height; p++) {
    for (let k = 0; k < 3; k++) out[4 * p + k] = rows[p * channels + k];
    out[4 * p + 3] = channels === 4 ? rows[p * channels + 3] : 255;
  }
  return {width, height, data: out};
}

// CSV as RFC 4180 writes it: a quoted field may hold commas, line breaks and
// doubled quotes. The rows as objects keyed by the header's names.
export function parseCsv(text) {
  const rows = [];
  let row = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        field += '"';
        i++;
      } else if (c === '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c === '"') {
      quoted = true;
    } else if (c === ',') {
      row.push(field);
      field = '';
    } else if (c === '\r' || c === '\n') {
      if (c === '\r' && text[i + 1] === '\n') i++;
      row.push(field);
      rows.push(row);
      row = [];
      field = '';
    } else {
      field += c;
    }
  }
  if (field !== '' || row.length > 0) rows.push([...row, field]);
  const [header, ...body] = rows;
  for (const cells of body) assert.equal(cells.length, header.length, `a row of ${cells.length} fields: ${cells}`);
  return body.map((cells) => Object.fromEntries(header.map((name, i) => [name, cells[i]])));
}
