// A dense pair at dot size 1 from the browser package, in Node and in
// Debian's Chromium (headless), against the C++ benchmark's "Dense/1" (the
// same action on the native core). The three are measured in turns, in one
// run, and the medians of the turns compared. Each figure is the time of
// one drawJulesz(), and of one drawJulesz() with both images read (what a
// trial that shows the pair costs): wall clock, and CPU time (Node's
// process, Chromium's renderer), which a machine busy with other work
// changes far less.
//
// The plain-JS peer (bench/js_peer.mjs: 32 cells from each Math.random(),
// Uint32Array pixel words, the same picture but not the same pixels) is timed
// the same way in both engines, against drawJulesz() with both images read
// into arrays the caller keeps (copyLeftTo, copyRightTo), as the peer leaves
// its pixels in its own two arrays.
// The same two in Node at image-size 300 and 600, dot sizes 1 and 2, each
// against the peer at its own size: the goal is the package's pair, copied
// out, at least as fast as the peer's.
// Beside it, the research random-dot painter: one drawRds() of a scattered
// pair at 512 px, dot size 2, density 0.5 (its maps made too), against the
// C++ benchmark's "Rds/512/0"; the goal is at most twice the native time.
//
// Before the turns each engine runs both actions for --warmup seconds, so
// that what is timed is the engines' optimising tier, not their baseline
// compilers; the calls per turn are printed.
//
//   node bench/web_speed.mjs [BUILD_DIR] [--rounds N] [--seconds S] [--warmup S]
//
// Needs the release build (build/web/, build/bench/stimulus_bench) and the
// tests' Node packages (npm ci in tests/web; scripts/setup does it).

import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';

import {launchBrowser} from '../tests/web/support.mjs';
import {denseJsPeer} from './js_peer.mjs';
import {benchArguments, median} from './web_bench.mjs';

const {rounds, seconds, warmup, build, modulePath} = benchArguments();

// Times `action` for about `seconds`, in growing batches; microseconds per call
// (wall clock, and the process's CPU time where `cpu` gives it).
function perCall(action, seconds, cpu = () => 0) {
  action();
  let calls = 0;
  let batch = 1;
  const wall0 = performance.now();
  const cpu0 = cpu();
  for (;;) {
    for (let i = 0; i < batch; i++) action();
    calls += batch;
    const wall = performance.now() - wall0;
    if (wall >= seconds * 1000) return {real: (wall * 1000) / calls, cpu: (cpu() - cpu0) / calls, calls};
    batch *= 2;
  }
}

function nativeBench(program, filter) {
  const output = execFileSync(path.join(build, 'bench', program),
                              [`--benchmark_filter=${filter}`, `--benchmark_min_time=${seconds}`,
                               '--benchmark_format=json'], {encoding: 'utf8'});
  const [result] = JSON.parse(output).benchmarks;
  if (result.time_unit !== 'us') throw new Error(`unexpected unit ${result.time_unit}`);
  return {real: result.real_time, cpu: result.cpu_time, calls: result.iterations};
}

const nativeDense = () => nativeBench('stimulus_bench', '^Dense/1$');
const nativeRds = () => nativeBench('rds_bench', '^Rds/512/0$');

const sp = await createRequire(import.meta.url)(modulePath)();
const rdsSession = new sp.Session();
rdsSession.setOption('image-size', 512);
let rdsFrame = 0;
const session = new sp.Session();
session.setField('dot-size', '1');
const processCpu = () => {
  const {user, system} = process.cpuUsage();
  return user + system;
};
const nodeDraw = () => perCall(() => session.drawJulesz(), seconds, processCpu);
const nodeTrial = () => perCall(() => {
  session.drawJulesz();
  return [session.left, session.right];
}, seconds, processCpu);
const leftPixels = new Uint8ClampedArray(300 * 300 * 4), rightPixels = new Uint8ClampedArray(300 * 300 * 4);
const nodeCopied = () => perCall(() => {
  session.drawJulesz();
  session.copyLeftTo(leftPixels);
  session.copyRightTo(rightPixels);
}, seconds, processCpu);
const peer = denseJsPeer(300, 1);
const nodePeer = () => perCall(() => peer(2), seconds, processCpu);
// A new frame each call, as dynamic noise paints them.
const nodeRds = () => perCall(() => {
  rdsSession.setOption('rds-frame', ++rdsFrame);
  rdsSession.drawRds();
}, seconds, processCpu);

// The grid: a session, two arrays and a peer for each size and dot size.
const grid = [];
for (const size of [300, 600]) {
  for (const dot of [1, 2]) {
    const s = new sp.Session();
    s.setOption('image-size', size);
    s.setField('dot-size', String(dot));
    const left = new Uint8ClampedArray(size * size * 4), right = new Uint8ClampedArray(size * size * 4);
    // A module of its own for each peer: instances sharing one function's
    // code share the engine's type feedback, which slowed the first peer 1.8×.
    const draw = (await import(`./js_peer.mjs?${size}-${dot}`)).denseJsPeer(size, dot);
    grid.push({
      name: `${size}/${dot}`,
      copied: () => perCall(() => {
        s.drawJulesz();
        s.copyLeftTo(left);
        s.copyRightTo(right);
      }, seconds, processCpu),
      peer: () => perCall(() => draw(2), seconds, processCpu),
    });
  }
}

