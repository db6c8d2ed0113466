// Takes docs/web-trial.png and docs/web-trial-anaglyph.png: the example
// experiment's first trial in Debian's Chromium (headless), side by side and
// as an anaglyph, served as `node examples/web/serve.js` serves it.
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
} finally {
  await browser.close();
  server.close();
}
