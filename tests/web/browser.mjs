// What the page tests and the timing share: a static server over the built page on
// 127.0.0.1, and the system's Chromium, headless, driven through puppeteer-core.
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../../web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };

// Serves the files of `dir` and nothing else; resolves to its address.
export function serve(dir) {
  const root = path.resolve(dir);
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(root, name === '/' ? 'index.html' : name);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ server, url: `http://127.0.0.1:${server.address().port}/` }));
  });
}

// Chromium from KAVRELL_CHROMIUM, else from the PATH; never one of its own.
export function chromiumPath() {
  if (process.env.KAVRELL_CHROMIUM) return process.env.KAVRELL_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no chromium on the PATH; set KAVRELL_CHROMIUM');
}

export async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kavrell-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`];
  // Chromium refuses to run as root inside its sandbox.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: true, args });
  return { browser, profile };
}

// Waits until the page has finished one more run than `before`.
export async function nextRun(page, before) {
  await page.waitForFunction(
    (n) => document.body.dataset.state === 'idle' && Number(document.body.dataset.runs ?? 0) > n,
    { timeout: 30000 }, before);
}

export async function runs(page) {
  return page.evaluate(() => Number(document.body.dataset.runs ?? 0));
}
