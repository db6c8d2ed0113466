// The example's server, examples/web/serve.js, in Node, on requests sent
// byte for byte: it serves the page's files and nothing else, answers every
// malformed or hostile request and keeps running, and with --data it stores
// each participant's CSV under DIR once, whole, and never over another file.

import assert from 'node:assert/strict';
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import net from 'node:net';
import path from 'node:path';
import {after, describe, test} from 'node:test';

import {chromium, exampleDir, launchBrowser, packageDir as builtPackage, temporaryFolder} from './support.mjs';

const require = createRequire(import.meta.url);
const folders = [];
const servers = [];

after(() => {
  for (const server of servers) server.close();
  for (const folder of folders) fs.rmSync(folder, {recursive: true, force: true});
});

function folder() {
  const made = temporaryFolder();
  folders.push(made);
  return made;
}

// What the page loads, by URL, with the file each comes from in a copy of
// the example (below).
const pageFiles = {
  '/': 'index.html',
  '/index.html': 'index.html',
  '/experiment.js': 'experiment.js',
  '/staircase.mjs': 'staircase.mjs',
  '/node_modules/jspsych/css/jspsych.css': 'node_modules/jspsych/css/jspsych.css',
  '/node_modules/jspsych/dist/index.browser.min.js': 'node_modules/jspsych/dist/index.browser.min.js',
  '/node_modules/@jspsych/plugin-canvas-keyboard-response/dist/index.browser.min.js':
    'node_modules/@jspsych/plugin-canvas-keyboard-response/dist/index.browser.min.js',
  '/study.html': 'study.html',
  '/study.js': 'study.js',
  ...Object.fromEntries(['fullscreen', 'html-button-response', 'instructions', 'virtual-chinrest'].map((plugin) => {
    const name = `node_modules/@jspsych/plugin-${plugin}/dist/index.browser.min.js`;
    return ['/' + name, name];
  })),
};

// Files that sit beside them and must stay private.
const privateFiles = ['serve.js', 'package.json', 'package-lock.json', '.env', 'CON', 'COM1', 'con.js', 'LPT1.txt',
                      'node_modules/.package-lock.json', 'node_modules/jspsych/package.json',
                      'node_modules/jspsych/CON', 'node_modules/seedrandom/index.js',
                      'node_modules/@jspsych/plugin-virtual-chinrest/dist/index.js'];

// A copy of the example folder with the server under test and small files of
// known content, so that a test may plant what it likes; a package folder
// with its stereopair.js; and a file outside both.
function exampleCopy() {
  const root = folder();
  const example = path.join(root, 'example');
  const write = (name, text) => {
    fs.mkdirSync(path.dirname(path.join(example, name)), {recursive: true});
    fs.writeFileSync(path.join(example, name), text);
  };
  for (const name of new Set(Object.values(pageFiles))) write(name, `the page's ${name}\n`);
  for (const name of privateFiles) write(name, name.endsWith('.json') ? `{"private": "${name}"}\n` : `private ${name}\n`);
  fs.copyFileSync(path.join(exampleDir, 'serve.js'), path.join(example, 'serve.js'));
  const packageDir = path.join(root, 'package');
  fs.mkdirSync(packageDir);
  fs.writeFileSync(path.join(packageDir, 'stereopair.js'), 'the package\n');
  fs.mkdirSync(path.join(packageDir, 'jspsych-plugin-rds'));
  fs.writeFileSync(path.join(packageDir, 'jspsych-plugin-rds', 'index.browser.js'), 'the plugin\n');
  fs.writeFileSync(path.join(packageDir, 'jspsych-plugin-rds', 'index.js'), 'private module\n');
  fs.writeFileSync(path.join(root, 'secret'), 'outside\n');
  return {root, example, packageDir, secret: path.join(root, 'secret')};
}

async function serve(example, options = {}) {
  const {startServer} = require(path.join(example, 'serve.js'));
  const server = await startServer({port: 0, ...options});
  servers.push(server);
  return server.address().port;
}

