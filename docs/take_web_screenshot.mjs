// Takes docs/web-trial.png and docs/web-trial-anaglyph.png: the example
// experiment's first trial in Debian's Chromium (headless), side by side and
// as an anaglyph, served as `node examples/web/serve.js` serves it; and
// docs/web-study.png, the study's first practice trial side by side.
//   node docs/take_web_screenshot.mjs      (after scripts/build; needs npm ci in tests/web)

import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {launchBrowser, serveExample} from '../tests/web/support.mjs';

const docs = path.dirname(fileURLToPath(import.meta.url));
const {server, url} = await serveExample();
const browser = await launchBrowser();
try {
  for (const [view, file] of [['side-by-side', 'web-trial.png'], ['anaglyph', 'web-trial-anaglyph.png']]) {
    const page = await browser.newPage();
    await page.setViewport({width: 760, height: 440});
    await page.goto(`${url}?view=${view}`);
    await page.waitForSelector('#jspsych-canvas-stimulus');
    await page.screenshot({path: path.join(docs, file)});
    console.log(`wrote ${path.join(docs, file)}`);
    await page.close();
  }
  const page = await browser.newPage();
  await page.setViewport({width: 760, height: 440});
  // A display of 0.28 mm pixels seen from 57 cm, as docs/staircase.md's.
  await page.goto(`${url}study.html?px_per_mm=3.571&distance_mm=570`);
  const press = async (label) => {
    await page.waitForFunction((label) => [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === label), {}, label);
    await page.evaluate((label) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === label).click(), label);
  };
  await press('I agree');
  await page.waitForSelector('#jspsych-fullscreen-btn');
  await page.click('#jspsych-fullscreen-btn');
  for (let i = 0; i < 3; i++) {
    await page.waitForSelector('#jspsych-instructions-next:not([disabled])');
    await page.click('#jspsych-instructions-next');
  }
  await page.waitForFunction(() =>
    document.querySelector('#jspsych-stereopair-rds-canvas')?.getContext('2d').getImageData(0, 0, 1, 1).data[3] === 255);
  await page.screenshot({path: path.join(docs, 'web-study.png')});
  console.log(`wrote ${path.join(docs, 'web-study.png')}`);
  await page.close();
} finally {
  await browser.close();
  server.close();
}
