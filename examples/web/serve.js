// Serves the example over HTTP on this machine, with Node's own http module:
// the page and its script from this folder, jsPsych from node_modules, and
// the stereopair package from the build.
//
//   node examples/web/serve.js [--port 8080] [--host 127.0.0.1] [--package build/web]
//
// then open http://127.0.0.1:8080/ (add ?view=anaglyph for red-cyan glasses).
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const here = __dirname;
const defaultPackage = path.resolve(here, '..', '..', 'build', 'web');

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.map': 'application/json; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
};

// The file a URL path names, or null: this folder's own files, jsPsych's
// under /node_modules/, and /stereopair.js from the package. Nothing above
// those folders is reachable.
function fileFor(urlPath, packageDir) {
  let name;
  try {
    name = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (name.includes('\0')) return null;
  if (name === '/') name = '/index.html';
  if (name === '/stereopair.js') return path.join(packageDir, 'stereopair.js');
  const file = path.resolve(here, '.' + name);
  const modules = path.join(here, 'node_modules') + path.sep;
  const inFolder = path.dirname(file) === here && !path.basename(file).startsWith('.');
  const inModules = file.startsWith(modules);
  return inFolder || inModules ? file : null;
}

function startServer({port = 8080, host = '127.0.0.1', packageDir = defaultPackage} = {}) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    const file = request.method === 'GET' || request.method === 'HEAD' ? fileFor(url.pathname, packageDir) : null;
    fs.readFile(file || '', (error, body) => {
      if (!file || error) {
        response.writeHead(404, {'Content-Type': 'text/plain; charset=utf-8'});
        response.end('not found\n');
        return;
      }
      response.writeHead(200, {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-store',
      });
      response.end(request.method === 'HEAD' ? undefined : body);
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
  startServer({port: Number(option('--port', 8080)), host: option('--host', '127.0.0.1'), packageDir})
    .then((server) => {
      const {address, port} = server.address();
      console.log(`serving the stereopair example at http://${address}:${port}/ (Ctrl-C stops)`);
    })
    .catch((error) => {
      console.error(`cannot serve: ${error.message}`);
      process.exit(1);
    });
}
