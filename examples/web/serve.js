// Serves the example over HTTP on this machine, with Node's own http module:
// the page and its scripts from this folder, jsPsych's files from
// node_modules, and the stereopair package from the build. With --data DIR
// it also takes each participant's CSV, posted to /data/ID.csv, into DIR.
//
//   node examples/web/serve.js [--port 8080] [--host 127.0.0.1] [--package build/web]
//                              [--data DIR [--data-limit BYTES]]
//
// then open http://127.0.0.1:8080/ (add ?view=anaglyph for red-cyan glasses).
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const fsp = require('fs/promises');
const http = require('http');
const path = require('path');

const here = __dirname;
const defaultPackage = path.resolve(here, '..', '..', 'build', 'web');
const defaultDataLimit = 10 * 1024 * 1024;

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
};

// Everything the page loads, and nothing else: by URL path, the folder it
// lives in and its name there. The server itself, package.json and the rest
// of node_modules stay private.
const pages = new Map([
  ['/', ['example', 'index.html']],
  ['/index.html', ['example', 'index.html']],
  ['/experiment.js', ['example', 'experiment.js']],
  ['/staircase.mjs', ['example', 'staircase.mjs']],
  ['/stereopair.js', ['package', 'stereopair.js']],
  ['/node_modules/jspsych/css/jspsych.css', ['modules', 'jspsych/css/jspsych.css']],
  ['/node_modules/jspsych/dist/index.browser.min.js', ['modules', 'jspsych/dist/index.browser.min.js']],
  ['/node_modules/@jspsych/plugin-canvas-keyboard-response/dist/index.browser.min.js',
   ['modules', '@jspsych/plugin-canvas-keyboard-response/dist/index.browser.min.js']],
  // The study: its page and script, the stereogram's plugin from the build,
  // and the jsPsych plugins of its other steps.
  ['/study.html', ['example', 'study.html']],
  ['/study.js', ['example', 'study.js']],
  ['/jspsych-plugin-rds.js', ['package', 'jspsych-plugin-rds/index.browser.js']],
  ...['fullscreen', 'html-button-response', 'instructions', 'virtual-chinrest'].map((plugin) => [
    `/node_modules/@jspsych/plugin-${plugin}/dist/index.browser.min.js`,
    ['modules', `@jspsych/plugin-${plugin}/dist/index.browser.min.js`]]),
]);

// A participant's id: what a file name may safely be on every system.
const idPattern = /^[A-Za-z0-9][A-Za-z0-9_-]{0,63}$/;
// Names Windows opens as devices, in any case and with any extension.
const deviceNames = /^(con|prn|aux|nul|com[0-9]|lpt[0-9]|conin\$|conout\$|clock\$)(\..*)?$/i;

class Refusal extends Error {
  constructor(status, message, headers = null) {
    super(message);
    this.status = status;
    this.headers = headers;
  }
}

function isDeviceName(name) {
  return deviceNames.test(name.replace(/[ .]+$/, ''));
}