// One request as bytes on a connection of its own, the answer parsed.
function raw(port, text, {body = '', timeout = 5000} = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    const chunks = [];
    const timer = setTimeout(() => {
      socket.destroy();
      reject(new Error(`no answer within ${timeout} ms to ${JSON.stringify(text.slice(0, 80))}`));
    }, timeout);
    // Written, not ended: a client that half-closes loses its answer.
    socket.on('connect', () => socket.write(Buffer.concat([Buffer.from(text), Buffer.from(body)])));
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', () => {});  // a reset after the answer
    socket.on('close', () => {
      clearTimeout(timer);
      const all = Buffer.concat(chunks);
      const split = all.indexOf('\r\n\r\n');
      const head = all.subarray(0, split).toString('latin1').split('\r\n');
      const headers = {};
      for (const line of head.slice(1)) {
        const colon = line.indexOf(':');
        headers[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
      }
      let body = all.subarray(split + 4);
      if (headers['transfer-encoding'] === 'chunked') {
        const parts = [];
        for (let at = 0; ;) {
          const line = body.indexOf('\r\n', at);
          const size = parseInt(body.subarray(at, line).toString('latin1'), 16);
          if (!(size > 0)) break;
          parts.push(body.subarray(line + 2, line + 2 + size));
          at = line + 2 + size + 2;
        }
        body = Buffer.concat(parts);
      }
      resolve({status: Number(head[0].split(' ')[1]), headers, body});
    });
  });
}

const get = (port, target, method = 'GET') =>
  raw(port, `${method} ${target} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: close\r\n\r\n`);

async function assertStillServes(port, after) {
  const answer = await get(port, '/');
  assert.equal(answer.status, 200, `the server stopped serving after ${after}`);
}

