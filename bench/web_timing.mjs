// The page's speed in headless Chromium: its load to the first picture, and an edit to its
// diagnostics, for the banked example and for a generated program of 10,000 lines.
//   node bench/web_timing.mjs <built page> [edits per program]
// An edit types one character at the end of the program; the figure runs from the
// keystroke's change to the diagnostics and pictures drawn, the page's pause after a
// keystroke (120 ms, so that a burst of typing assembles once) included; the worker's own
// share is given beside it.
import fs from 'node:fs';
import path from 'node:path';
import { serve, launch, nextRun, runs } from '../tests/web/browser.mjs';
import { bigProgram, link } from '../tests/web/programs.mjs';

const [pageDir, editsText] = process.argv.slice(2);
const edits = Number(editsText ?? 30);
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
  return { median: at(0.5), p90: at(0.9) };
}

const ms = (v) => `${v.toFixed(1)} ms`;

const { server, url } = await serve(pageDir);
const { browser } = await launch();
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });

  // Load: a fresh page each time, to its first picture.
  const loads = [];
  for (let i = 0; i < 10; i += 1) {
    await page.goto('about:blank');
    await page.goto(`${url}#example=banked`, { waitUntil: 'load' });
    await nextRun(page, 0);
    loads.push(await page.evaluate(() => window.kavrellFirstRun));
  }
  const load = stats(loads);
  console.log(`page load to the first picture (banked), 10 loads: median ${ms(load.median)}, p90 ${ms(load.p90)}`);

  const banked = fs.readFileSync(path.join(root, 'examples/banked/banked.asc'), 'latin1');
  const programs = [
    ['examples/banked', [{ name: 'banked.asc', text: banked }]],
    ['10,000 lines', [{ name: 'big.asc', text: bigProgram(10000) }]],
  ];
  for (const [name, files] of programs) {
    await page.goto('about:blank');
    await page.goto(`${url}#p=${link(files)}`);
    await nextRun(page, 0);
    const status = await page.$eval('#status', (e) => ({ errors: e.dataset.errors, text: e.textContent }));
    if (status.errors !== '0') throw new Error(`${name} does not assemble: ${status.text}`);
    const lines = await page.evaluate(() => window.kavrellEditor.state.doc.lines);
    await page.click('.cm-content');
    await page.keyboard.down('Control');
    await page.keyboard.press('End');
    await page.keyboard.up('Control');
    const total = [];
    const worker = [];
    for (let i = 0; i < edits; i += 1) {
      const before = await runs(page);
      // A blank typed, then taken back: the program stays the same.
      if (i % 2 === 0) await page.keyboard.type(' ');
      else await page.keyboard.press('Backspace');
      await nextRun(page, before);
      const [t, w] = await page.evaluate(() => [window.kavrellTimings.at(-1), window.kavrellRunTimes.at(-1)]);
      total.push(t);
      worker.push(w);
    }
    const a = stats(total);
    const b = stats(worker);
    console.log(`${name} (${lines} lines), ${edits} edits: edit to diagnostics median ${ms(a.median)}, p90 ${ms(a.p90)}; the worker's run median ${ms(b.median)}, p90 ${ms(b.p90)}`);
  }
} finally {
  await browser.close();
  server.close();
}
