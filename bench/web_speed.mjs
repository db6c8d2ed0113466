// A dense pair at dot size 1 from the browser package, in Node and in
// Debian's Chromium (headless), against the C++ benchmark's "Dense/1" (the
// same action on the native core). The three are measured in turns, in one
// run, and the medians of the turns compared. Each figure is the time of
// one drawJulesz(), and of one drawJulesz() with both images read (what a
// trial that shows the pair costs).
//
//   node bench/web_speed.mjs [BUILD_DIR] [--rounds N] [--seconds S]
//
// Needs the release build (build/web/, build/bench/stimulus_bench) and the
// tests' Node packages (npm ci in tests/web; scripts/setup does it).

import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';

import {launchBrowser} from '../tests/web/support.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  if (at < 0) return fallback;
  const value = Number(args[at + 1]);
  args.splice(at, 2);
  return value;
};
const rounds = option('--rounds', 9);
const seconds = option('--seconds', 0.5);
const build = path.resolve(args[0] || 'build');
const modulePath = path.join(build, 'web', 'stereopair.js');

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
    if (wall >= seconds * 1000) return {real: (wall * 1000) / calls, cpu: (cpu() - cpu0) / calls};
    batch *= 2;
  }
}

function nativeDense() {
  const output = execFileSync(path.join(build, 'bench', 'stimulus_bench'),
                              ['--benchmark_filter=^Dense/1$', `--benchmark_min_time=${seconds}`,
                               '--benchmark_format=json'], {encoding: 'utf8'});
  const [result] = JSON.parse(output).benchmarks;
  if (result.time_unit !== 'us') throw new Error(`unexpected unit ${result.time_unit}`);
  return {real: result.real_time, cpu: result.cpu_time};
}

const sp = await createRequire(import.meta.url)(modulePath)();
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

const browser = await launchBrowser();
const page = await browser.newPage();
await page.addScriptTag({content: fs.readFileSync(modulePath, 'utf8')});
await page.evaluate(async () => {
  const sp = await createStereopair();
  window.session = new sp.Session();
  window.session.setField('dot-size', '1');
  window.perCall = (action, seconds) => {
    action();
    let calls = 0;
    let batch = 1;
    const start = performance.now();
    for (;;) {
      for (let i = 0; i < batch; i++) action();
      calls += batch;
      const wall = performance.now() - start;
      if (wall >= seconds * 1000) return {real: (wall * 1000) / calls};
    }
  };
});
const chromiumDraw = () => page.evaluate((s) => perCall(() => session.drawJulesz(), s), seconds);
const chromiumTrial = () => page.evaluate((s) => perCall(() => {
  session.drawJulesz();
  return [session.left, session.right];
}, s), seconds);
const chromiumVersion = await browser.version();

const measures = [
  ['C++ benchmark Dense/1', nativeDense],
  ['Node: drawJulesz()', nodeDraw],
  ['Node: drawJulesz(), left, right', nodeTrial],
  ['Chromium: drawJulesz()', chromiumDraw],
  ['Chromium: drawJulesz(), left, right', chromiumTrial],
];
const times = new Map(measures.map(([name]) => [name, []]));
const loadBefore = fs.readFileSync('/proc/loadavg', 'utf8').trim();
for (let round = 0; round < rounds; round++) {
  for (const [name, measure] of measures) times.get(name).push(await measure());
}
const loadAfter = fs.readFileSync('/proc/loadavg', 'utf8').trim();
await browser.close();

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const native = median(times.get('C++ benchmark Dense/1').map((t) => t.real));
console.log(`Node ${process.version}, ${chromiumVersion}; ${rounds} turns of ${seconds} s each`);
console.log(`load average before: ${loadBefore}`);
console.log(`load average after:  ${loadAfter}`);
console.log('per pair, wall clock: median (lowest ... highest) and ratio of the median to C++; CPU time where known');
for (const [name] of measures) {
  const real = times.get(name).map((t) => t.real);
  const cpu = times.get(name).map((t) => t.cpu).filter((t) => t > 0);
  const cpuText = cpu.length ? `   cpu ${median(cpu).toFixed(0)} us` : '';
  console.log(`${name.padEnd(38)} ${median(real).toFixed(0).padStart(6)} us (${Math.min(...real).toFixed(0)} ... ` +
              `${Math.max(...real).toFixed(0)})  ${(median(real) / native).toFixed(2)}${cpuText}`);
}