describe('what is served', () => {
  test('the page gets each file it loads, and no other file in the folder is served', async () => {
    const {example, packageDir} = exampleCopy();
    const port = await serve(example, {packageDir});
    for (const [target, file] of Object.entries(pageFiles)) {
      const answer = await get(port, target);
      assert.equal(answer.status, 200, target);
      assert.equal(answer.body.toString(), `the page's ${file}\n`, target);
      assert.match(answer.headers['content-type'], file.endsWith('.css') ? /^text\/css/ : /^text\/(html|javascript)/);
    }
    const module = await get(port, '/stereopair.js');
    assert.equal(module.body.toString(), 'the package\n');
    const plugin = await get(port, '/jspsych-plugin-rds.js');
    assert.equal(plugin.body.toString(), 'the plugin\n');
    for (const name of ['jspsych-plugin-rds/index.js', 'jspsych-plugin-rds/index.browser.js', 'index.js']) {
      assert.equal((await get(port, '/' + name)).status, 404, `${name} is served`);
    }
    for (const name of privateFiles) {
      const answer = await get(port, '/' + name);
      assert.equal(answer.status, 404, `${name} is served`);
      assert.doesNotMatch(answer.body.toString(), /private/);
    }
  });

  test('the real pages load every file they name from the real folder', async () => {
    const packageDir = folder();
    fs.writeFileSync(path.join(packageDir, 'stereopair.js'), 'the package\n');
    fs.mkdirSync(path.join(packageDir, 'jspsych-plugin-rds'));
    fs.writeFileSync(path.join(packageDir, 'jspsych-plugin-rds', 'index.browser.js'), 'the plugin\n');
    const fromPackage = {'stereopair.js': 'stereopair.js', 'jspsych-plugin-rds.js': 'jspsych-plugin-rds/index.browser.js'};
    const port = await serve(exampleDir, {packageDir});
    for (const [pageName, least] of [['index.html', 5], ['study.html', 10]]) {
      const page = fs.readFileSync(path.join(exampleDir, pageName), 'utf8');
      const named = [...page.matchAll(/(?:src|href)="([^":]+)"/g)].map((match) => match[1]);
      // And what the page's modules import from beside them.
      for (const script of named.filter((name) => /^[a-z]+\.js$/.test(name) && !(name in fromPackage))) {
        const text = fs.readFileSync(path.join(exampleDir, script), 'utf8');
        named.push(...[...text.matchAll(/^import .* from '\.\/([^']+)';$/gm)].map((match) => match[1]));
      }
      assert.ok(named.length >= least, named.join(' '));
      for (const name of [pageName === 'index.html' ? '' : pageName, ...named]) {
        const answer = await get(port, '/' + name);
        assert.equal(answer.status, 200, `${pageName}: ${name}`);
        const file = name in fromPackage ? path.join(packageDir, fromPackage[name]) : path.join(exampleDir, name || 'index.html');
        assert.ok(answer.body.equals(fs.readFileSync(file)), `${pageName}: ${name}`);
      }
    }
  });

  // Planted in the copy before the server starts: [what, plant(copy), URL, status].
  const planted = [
    ['the page file a link to a file outside', ({example, secret}) => {
      fs.rmSync(path.join(example, 'experiment.js'));
      fs.symlinkSync(secret, path.join(example, 'experiment.js'));
    }, '/experiment.js', 404],
    ['a jsPsych file a link out of node_modules', ({example, secret}) => {
      const file = path.join(example, 'node_modules/jspsych/css/jspsych.css');
      fs.rmSync(file);
      fs.symlinkSync(secret, file);
    }, '/node_modules/jspsych/css/jspsych.css', 404],
    ['stereopair.js a link out of the package', ({packageDir, secret}) => {
      fs.rmSync(path.join(packageDir, 'stereopair.js'));
      fs.symlinkSync(secret, path.join(packageDir, 'stereopair.js'));
    }, '/stereopair.js', 404],
    ['a FIFO in place of a page file, which nobody writes', ({example}) => {
      fs.rmSync(path.join(example, 'staircase.mjs'));
      spawnSync('mkfifo', [path.join(example, 'staircase.mjs')]);
    }, '/staircase.mjs', 404],
    ['a folder in place of a page file', ({example}) => {
      fs.rmSync(path.join(example, 'staircase.mjs'));
      fs.mkdirSync(path.join(example, 'staircase.mjs'));
    }, '/staircase.mjs', 404],
    ['node_modules itself a link to a shared install, as npm link makes', ({root, example}) => {
      fs.renameSync(path.join(example, 'node_modules'), path.join(root, 'shared'));
      fs.symlinkSync(path.join(root, 'shared'), path.join(example, 'node_modules'));
    }, '/node_modules/jspsych/dist/index.browser.min.js', 200],
  ];
  for (const [what, plant, target, status] of planted) {
    test(`${what}: ${status}`, async () => {
      const copy = exampleCopy();
      plant(copy);
      const port = await serve(copy.example, {packageDir: copy.packageDir});
      const answer = await get(port, target);
      assert.equal(answer.status, status);
      assert.doesNotMatch(answer.body.toString(), /outside/);
      await assertStillServes(port, what);
    });
  }
});

describe('requests that are not plain', () => {
  // [request target, status]; after each the server still serves the page.
  const targets = [
    ['//', 400],               // what a browser sends for http://127.0.0.1:8080//
    ['//a:b', 400],
    ['http://[', 400],
    ['http://127.0.0.1/', 400],
    ['*', 400],
    ['/%', 400],
    ['/%E0%A4%A', 400],
    ['/node_modules%2Fjspsych%2Fcss%2Fjspsych.css', 400],
    ['/node_modules/jspsych%5Ccss/jspsych.css', 400],
    ['/node_modules\\jspsych\\css\\jspsych.css', 400],
    ['/index.html%00', 400],
    ['/index.html%0A', 400],
    ['/./index.html', 400],
    ['/node_modules/../serve.js', 400],
    ['/node_modules/jspsych/%2E%2E/%2E%2E/serve.js', 400],
    ['/index.html/', 400],
    ['/ind%65x.html', 200],
    ['/?view=anaglyph&mode=dynamic', 200],
    ['/' + 'a'.repeat(8000), 404],
    ['/' + 'a/'.repeat(3000) + 'a', 404],
    ['/' + 'a'.repeat(100000), 431],   // Node's own limit on the head
  ];
  for (const [target, status] of targets) {
    test(`${JSON.stringify(target.length > 40 ? target.slice(0, 20) + '…' : target)}: ${status}`, async () => {
      const {example, packageDir} = exampleCopy();
      const port = await serve(example, {packageDir});
      assert.equal((await get(port, target)).status, status);
      await assertStillServes(port, target);
    });
  }

  // [method, target, status, Allow]
  const methods = [
    ['HEAD', '/', 200, undefined],
    ['POST', '/', 405, 'GET, HEAD'],
    ['PUT', '/index.html', 405, 'GET, HEAD'],
    ['DELETE', '/experiment.js', 405, 'GET, HEAD'],
    ['OPTIONS', '/', 405, 'GET, HEAD'],
    ['TRACE', '/', 405, 'GET, HEAD'],
    ['POST', '/data/p1.csv', 404, undefined],   // no --data
    ['BREW', '/', 400, undefined],              // Node's parser refuses it
  ];
  for (const [method, target, status, allow] of methods) {
    test(`${method} ${target}: ${status}`, async () => {
      const {example, packageDir} = exampleCopy();
      const port = await serve(example, {packageDir});
      const answer = await get(port, target, method);
      assert.equal(answer.status, status);
      assert.equal(answer.headers.allow, allow);
      if (method === 'HEAD') {
        assert.equal(answer.body.length, 0);
        assert.equal(Number(answer.headers['content-length']), fs.statSync(path.join(example, 'index.html')).size);
      }
      await assertStillServes(port, `${method} ${target}`);
    });
  }

  test('it listens on 127.0.0.1 unless told otherwise', async () => {
    const {example, packageDir} = exampleCopy();
    const {startServer} = require(path.join(example, 'serve.js'));
    const server = await startServer({port: 0, packageDir});
    servers.push(server);
    assert.equal(server.address().address, '127.0.0.1');
  });
});

describe('the data posted with --data DIR', () => {
  const csv = '"trial_type","response"\r\n"canvas-keyboard-response","f"\r\n';

  async function dataServer(options = {}) {
    const copy = exampleCopy();
    const dataDir = path.join(copy.root, 'data');
    fs.mkdirSync(dataDir);
    const port = await serve(copy.example, {packageDir: copy.packageDir, dataDir, ...options});
    return {...copy, dataDir, port};
  }

  function post(port, target, body, headers = {}) {
    const all = {Host: `127.0.0.1:${port}`, 'Content-Type': 'text/csv', 'Content-Length': Buffer.byteLength(body),
                 Connection: 'close', ...headers};
    const head = Object.entries(all).filter(([, value]) => value !== null).map(([name, value]) => `${name}: ${value}\r\n`);
    return raw(port, `POST ${target} HTTP/1.1\r\n${head.join('')}\r\n`, {body});
  }

  test('a participant\'s CSV is stored whole as ID.csv, readable by its owner only, with nothing else', async () => {
    const {port, dataDir} = await dataServer();
    const answer = await post(port, '/data/stereopair-1663683704.csv', csv);
    assert.equal(answer.status, 201, answer.body.toString());
    assert.deepEqual(fs.readdirSync(dataDir), ['stereopair-1663683704.csv']);
    const file = path.join(dataDir, 'stereopair-1663683704.csv');
    assert.equal(fs.readFileSync(file, 'utf8'), csv);
    assert.equal(fs.statSync(file).mode & 0o777, 0o600);
    assert.equal((await get(port, '/data/stereopair-1663683704.csv')).status, 405, 'the data are served back');
  });

  test('a second post of one id is refused and the first stays', async () => {
    const {port, dataDir} = await dataServer();
    assert.equal((await post(port, '/data/p1.csv', csv)).status, 201);
    assert.equal((await post(port, '/data/p1.csv', 'other\n')).status, 409);
    assert.equal(fs.readFileSync(path.join(dataDir, 'p1.csv'), 'utf8'), csv);
    assert.deepEqual(fs.readdirSync(dataDir), ['p1.csv']);
  });

  test('of eight posts of one id at once, exactly one is stored', async () => {
    const {port, dataDir} = await dataServer();
    const bodies = Array.from({length: 8}, (_, i) => `"n"\r\n"${i}"\r\n`.repeat(2000));
    const answers = await Promise.all(bodies.map((body) => post(port, '/data/p1.csv', body)));
    const won = answers.map((answer) => answer.status);
    assert.deepEqual([...won].sort(), [201, 409, 409, 409, 409, 409, 409, 409], won.join(' '));
    assert.equal(fs.readFileSync(path.join(dataDir, 'p1.csv'), 'utf8'), bodies[won.indexOf(201)]);
    assert.deepEqual(fs.readdirSync(dataDir), ['p1.csv']);
  });

  // [what, id as sent in the URL]: each a 400 (or, for a path that is not
  // plain, the same 400 before the id is looked at), nothing written.
  const badIds = [
    ['a Windows device', 'CON'], ['a device in lower case', 'con'], ['a numbered device', 'COM1'],
    ['a printer port', 'lpt9'], ['the null device', 'NUL'], ['another device', 'aux'],
    ['a hidden name', '.hidden'], ['a leading dash', '-x'], ['65 characters', 'a'.repeat(65)],
    ['a space', 'a%20b'], ['an encoded slash', 'a%2Fb'], ['a parent', '..'], ['a dot inside', 'x.csv'],
    ['a right-to-left mark', '%E2%80%AEvsc'], ['nothing', ''],
  ];
  for (const [what, id] of badIds) {
    test(`an id with ${what} is refused`, async () => {
      const {port, dataDir, root} = await dataServer();
      const answer = await post(port, `/data/${id}.csv`, csv);
      assert.equal(answer.status, 400);
      assert.deepEqual(fs.readdirSync(dataDir), []);
      assert.deepEqual(fs.readdirSync(root).sort(), ['data', 'example', 'package', 'secret']);
    });
  }

  test('not a .csv, or another folder under /data/, is refused', async () => {
    const {port, dataDir} = await dataServer();
    for (const target of ['/data/p1.txt', '/data/p1', '/data/sub/p1.csv', '/data/']) {
      assert.equal((await post(port, target, csv)).status, 400, target);
    }
    assert.deepEqual(fs.readdirSync(dataDir), []);
  });

  // [what, body, headers, status, limit]
  const refusals = [
    ['a body over the limit, declared', 'x'.repeat(1001), {}, 413, 1000],
    ['a body over the limit, sent in chunks without a length', null, {}, 413, 1000],
    ['an empty body', '', {}, 400, 1000],
    ['text/plain', csv, {'Content-Type': 'text/plain'}, 415, 1000],
    ['no content type', csv, {'Content-Type': null}, 415, 1000],
    ['a page of another origin', csv, {Origin: 'http://elsewhere.example'}, 403, 1000],
    ['a name of another site that resolves here', csv, {Host: 'rebound.example:8080'}, 403, 1000],
  ];
  for (const [what, body, headers, status, limit] of refusals) {
    test(`${what}: ${status}, nothing stored`, async () => {
      const {port, dataDir} = await dataServer({dataLimit: limit});
      let answer;
      if (body === null) {
        const chunk = '5dc\r\n' + 'y'.repeat(1500) + '\r\n';
        answer = await raw(port, `POST /data/p1.csv HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nContent-Type: text/csv\r\n` +
                                 `Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n`, {body: chunk + chunk + '0\r\n\r\n'});
      } else {
        answer = await post(port, '/data/p1.csv', body, headers);
      }
      assert.equal(answer.status, status, answer.body.toString());
      assert.deepEqual(fs.readdirSync(dataDir), []);
      await assertStillServes(port, what);
    });
  }

  test('a body of exactly the limit, from the page\'s own origin, is stored', async () => {
    const {port, dataDir} = await dataServer({dataLimit: 1000});
    const answer = await post(port, '/data/p1.csv', 'z'.repeat(1000), {Origin: `http://127.0.0.1:${port}`});
    assert.equal(answer.status, 201);
    assert.equal(fs.statSync(path.join(dataDir, 'p1.csv')).size, 1000);
  });

  test('a link planted under the id\'s name is not followed: refused, its target not made', async () => {
    const {port, dataDir, root} = await dataServer();
    fs.symlinkSync(path.join(root, 'made-outside'), path.join(dataDir, 'p1.csv'));
    assert.equal((await post(port, '/data/p1.csv', csv)).status, 409);
    assert.equal(fs.existsSync(path.join(root, 'made-outside')), false);
    assert.deepEqual(fs.readdirSync(dataDir), ['p1.csv']);
  });

  test('a post cut off before its end leaves no file behind', async () => {
    const {port, dataDir} = await dataServer();
    await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => {
        socket.write(`POST /data/p1.csv HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nContent-Type: text/csv\r\n` +
                     'Content-Length: 100000\r\n\r\n' + 'x'.repeat(5000));
        setTimeout(() => socket.destroy(), 200);
      });
      socket.on('close', resolve);
      socket.on('error', () => {});
    });
    for (let i = 0; i < 50 && fs.readdirSync(dataDir).length > 0; i++) await new Promise((done) => setTimeout(done, 50));
    assert.deepEqual(fs.readdirSync(dataDir), []);
    await assertStillServes(port, 'a post cut off');
  });

  test('a full disk: 500 with nothing left behind, and the server goes on', async (t) => {
    // The server runs in a mount namespace of its own, its DIR a 64 KiB
    // tmpfs there; what it holds shows through what it can still store.
    const {example, packageDir, root} = exampleCopy();
    const dataDir = path.join(root, 'data');
    fs.mkdirSync(dataDir);
    const probe = spawnSync('unshare', ['-m', 'sh', '-c', `mount -t tmpfs -o size=64k tmpfs ${dataDir}`]);
    if (probe.status !== 0) return t.skip('no mount namespace of its own (needs root)');
    const child = spawn('unshare', ['-m', 'sh', '-c', `mount -t tmpfs -o size=64k tmpfs "$0" && exec "$@"`, dataDir,
                                    process.execPath, path.join(example, 'serve.js'), '--port', '0',
                                    '--package', packageDir, '--data', dataDir], {stdio: ['ignore', 'pipe', 'inherit']});
    try {
      const port = await new Promise((resolve, reject) => {
        let out = '';
        child.stdout.on('data', (chunk) => {
          out += chunk;
          const found = out.match(/127\.0\.0\.1:(\d+)/);
          if (found) resolve(Number(found[1]));
        });
        child.on('exit', () => reject(new Error(`the server ended: ${out}`)));
      });
      assert.equal((await post(port, '/data/p1.csv', 'x'.repeat(200000))).status, 500);
      assert.equal((await post(port, '/data/p1.csv', 'y'.repeat(48000))).status, 201,
                   'the failed post left a file, or its room taken');
      // 16 KiB left: the disk fills in the middle of this one, which must fail
      // whole, not store the part that fitted.
      assert.equal((await post(port, '/data/p2.csv', 'z'.repeat(48000))).status, 500);
      assert.equal((await post(port, '/data/p2.csv', 'z'.repeat(1000))).status, 201, 'p2 was stored in part');
      await assertStillServes(port, 'a full disk');
    } finally {
      child.kill();
    }
  });

  test('the command line refuses a data folder that does not exist', () => {
    const {example, packageDir, root} = exampleCopy();
    // It checks for jsPsych before the data folder.
    fs.mkdirSync(path.join(example, 'node_modules', 'jspsych'), {recursive: true});
    const run = spawnSync(process.execPath, [path.join(example, 'serve.js'), '--port', '0', '--package', packageDir,
                                             '--data', path.join(root, 'missing')], {encoding: 'utf8', timeout: 10000});
    assert.equal(run.status, 1);
    assert.match(run.stderr, /no folder .*missing for the data/);
  });
});