// The request target's path, decoded segment by segment, or null when it is
// not a plain path: only the origin form ("/a/b?q"), no empty, "." or ".."
// segment, no escape that is malformed or stands for a slash, a backslash or
// a control character.
function requestPath(target) {
  if (typeof target !== 'string' || !target.startsWith('/')) return null;
  const end = target.search(/[?#]/);
  const raw = end >= 0 ? target.slice(0, end) : target;
  if (raw === '/') return '/';
  const segments = [];
  for (const segment of raw.slice(1).split('/')) {
    let name;
    try {
      name = decodeURIComponent(segment);
    } catch {
      return null;
    }
    if (name === '' || name === '.' || name === '..' || /[/\\\x00-\x1f\x7f]/.test(name)) return null;
    segments.push(name);
  }
  return '/' + segments.join('/');
}

function inside(file, folder) {
  const relative = path.relative(folder, file);
  return relative !== '' && !relative.startsWith('..') && !path.isAbsolute(relative);
}

// A served file's bytes, or null: it must be a regular file that is, links
// resolved, still inside its own folder. Opened without blocking, so a FIFO
// planted in its place cannot hold the request.
async function readServed(folder, name) {
  let real;
  try {
    real = await fsp.realpath(path.join(folder, name));
    if (!inside(real, await fsp.realpath(folder))) return null;
  } catch {
    return null;
  }
  const flags = fs.constants.O_RDONLY | (fs.constants.O_NOFOLLOW || 0) | (fs.constants.O_NONBLOCK || 0);
  let handle;
  try {
    handle = await fsp.open(real, flags);
    if (!(await handle.stat()).isFile()) return null;
    return await handle.readFile();
  } catch {
    return null;
  } finally {
    if (handle) await handle.close();
  }
}

function answer(response, status, text, headers = {}) {
  const body = Buffer.from(text + '\n');
  response.writeHead(status, {
    'Content-Type': 'text/plain; charset=utf-8',
    'Content-Length': body.length,
    'Cache-Control': 'no-store',
    'X-Content-Type-Options': 'nosniff',
    ...headers,
  });
  response.end(response.req.method === 'HEAD' ? undefined : body);
}

const loopbackNames = new Set(['127.0.0.1', 'localhost', '[::1]']);

function isLoopback(host) {
  return host === 'localhost' || host === '::1' || /^127\.\d+\.\d+\.\d+$/.test(host);
}

// A post must come from the page itself. A page elsewhere cannot send
// text/csv without asking first (which this server never grants), its
// Origin is another, and on a loopback address a name of its own that
// resolves here (DNS rebinding) shows in Host.
function checkSender(request, listenHost) {
  const host = request.headers.host || '';
  const origin = request.headers.origin;
  if (origin !== undefined && origin !== `http://${host}`) throw new Refusal(403, 'posts come from the page itself');
  if (isLoopback(listenHost) && !loopbackNames.has(host.replace(/:\d+$/, ''))) {
    throw new Refusal(403, 'posts come from the page itself');
  }
  const type = (request.headers['content-type'] || '').split(';')[0].trim().toLowerCase();
  if (type !== 'text/csv') throw new Refusal(415, 'the data must be text/csv');
}

// The body into a new file ID.csv in `folder`, never over an existing one:
// written whole to a temporary file of its own first, then given its name
// with link(), which fails where the name exists, so no reader sees half a
// file and two posts of one id cannot both win.
async function store(request, folder, id, limit) {
  const declared = request.headers['content-length'];
  if (declared !== undefined && Number(declared) > limit) throw new Refusal(413, `at most ${limit} bytes`);
  const final = path.join(folder, `${id}.csv`);
  const exists = async () => fsp.lstat(final).then(() => true, () => false);
  if (await exists()) throw new Refusal(409, `${id}.csv exists already`);
  const temporary = path.join(folder, `.${id}.${crypto.randomBytes(8).toString('hex')}.part`);
  const out = await fsp.open(temporary, 'wx', 0o600);
  let closed = false;
  try {
    let size = 0;
    for await (const chunk of request) {
      size += chunk.length;
      if (size > limit) throw new Refusal(413, `at most ${limit} bytes`);
      // A write may take only part of what it is given (a disk filling up):
      // the rest goes again, so that a full disk is an error, not a file cut short.
      for (let at = 0; at < chunk.length;) {
        const {bytesWritten} = await out.write(chunk, at, chunk.length - at);
        if (bytesWritten === 0) throw new Error('the disk takes no more');
        at += bytesWritten;
      }
    }
    if (size === 0) throw new Refusal(400, 'no data');
    await out.sync();
    await out.close();
    closed = true;
    try {
      await fsp.link(temporary, final);
    } catch (error) {
      if (error.code === 'EEXIST') throw new Refusal(409, `${id}.csv exists already`);
      // A file system without hard links: an exclusive copy, which still
      // never replaces a file.
      if (!['EPERM', 'ENOTSUP', 'EOPNOTSUPP', 'ENOSYS', 'EXDEV'].includes(error.code)) throw error;
      try {
        await fsp.copyFile(temporary, final, fs.constants.COPYFILE_EXCL);
      } catch (copyError) {
        if (copyError.code === 'EEXIST') throw new Refusal(409, `${id}.csv exists already`);
        throw copyError;
      }
    }
  } finally {
    if (!closed) await out.close().catch(() => {});
    await fsp.unlink(temporary).catch(() => {});
  }
  // The new name on disk too before the answer says so (where a folder can
  // be opened to be synced: not on Windows).
  const entries = await fsp.open(folder, 'r').catch(() => null);
  if (entries) await entries.sync().catch(() => {}).finally(() => entries.close());
}

async function respond(request, response, settings) {
  const name = requestPath(request.url);
  if (name === null) throw new Refusal(400, 'bad request');
  const method = request.method;
  if (name.startsWith('/data/') && settings.dataDir) {
    const file = name.slice('/data/'.length);
    if (method !== 'POST') throw new Refusal(405, 'the data can only be posted', {Allow: 'POST'});
    const id = file.endsWith('.csv') ? file.slice(0, -4) : '';
    if (!idPattern.test(id) || isDeviceName(id)) {
      throw new Refusal(400, 'the participant id is 1 to 64 letters, digits, - or _, starting with a letter or digit, and no device name');
    }
    checkSender(request, settings.host);
    await store(request, settings.dataDir, id, settings.dataLimit);
    return answer(response, 201, `saved as ${id}.csv`);
  }
  const page = pages.get(name);
  if (!page) throw new Refusal(404, 'not found');
  if (method !== 'GET' && method !== 'HEAD') throw new Refusal(405, 'only GET and HEAD', {Allow: 'GET, HEAD'});
  const [where, file] = page;
  const body = await readServed(settings.folders[where], file);
  if (!body) throw new Refusal(404, 'not found');
  response.writeHead(200, {
    'Content-Type': types[path.extname(file)] || 'application/octet-stream',
    'Content-Length': body.length,
    'Cache-Control': 'no-store',
    'X-Content-Type-Options': 'nosniff',
  });
  response.end(method === 'HEAD' ? undefined : body);
}

function startServer({port = 8080, host = '127.0.0.1', packageDir = defaultPackage, dataDir = null,
                      dataLimit = defaultDataLimit} = {}) {
  const settings = {
    host,
    dataLimit,
    dataDir: dataDir ? fs.realpathSync(dataDir) : null,
    folders: {example: here, modules: path.join(here, 'node_modules'), package: packageDir},
  };
  if (settings.dataDir && !fs.statSync(settings.dataDir).isDirectory()) throw new Error(`${dataDir} is not a folder`);
  const server = http.createServer((request, response) => {
    respond(request, response, settings).catch((error) => {
      const refused = error instanceof Refusal;
      if (response.headersSent) return response.destroy();
      const status = refused ? error.status : 500;
      // A body this server will not read is not waited for.
      const headers = refused && error.headers ? error.headers : {};
      if (!request.complete) headers.Connection = 'close';
      answer(response, status, refused ? error.message : 'the server could not do this', headers);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve(server));
  });
}

module.exports = {startServer};

if (require.main === module) {
  const args = process.argv.slice(2);
  const option = (name, fallback) => {
    const at = args.indexOf(name);
    return at >= 0 && at + 1 < args.length ? args[at + 1] : fallback;
  };
  const packageDir = path.resolve(option('--package', defaultPackage));
  if (!fs.existsSync(path.join(packageDir, 'stereopair.js'))) {
    console.error(`no stereopair.js in ${packageDir}: build it with scripts/build (emscripten installed)`);
    process.exit(1);
  }
  if (!fs.existsSync(path.join(here, 'node_modules', 'jspsych'))) {
    console.error(`no jsPsych in ${path.join(here, 'node_modules')}: run npm ci in ${here} (scripts/setup does)`);
    process.exit(1);
  }
  const dataDir = option('--data', null);
  if (dataDir !== null && !(fs.existsSync(dataDir) && fs.statSync(dataDir).isDirectory())) {
    console.error(`no folder ${dataDir} for the data: make it first`);
    process.exit(1);
  }
  const dataLimit = Number(option('--data-limit', defaultDataLimit));
  if (!Number.isSafeInteger(dataLimit) || dataLimit < 1) {
    console.error('--data-limit takes a whole number of bytes');
    process.exit(1);
  }
  startServer({port: Number(option('--port', 8080)), host: option('--host', '127.0.0.1'), packageDir, dataDir,
               dataLimit})
    .then((server) => {
      const {address, port} = server.address();
      console.log(`serving the stereopair example at http://${address}:${port}/ (Ctrl-C stops)`);
      if (dataDir !== null) console.log(`each participant's CSV, posted to /data/ID.csv, goes to ${path.resolve(dataDir)}`);
    })
    .catch((error) => {
      console.error(`cannot serve: ${error.message}`);
      process.exit(1);
    });
}
