// One fresh pair painted and put on a canvas in Debian's Chromium (headless),
// as a dynamic-noise trial does on every display frame: drawJulesz(), both
// images read (left, right) and both put on one canvas side by side with
// putImageData. At image-size 300, 600 and 1200, dot size 2 (the default). The
// same loop cut short shows where the time goes: drawJulesz() alone, and
// drawJulesz() with both images read but not put on the canvas. Last, the
// frame as the example draws it: both images copied into two ImageData
// kept from frame to frame (copyLeftTo, copyRightTo), no new arrays; and
// with no copy at all, ImageData made over leftView() and rightView(). Beside
// them the plain-JS peer (bench/js_peer.mjs, dot size 2), its two arrays put
// on the canvas through ImageData made over them once. The loops that make
// new arrays on every frame are left out at 1200, where they only show the
// cost of fresh memory.
//
// Before the turns each measure runs for --warmup seconds, so that what is
// timed is the engine's optimising tier, not its baseline compiler. Then
// --rounds turns of --seconds each, the measures taking turns; each turn gives the wall
// clock per pair and the renderer's CPU time per pair (as the browser
// reports it), and the median and lowest turn are printed with the calls
// per turn.
//
//   node bench/web_canvas.mjs [BUILD_DIR] [--rounds N] [--seconds S] [--warmup S]
//
// Needs build/web/ and the tests' Node packages (npm ci in tests/web;
// scripts/setup does it).

import fs from 'node:fs';

import {launchBrowser} from '../tests/web/support.mjs';
import {benchArguments, median} from './web_bench.mjs';

const {rounds, seconds, warmup, modulePath} = benchArguments();
const sizes = [300, 600, 1200];

const browser = await launchBrowser();
const page = await browser.newPage();
await page.setContent('<!DOCTYPE html><body></body>');
await page.addScriptTag({content: fs.readFileSync(modulePath, 'utf8')});
const peerSource = fs.readFileSync(new URL('./js_peer.mjs', import.meta.url), 'utf8').replace(/^export .*$/m, '');
await page.addScriptTag({content: peerSource});
await page.evaluate(async (sizes) => {
  const sp = await createStereopair();
  const gap = 40;
  // A session and an on-screen canvas for each size.
  window.setups = new Map(sizes.map((size) => {
    const session = new sp.Session();
    session.setOption('image-size', size);
    const canvas = document.createElement('canvas');
    canvas.width = 2 * size + gap;
    canvas.height = size;
    document.body.append(canvas);
    // For the copying calls: each image's bytes kept in one ImageData.
    const images = [new ImageData(size, size), new ImageData(size, size)];
    // The peer paints into its own two arrays, the same ones on every call.
    const peer = denseJsPeer(size, 2);
    const peerImages = peer(2).map((words) => new ImageData(new Uint8ClampedArray(words.buffer), size, size));
    return [size, {session, context: canvas.getContext('2d'), gap, images, peer, peerImages}];
  }));
  window.steps = {
    draw: ({session}) => session.drawJulesz(),
    read: ({session}) => {
      session.drawJulesz();
      return [session.left, session.right];
    },
    canvas: ({session, context, gap}) => {
      session.drawJulesz();
      const left = session.left;
      const right = session.right;
      context.putImageData(new ImageData(left, session.width, session.height), 0, 0);
      context.putImageData(new ImageData(right, session.width, session.height), session.width + gap, 0);
    },
    copy: ({session, context, gap, images: [left, right]}) => {
      session.drawJulesz();
      session.copyLeftTo(left.data);
      session.copyRightTo(right.data);
      context.putImageData(left, 0, 0);
      context.putImageData(right, session.width + gap, 0);
    },
    // The views are taken again on every frame: a call may have moved them.
    view: ({session, context, gap}) => {
      session.drawJulesz();
      const size = session.width;
      context.putImageData(new ImageData(session.leftView(), size, size), 0, 0);
      context.putImageData(new ImageData(session.rightView(), size, size), size + gap, 0);
    },
    peer: ({context, gap, peer, peerImages: [left, right]}) => {
      peer(2);
      context.putImageData(left, 0, 0);
      context.putImageData(right, left.width + gap, 0);
    },
  };
  // Calls in growing batches for about `seconds`; microseconds per call.
  window.perCall = (step, size, seconds) => {
    const setup = window.setups.get(size);
    const action = window.steps[step];
    action(setup);
    let calls = 0;
    let batch = 1;
    const start = performance.now();
    for (;;) {
      for (let i = 0; i < batch; i++) action(setup);
      calls += batch;
      const wall = performance.now() - start;
      if (wall >= seconds * 1000) return {real: (wall * 1000) / calls, calls};
      batch *= 2;
    }
  };
}, sizes);

// A package from before the views (to compare with) is measured without them.
const hasViews = await page.evaluate(() => typeof window.setups.get(300).session.leftView === 'function');
const browserSession = await browser.target().createCDPSession();
const rendererCpu = async () => {
  const {processInfo} = await browserSession.send('SystemInfo.getProcessInfo');
  return processInfo.filter((p) => p.type === 'renderer').reduce((sum, p) => sum + p.cpuTime * 1e6, 0);
};
const measures = [];
for (const size of sizes) {
  for (const [step, what] of [['draw', 'drawJulesz()'], ['read', 'drawJulesz(), left, right'],
                              ['canvas', 'drawJulesz(), left, right, putImageData x2'],
                              ['copy', 'drawJulesz(), copyLeftTo, copyRightTo, putImageData x2'],
                              ['view', 'drawJulesz(), ImageData over leftView, rightView, putImageData x2'],
                              ['peer', 'plain-JS peer, putImageData x2']]) {
    if (size > 600 && (step === 'read' || step === 'canvas')) continue;
    if (step === 'view' && !hasViews) continue;
    measures.push({name: `image-size ${size}: ${what}`, step, size});
  }
}
const measure = async ({step, size}) => {
  const cpu0 = await rendererCpu();
  const time = await page.evaluate((step, size, s) => perCall(step, size, s), step, size, seconds);
  return {...time, cpu: (await rendererCpu() - cpu0) / time.calls};
};

const loadBefore = fs.readFileSync('/proc/loadavg', 'utf8').trim();
for (const each of measures) {
  for (let spent = 0; spent < warmup; spent += seconds) await measure(each);
}
const times = new Map(measures.map(({name}) => [name, []]));
for (let round = 0; round < rounds; round++) {
  for (const each of measures) times.get(each.name).push(await measure(each));
}
const loadAfter = fs.readFileSync('/proc/loadavg', 'utf8').trim();
const version = await browser.version();
await browser.close();

console.log(`${version}; ${warmup} s of warm-up, then ${rounds} turns of ${seconds} s for each measure`);
console.log(`load average before: ${loadBefore}`);
console.log(`load average after:  ${loadAfter}`);
console.log('per pair: wall clock, median (lowest); renderer CPU, median (lowest); calls per turn, median');
for (const {name} of measures) {
  const real = times.get(name).map((t) => t.real);
  const cpu = times.get(name).map((t) => t.cpu);
  console.log(`${name.padEnd(80)} ${median(real).toFixed(0).padStart(6)} us ` +
              `(${Math.min(...real).toFixed(0)})   cpu ${median(cpu).toFixed(0).padStart(6)} us ` +
              `(${Math.min(...cpu).toFixed(0)})   ${median(times.get(name).map((t) => t.calls))} calls`);
}