const browser = await launchBrowser();
const page = await browser.newPage();
await page.addScriptTag({content: fs.readFileSync(modulePath, 'utf8')});
const peerSource = fs.readFileSync(new URL('./js_peer.mjs', import.meta.url), 'utf8').replace(/^export .*$/m, '');
await page.addScriptTag({content: peerSource});
await page.evaluate(async () => {
  const sp = await createStereopair();
  window.session = new sp.Session();
  window.session.setField('dot-size', '1');
  window.peer = denseJsPeer(300, 1);
  window.leftPixels = new Uint8ClampedArray(300 * 300 * 4);
  window.rightPixels = new Uint8ClampedArray(300 * 300 * 4);
  window.rdsSession = new sp.Session();
  window.rdsSession.setOption('image-size', 512);
  window.rdsFrame = 0;
  window.perCall = (action, seconds) => {
    action();
    let calls = 0;
    let batch = 1;
    const start = performance.now();
    for (;;) {
      for (let i = 0; i < batch; i++) action();
      calls += batch;
      const wall = performance.now() - start;
      if (wall >= seconds * 1000) return {real: (wall * 1000) / calls, calls};
    }
  };
});
// The renderers' CPU time, in microseconds, from the browser itself.
const browserSession = await browser.target().createCDPSession();
const rendererCpu = async () => {
  const {processInfo} = await browserSession.send('SystemInfo.getProcessInfo');
  return processInfo.filter((p) => p.type === 'renderer').reduce((sum, p) => sum + p.cpuTime * 1e6, 0);
};
const inChromium = async (run) => {
  const cpu0 = await rendererCpu();
  const time = await run();
  return {...time, cpu: (await rendererCpu() - cpu0) / time.calls};
};
const chromiumDraw = () => inChromium(() => page.evaluate((s) => perCall(() => session.drawJulesz(), s), seconds));
const chromiumTrial = () => inChromium(() => page.evaluate((s) => perCall(() => {
  session.drawJulesz();
  return [session.left, session.right];
}, s), seconds));
const chromiumCopied = () => inChromium(() => page.evaluate((s) => perCall(() => {
  session.drawJulesz();
  session.copyLeftTo(leftPixels);
  session.copyRightTo(rightPixels);
}, s), seconds));
const chromiumPeer = () => inChromium(() => page.evaluate((s) => perCall(() => peer(2), s), seconds));
const chromiumRds = () => inChromium(() => page.evaluate((s) => perCall(() => {
  rdsSession.setOption('rds-frame', ++rdsFrame);
  rdsSession.drawRds();
}, s), seconds));
const chromiumVersion = await browser.version();

const measures = [
  ['C++ benchmark Dense/1', nativeDense],
  ['Node: drawJulesz()', nodeDraw],
  ['Node: drawJulesz(), left, right', nodeTrial],
  ['Chromium: drawJulesz()', chromiumDraw],
  ['Chromium: drawJulesz(), left, right', chromiumTrial],
  ['Node: drawJulesz(), copied out', nodeCopied],
  ['Node: plain-JS peer', nodePeer],
  ['Chromium: drawJulesz(), copied out', chromiumCopied],
  ['Chromium: plain-JS peer', chromiumPeer],
  ['C++ benchmark Rds/512/0', nativeRds],
  ['Node: drawRds() 512', nodeRds],
  ['Chromium: drawRds() 512', chromiumRds],
  ...grid.flatMap(({name, copied, peer}) => [[`Node ${name}: copied out`, copied], [`Node ${name}: plain-JS peer`, peer]]),
];
// Each row's ratio is to the C++ figure of its own painter.
// the grid's to the peer at its size and dot size.
const reference = (name) => {
  if (/^Node \d/.test(name)) return name.replace(/copied out$/, 'plain-JS peer');
  return name.includes('Rds') ? 'C++ benchmark Rds/512/0' : 'C++ benchmark Dense/1';
};
const times = new Map(measures.map(([name]) => [name, []]));
const loadBefore = fs.readFileSync('/proc/loadavg', 'utf8').trim();
// Each pass gives each engine both actions, about 2 * seconds.
for (let spent = 0; spent < warmup; spent += 2 * seconds) {
  for (const [name, measure] of measures) if (!name.startsWith('C++')) await measure();
}
for (let round = 0; round < rounds; round++) {
  for (const [name, measure] of measures) times.get(name).push(await measure());
}
const loadAfter = fs.readFileSync('/proc/loadavg', 'utf8').trim();
await browser.close();

console.log(`Node ${process.version}, ${chromiumVersion}; ${warmup} s of warm-up, then ${rounds} turns of ` +
            `${seconds} s each`);
console.log(`load average before: ${loadBefore}`);
console.log(`load average after:  ${loadAfter}`);
console.log('per pair: wall clock, median (lowest ... highest), its ratio to C++; CPU time, median, its ratio; ' +
            'calls per turn, median');
for (const [name] of measures) {
  const native = median(times.get(reference(name)).map((t) => t.real));
  const nativeCpu = median(times.get(reference(name)).map((t) => t.cpu));
  const real = times.get(name).map((t) => t.real);
  const cpu = median(times.get(name).map((t) => t.cpu));
  console.log(`${name.padEnd(40)} ${median(real).toFixed(0).padStart(6)} us (${Math.min(...real).toFixed(0)} ... ` +
              `${Math.max(...real).toFixed(0)})  ${(median(real) / native).toFixed(2)}   cpu ` +
              `${cpu.toFixed(0).padStart(5)} us  ${(cpu / nativeCpu).toFixed(2)}   ` +
              `${median(times.get(name).map((t) => t.calls))} calls`);
}
