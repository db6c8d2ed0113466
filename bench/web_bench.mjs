// What the browser benchmarks share: their command line and the median of
// their turns.

import path from 'node:path';

// [BUILD_DIR] [--rounds N] [--seconds S] [--warmup S]: 9 turns of 0.5 s after
// 3 s of warm-up, on build/ unless told.
export function benchArguments(argv = process.argv.slice(2)) {
  const args = [...argv];
  const option = (name, fallback) => {
    const at = args.indexOf(name);
    if (at < 0) return fallback;
    const value = Number(args[at + 1]);
    args.splice(at, 2);
    return value;
  };
  const rounds = option('--rounds', 9);
  const seconds = option('--seconds', 0.5);
  const warmup = option('--warmup', 3);
  const build = path.resolve(args[0] || 'build');
  return {rounds, seconds, warmup, build, modulePath: path.join(build, 'web', 'stereopair.js')};
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}
