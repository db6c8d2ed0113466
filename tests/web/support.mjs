// What the browser package's tests share: where the package and the batch
// tool are, the batch tool's pair for a list of tokens, BMP pixels, and
// Debian's Chromium with the example served.

import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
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
export async function launchBrowser() {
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
           `--user-data-dir=${profile}`],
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
