// The page's module under node, against the command line's own run of the same sources:
//   node tests/web/module_test.mjs <kavrell> <kavrell-web.js> <kavrell-dis>
// For every bundled example, and for a copy with an error planted, the module's status,
// console text and the four outputs must be the command line's, byte for byte (the
// listing's date lines aside); the module's image read back must be kavrell-dis's text.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import assert from 'node:assert/strict';

const [kavrell, moduleJs, dis] = process.argv.slice(2).map((p) => path.resolve(p));
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const require = createRequire(import.meta.url);
const createKavrell = require(moduleJs);
const module = await createKavrell({
  wasmBinary: fs.readFileSync(moduleJs.replace(/\.js$/, '.wasm')),
});

// The line after each page-header banner carries the date and time of the run.
function withoutDates(listing) {
  const lines = Buffer.from(listing).toString('latin1').split('\n');
  return lines.map((line, i) => (i > 0 && /^KAVRELL/.test(lines[i - 1]) ? '<date>' : line)).join('\n');
}

function runBoth(name, sources, mainName) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `kavrell-web-${name}-`));
  for (const [file, text] of Object.entries(sources)) fs.writeFileSync(path.join(dir, file), text);
  const cli = spawnSync(kavrell, [mainName], { cwd: dir, encoding: 'latin1' });
  const web = module.assemble({
    directory: dir,
    main: mainName,
    files: Object.entries(sources).map(([file, text]) => ({ name: file, text: new Uint8Array(text) })),
  });
  assert.equal(web.status, cli.status, `${name}: status`);
  // The command line's banner is the driver's; the run's own reports follow it.
  const reports = cli.stdout.replace(/^KAVRELL [^\n]*\n/, '');
  assert.equal(Buffer.from(web.console, 'utf8').toString('latin1'), reports, `${name}: console`);
  const stem = mainName.replace(/\.asc$/, '');
  for (const ext of ['s19', 'sym', 'tab', 'lst']) {
    const file = path.join(dir, `${stem}.${ext}`);
    const exists = fs.existsSync(file);
    assert.equal(ext in web.outputs, exists, `${name}: .${ext} written by one side only`);
    if (!exists) continue;
    const want = fs.readFileSync(file);
    const got = Buffer.from(web.outputs[ext]);
    if (ext === 'lst') assert.equal(withoutDates(got), withoutDates(want), `${name}: .lst`);
    else assert.ok(got.equals(want), `${name}: .${ext} differs`);
  }
  return { dir, web };
}

const examples = ['banked', 'dio', 'oneshot', 'period', 'pwm'];
let checked = 0;
for (const example of examples) {
  const exampleDir = path.join(root, 'examples', example);
  const sources = {};
  for (const file of fs.readdirSync(exampleDir)) sources[file] = fs.readFileSync(path.join(exampleDir, file));
  const { dir, web } = runBoth(example, sources, `${example}.asc`);
  assert.equal(web.errorCount, 0, `${example}: assembles`);
  assert.ok(web.words.length > 0 && web.words.every((w) => w.format >= 1 && w.format <= 5), `${example}: words decoded`);
  // The image read back, as kavrell-dis reads it from the same files.
  const image = { s19: web.outputs.s19, sym: web.outputs.sym, imageName: `${example}.s19` };
  const typeLine = /%TYPE\s+VEP([123])\s*,\s*(\d+)/i.exec(sources[`${example}.asc`].toString('latin1'));
  image.type = Number(typeLine[1]);
  image.romSize = Number(typeLine[2]);
  const back = module.disassemble(image);
  const want = spawnSync(dis, ['--type', `VEP${image.type}`, '--rom-size', String(image.romSize),
    '--sym', `${example}.sym`, `${example}.s19`], { cwd: dir, encoding: 'utf8' });
  assert.equal(back.source, want.stdout, `${example}: disassembly`);
  assert.equal(back.reassembles, want.status === 0, `${example}: reassembles`);
  checked += 1;
}

// Errors: a label that does not exist, an include that is not there, a fatal stop.
const broken = {
  'undefined label': { 'prog.asc': '%TYPE VEP2, 512.\n  GOTO NOWHERE.\n' },
  'missing include': { 'prog.asc': "%TYPE VEP2, 512.\n%INCLUDE 'absent.inc'.\n" },
  'no type': { 'prog.asc': '  END.\n' },
};
for (const [name, texts] of Object.entries(broken)) {
  const sources = Object.fromEntries(Object.entries(texts).map(([f, t]) => [f, Buffer.from(t)]));
  const { web } = runBoth(name, sources, 'prog.asc');
  assert.notEqual(web.status, 0, `${name}: fails`);
  assert.ok(web.diagnostics.length > 0, `${name}: diagnostics`);
  checked += 1;
}
console.log(`module agrees with the command line on ${checked} programs`);
