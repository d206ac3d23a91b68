// Builds the static page into a directory of its own: the bundled scripts, the page, its
// style, and the assembler's WebAssembly module. Nothing here runs on a server.
//   node web/build.mjs <directory of kavrell-web.js and .wasm> <output directory>
import * as esbuild from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..');
const [moduleDir, outDir] = process.argv.slice(2).map((p) => path.resolve(p));
if (!moduleDir || !outDir) {
  console.error('usage: node web/build.mjs <kavrell-web directory> <output directory>');
  process.exit(2);
}
fs.mkdirSync(outDir, { recursive: true });

// The colouring reads the words from the TextMate grammar, the list the other editors'
// files share and the tests hold against the lexer's own table.
const grammar = JSON.parse(fs.readFileSync(path.join(root, 'editors/textmate/kavrell.tmLanguage.json'), 'utf8'));

// The bundled examples, one click away and offline: every file of each, main file first.
const examples = [];
for (const name of ['banked', 'dio', 'oneshot', 'period', 'pwm']) {
  const dir = path.join(root, 'examples', name);
  const files = fs.readdirSync(dir).sort((a, b) => (a === `${name}.asc` ? -1 : b === `${name}.asc` ? 1 : a.localeCompare(b)));
  examples.push({ name, files: files.map((file) => ({ name: file, text: fs.readFileSync(path.join(dir, file), 'latin1') })) });
}

const common = {
  bundle: true,
  minify: true,
  format: 'iife',
  target: 'es2020',
  logLevel: 'warning',
};
await esbuild.build({
  ...common,
  entryPoints: [path.join(here, 'src/main.js')],
  outfile: path.join(outDir, 'main.js'),
  define: {
    KAVRELL_GRAMMAR: JSON.stringify(grammar.repository),
    KAVRELL_EXAMPLES: JSON.stringify(examples),
  },
});
await esbuild.build({ ...common, entryPoints: [path.join(here, 'src/worker.js')], outfile: path.join(outDir, 'worker.js') });
for (const file of ['index.html', 'style.css']) fs.copyFileSync(path.join(here, file), path.join(outDir, file));
for (const file of ['kavrell-web.js', 'kavrell-web.wasm']) fs.copyFileSync(path.join(moduleDir, file), path.join(outDir, file));
console.log(`page built in ${outDir}`);