// The example page itself, with ?save=server: its CSV reaches DIR through
// the post, or, where the server takes no data, the browser's download.
describe('the example page saving to the server', () => {
  const skip = !fs.existsSync(path.join(builtPackage, 'stereopair.js')) ? 'no browser package (emscripten)'
    : !fs.existsSync(chromium) ? 'no Chromium' : false;

  async function runExample(options, onBrowser = async () => {}) {
    const {startServer} = require(path.join(exampleDir, 'serve.js'));
    const server = await startServer({port: 0, packageDir: builtPackage, ...options});
    servers.push(server);
    const browser = await launchBrowser();
    try {
      await onBrowser(browser);
      const page = await browser.newPage();
      await page.goto(`http://127.0.0.1:${server.address().port}/?repetitions=1&save=server`);
      for (let index = 0; index < 4; index++) {
        await page.waitForFunction((index) => window.example && window.example.jsPsych.data.get().count() === index &&
                                   document.querySelector('#jspsych-canvas-stimulus') !== null, {}, index);
        await page.keyboard.press('f');
      }
      await page.waitForFunction(() => window.example.jsPsych.data.get().filter({trial_type: 'summary'}).count() === 1);
      return {csv: await page.evaluate(() => window.example.jsPsych.data.get().csv()),
              filename: await page.evaluate(() => window.example.filename), browser};
    } catch (error) {
      await browser.close();
      throw error;
    }
  }

  async function until(check, what) {
    for (let i = 0; i < 200 && !check(); i++) await new Promise((done) => setTimeout(done, 50));
    assert.ok(check(), what);
  }

  test('with --data DIR the CSV is posted and stored as the page names it, whole', {skip}, async () => {
    const dataDir = folder();
    const {csv, filename, browser} = await runExample({dataDir});
    try {
      assert.match(filename, /^stereopair-\d+\.csv$/);
      await until(() => fs.existsSync(path.join(dataDir, filename)), 'no file stored');
      assert.equal(fs.readFileSync(path.join(dataDir, filename), 'utf8'), csv);
      assert.equal(csv.split('\n').filter((line) => line.includes('canvas-keyboard-response')).length, 4);
      assert.deepEqual(fs.readdirSync(dataDir), [filename]);
    } finally {
      await browser.close();
    }
  });

  test('where the server takes no data, the page offers the CSV as a download instead', {skip}, async () => {
    const downloads = folder();
    let downloaded;
    const {csv, filename, browser} = await runExample({}, async (browser) => {
      const cdp = await browser.target().createCDPSession();
      await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads, eventsEnabled: true});
      downloaded = new Promise((resolve) => cdp.on('Browser.downloadProgress', (event) => {
        if (event.state === 'completed') resolve();
      }));
    });
    try {
      await downloaded;
      assert.equal(fs.readFileSync(path.join(downloads, filename), 'utf8'), csv);
    } finally {
      await browser.close();
    }
  });
});
