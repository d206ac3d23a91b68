// The page in headless Chromium, against the command line's own runs:
//   node tests/web/page_test.mjs <built page> <kavrell> <kavrell-dis> <screenshot directory>
// Each bundled example: status, error count, the used cells of each bank's ROM grid and
// the declared cells of each entry grid, as the command line's listing maps count them.
// A planted error: its mark at the line and column. The .s19 downloaded: the command
// line's bytes. The banked image dropped: kavrell-dis's text. The keyboard reaches the
// first diagnostic and from it the line. Screenshots at 1280x800 and at a phone's width.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { serve, launch, nextRun, runs } from './browser.mjs';
import { bigProgram, link } from './programs.mjs';

const [pageDir, kavrell, dis, shots] = process.argv.slice(2).map((p) => path.resolve(p));
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
fs.mkdirSync(shots, { recursive: true });

// The command line on copies of the files: exit status, console, and its listing's maps.
function commandLine(files, mainName) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kavrell-page-'));
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), bytes);
  const run = spawnSync(kavrell, [mainName], { cwd: dir, encoding: 'latin1' });
  const stem = mainName.replace(/\.asc$/, '');
  const lstFile = path.join(dir, `${stem}.lst`);
  const listing = fs.existsSync(lstFile) ? fs.readFileSync(lstFile, 'latin1') : '';
  return { dir, stem, status: run.status, stdout: run.stdout, ...mapsOf(listing) };
}

// Per bank: the X and E cells of the ROM map, and the E halves of the entry table maps.
function mapsOf(listing) {
  const code = [0, 0, 0, 0];
  const entry = [0, 0, 0, 0];
  const declared = [0, 0, 0, 0];
  let section = '';
  let romRow = 0;
  let lowest = null;
  for (const line of listing.split(/\r?\n/)) {
    if (/^\$ ROM MAP$/.test(line)) { section = 'rom'; romRow = 0; continue; }
    if (/^\$ ENTRY TABLE MAP/.test(line)) { section = 'entry'; continue; }
    if (/^\$ ====>/.test(line) && section === 'entry') { section = ''; continue; }
    if (/^\$ ====>/.test(line) && section === 'rom') { section = ''; continue; }
    let m;
    if (section === 'rom' && (m = /^\$ ([0-9A-F]{2}) ([.XE]{16})$/.exec(line))) {
      lowest ??= parseInt(m[1], 16) * 16;
      const rom = lowest + romRow * 16;
      romRow += 1;
      const bank = Math.floor(rom / 512);
      for (const c of m[2]) {
        if (c === 'X') code[bank] += 1;
        if (c === 'E') entry[bank] += 1;
      }
    } else if (section === 'entry' && (m = /^\$ ([0-9A-F]{3}) ((?:[.E]{2} ?){8})$/.exec(line))) {
      const bank = parseInt(m[1], 16) >> 9;
      declared[bank] += (m[2].match(/E/g) ?? []).length;
    }
  }
  return { code, entry, declared };
}

async function pictureCounts(page) {
  return page.evaluate(() => {
    const count = (selector) => document.querySelectorAll(selector).length;
    const out = { code: [], entry: [], declared: [] };
    for (let b = 0; b < 4; b += 1) {
      out.code.push(count(`.rom-grid[data-bank="${b}"] .rom-cell[data-kind=code]`));
      out.entry.push(count(`.rom-grid[data-bank="${b}"] .rom-cell[data-kind=entry]`));
      out.declared.push(count(`.entry-grid[data-bank="${b}"] .entry-cell:not([data-kind=empty])`));
    }
    const status = document.getElementById('status');
    return { ...out, status: Number(status.dataset.status), errors: Number(status.dataset.errors) };
  });
}

const { server, url } = await serve(pageDir);
const { browser } = await launch();
let failed = false;
try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => { failed = true; console.error('page error:', error.message); });
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(`${url}#example=banked`);
  await nextRun(page, 0);

  // Every bundled example, one click away.
  for (const name of ['dio', 'oneshot', 'period', 'pwm', 'banked']) {
    const before = await runs(page);
    await page.click(`#examples button[data-example="${name}"]`);
    await nextRun(page, before);
    const dir = path.join(root, 'examples', name);
    const files = Object.fromEntries(fs.readdirSync(dir).map((f) => [f, fs.readFileSync(path.join(dir, f))]));
    const cli = commandLine(files, `${name}.asc`);
    const shown = await pictureCounts(page);
    assert.equal(shown.status, cli.status, `${name}: status`);
    const cliErrors = (cli.stdout.match(/^ERROR /gm) ?? []).length;
    assert.equal(shown.errors, cliErrors, `${name}: errors`);
    assert.deepEqual(shown.code, cli.code, `${name}: code cells per bank`);
    assert.deepEqual(shown.entry, cli.entry, `${name}: entry table cells per bank`);
    assert.deepEqual(shown.declared, cli.declared, `${name}: declared entry cells per bank`);
    console.log(`${name}: status ${shown.status}, code cells ${shown.code}, entry cells ${shown.entry}, declared ${shown.declared}`);
  }
  // Hover over each line that made a word: the word, its format and the statement
  // kavrell-dis reads from it. The words and their lines are the command line's listing.
  {
    const dir = path.join(root, 'examples/banked');
    const cli = commandLine({ 'banked.asc': fs.readFileSync(path.join(dir, 'banked.asc')) }, 'banked.asc');
    const listing = fs.readFileSync(path.join(cli.dir, 'banked.lst'), 'latin1');
    const placed = [...listing.matchAll(/^. ([0-9A-F]{3})\/([0-9A-F]{8}) +(\d+) /gm)]
      .map((m) => ({ rom: parseInt(m[1], 16), word: m[2], line: Number(m[3]) }));
    const read = spawnSync(dis, ['--type', 'VEP3', '--rom-size', '2048', '--sym', 'banked.sym', '--listing', 'banked.s19'],
      { cwd: cli.dir, encoding: 'utf8' }).stdout;
    const decoded = new Map([...read.matchAll(/^(\d):([0-9A-F]{3})  ([0-9A-F]{8})  ([1-5])  (.*)$/gm)]
      .map((m) => [Number(m[1]) * 512 + parseInt(m[2], 16), { format: m[4], statement: m[5] }]));
    assert.ok(placed.length > 20, 'the listing shows the words');
    for (const w of placed) {
      const at = await page.evaluate((line) => {
        const view = window.kavrellEditor;
        const pos = view.state.doc.line(line).from + view.state.doc.line(line).text.search(/\S/);
        view.dispatch({ effects: [], scrollIntoView: pos, selection: { anchor: pos } });
        return pos;
      }, w.line);
      await new Promise((r) => setTimeout(r, 30));
      const box = await page.evaluate((pos) => {
        const c = window.kavrellEditor.coordsAtPos(pos);
        return { x: c.left + 4, y: (c.top + c.bottom) / 2 };
      }, at);
      await page.mouse.move(0, 0);
      await page.mouse.move(box.x, box.y);
      const tip = await page.waitForSelector('.word-tip', { timeout: 5000 }).then((e) => e.evaluate((n) => n.textContent));
      const d = decoded.get(w.rom);
      const head = `bank ${w.rom >> 9}, address $${(w.rom % 512).toString(16).toUpperCase().padStart(3, '0')}: $${w.word}, format ${d.format}`;
      assert.ok(tip.includes(head), `line ${w.line}: ${tip} shows ${head}`);
      assert.ok(tip.includes(d.statement), `line ${w.line}: ${tip} reads back as ${d.statement}`);
    }
    await page.mouse.move(0, 0);
    console.log(`hover: ${placed.length} words, each with its format and kavrell-dis's statement`);

    // The ROM grid with the keyboard: Tab to bank 1's grid, Enter on its first word goes to
    // the line that made it.
    await page.focus('.rom-grid[data-bank="1"]');
    await page.keyboard.press('Enter');
    const first = placed.find((w) => w.rom === 512);
    const caret = await page.evaluate(() => {
      const view = window.kavrellEditor;
      return { focus: view.hasFocus, line: view.state.doc.lineAt(view.state.selection.main.head).number };
    });
    assert.deepEqual(caret, { focus: true, line: first.line }, 'Enter on bank 1, address 0 goes to its line');
  }
  await page.screenshot({ path: path.join(shots, 'banked-1280x800.png') });
  await page.click('#tab-entries');
  await page.screenshot({ path: path.join(shots, 'banked-entries-1280x800.png') });
  // A click on a named entry cell goes to the %ENTRY that declares it.
  {
    const source = fs.readFileSync(path.join(root, 'examples/banked/banked.asc'), 'latin1').split('\n');
    for (const [bank, fn, slot] of [[0, 5, 2], [2, 6, 0], [3, 7, 9]]) {
      const cell = `.entry-grid[data-bank="${bank}"] .entry-cell[data-function="${fn}"][data-slot="${slot}"]`;
      const name = await page.$eval(cell, (e) => e.dataset.name);
      assert.notEqual(name, '', `bank ${bank}, function ${fn}, slot ${slot} is declared`);
      let line = source.findIndex((l) => new RegExp(`NAME = ${name};`, 'i').test(l));
      while (line > 0 && !/^%ENTRY/i.test(source[line])) line -= 1;
      await page.click(cell);
      const caret = await page.evaluate(() => window.kavrellEditor.state.doc.lineAt(window.kavrellEditor.state.selection.main.head).number);
      assert.equal(caret, line + 1, `${name}: the click goes to its %ENTRY`);
    }
    console.log('entry grid: a click on a cell goes to its %ENTRY');
  }
  await page.click('#tab-rom');

  // The .s19 downloaded, against the command line's.
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'kavrell-downloads-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.click('#tab-files');
  await page.click('.download[data-ext=s19]');
  const downloaded = path.join(downloads, 'banked.s19');
  for (let i = 0; i < 100 && !fs.existsSync(downloaded); i += 1) await new Promise((r) => setTimeout(r, 50));
  const banked = commandLine({ 'banked.asc': fs.readFileSync(path.join(root, 'examples/banked/banked.asc')) }, 'banked.asc');
  const cliS19 = fs.readFileSync(path.join(banked.dir, 'banked.s19'));
  assert.ok(fs.readFileSync(downloaded).equals(cliS19), 'the downloaded .s19 is the command line\'s');
  console.log(`download: banked.s19, ${cliS19.length} bytes, as the command line writes it`);

  // The built image dropped on the page: the disassembly kavrell-dis writes.
  const want = spawnSync(dis, ['--type', 'VEP3', '--rom-size', '2048', '--sym', 'banked.sym', 'banked.s19'],
    { cwd: banked.dir, encoding: 'utf8' });
  const before = await runs(page);
  await page.evaluate((s19, sym) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([Uint8Array.from(atob(s19), (c) => c.charCodeAt(0))], 'banked.s19'));
    transfer.items.add(new File([Uint8Array.from(atob(sym), (c) => c.charCodeAt(0))], 'banked.sym'));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, cliS19.toString('base64'), fs.readFileSync(path.join(banked.dir, 'banked.sym')).toString('base64'));
  await nextRun(page, before);
  const shownSource = await page.$eval('#image-source', (e) => e.textContent);
  assert.equal(shownSource, want.stdout, 'the dropped image reads back as kavrell-dis reads it');
  const reread = await pictureCounts(page);
  assert.deepEqual(reread.code, banked.code, 'the dropped image\'s ROM picture');
  assert.deepEqual(reread.declared, banked.declared, 'the dropped image\'s entry picture');
  console.log('drop: the disassembly is kavrell-dis\'s, and it reassembles to the same pictures');

  // An error planted in the pwm example: a tab in front, so that the column is counted
  // in tab stops by the assembler and in characters by the editor.
  {
    const before = await runs(page);
    await page.click('#examples button[data-example="pwm"]');
    await nextRun(page, before);
  }
  const planted = '\tGOTO NOWHERE.';
  const pwm = fs.readFileSync(path.join(root, 'examples/pwm/pwm.asc'), 'latin1');
  const lines = pwm.split('\n');
  const typeLine = lines.findIndex((l) => /^%TYPE/i.test(l));
  // After the %TYPE line: the editor is told to go there and type.
  const plantAt = typeLine + 2; // 1-based line number of the planted line
  {
    const before = await runs(page);
    await page.click('.cm-content');
    await page.evaluate((line) => {
      const view = window.kavrellEditor;
      const at = view.state.doc.line(line).to;
      view.dispatch({ selection: { anchor: at } });
    }, typeLine + 1);
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    // The Tab key indents by the editor's unit; the tab character itself is typed.
    await page.keyboard.sendCharacter('\t');
    await page.keyboard.type(planted.slice(1));
    await nextRun(page, before);
  }
  const text = await page.evaluate(() => window.kavrellEditor.state.doc.toString());
  const cli = commandLine({ 'pwm.asc': Buffer.from(text, 'latin1') }, 'pwm.asc');
  const cliError = /^ERROR (\d+) in [^,]*, line (\d+), (.*)$/m.exec(cli.stdout);
  assert.ok(cliError, 'the command line reports the planted error');
  assert.equal(Number(cliError[2]), plantAt, 'the command line puts it on the planted line');
  const mark = await page.evaluate(() => {
    const view = window.kavrellEditor;
    const range = document.querySelector('.cm-lintRange-error');
    if (!range) return null;
    const pos = view.posAtDOM(range, 0);
    const line = view.state.doc.lineAt(pos);
    return { line: line.number, offset: pos - line.from, text: line.text };
  });
  assert.ok(mark, 'an error mark in the editor');
  assert.equal(mark.line, plantAt, 'the mark is on the planted line');
  assert.equal(mark.text, planted, 'the planted line as typed');
  assert.equal(mark.offset, planted.indexOf('NOWHERE'), 'the mark starts at the label not found');
  const shownStatus = await pictureCounts(page);
  assert.equal(shownStatus.status, cli.status, 'status with the error');
  assert.equal(shownStatus.errors, (cli.stdout.match(/^ERROR /gm) ?? []).length, 'errors with the error');
  await page.click('#tab-rom');
  await page.screenshot({ path: path.join(shots, 'error-1280x800.png') });
  console.log(`error: ${cliError[3]} at line ${mark.line}, character ${mark.offset + 1}`);

  // The keyboard alone: the first stop is the way to the diagnostics, the first
  // diagnostic leads to its line in the editor.
  // A fresh load of the page's own link: the program comes back with its error.
  await page.reload();
  await nextRun(page, 0);
  assert.equal(await page.evaluate(() => window.kavrellEditor.state.doc.toString()), text, 'the link keeps the program');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'first-diagnostic', 'first tab stop');
  await page.keyboard.press('Enter');
  const focused = await page.evaluate(() => ({ cls: document.activeElement.className, line: document.activeElement.dataset.line }));
  assert.match(focused.cls, /diagnostic/, 'Enter on the first stop reaches a diagnostic');
  await page.keyboard.press('Enter');
  const caret = await page.evaluate(() => {
    const view = window.kavrellEditor;
    return { inEditor: view.hasFocus, line: view.state.doc.lineAt(view.state.selection.main.head).number };
  });
  assert.ok(caret.inEditor, 'Enter on a diagnostic puts the caret in the editor');
  assert.equal(caret.line, Number(focused.line), 'at the diagnostic\'s line');
  console.log(`keyboard: Tab, Enter, Enter reach line ${caret.line}`);

  // A run in flight is cancelled by the next edit: its worker is ended, and what is shown
  // is the run of the last text.
  {
    await page.goto('about:blank');
    // Long enough (30,000 lines) that a keystroke arrives while it runs.
    await page.goto(`${url}#p=${link([{ name: 'big.asc', text: bigProgram(30000) }])}`);
    await nextRun(page, 0);
    // The second edit is made the moment the first one's run has been handed to the
    // worker, so that it certainly meets that run in flight.
    const before = await runs(page);
    const cancelled = page.evaluate(() => new Promise((resolve) => {
      const start = window.kavrellCancelled ?? 0;
      const watch = new MutationObserver(() => {
        if (document.body.dataset.state !== 'running') return;
        watch.disconnect();
        setTimeout(() => {
          const view = window.kavrellEditor;
          view.dispatch({ changes: { from: view.state.doc.length, insert: '\n\tGOTO SECOND.' } });
          resolve((window.kavrellCancelled ?? 0) - start);
        });
      });
      watch.observe(document.body, { attributes: true });
    }));
    await page.evaluate(() => {
      const view = window.kavrellEditor;
      view.dispatch({ changes: { from: view.state.doc.length, insert: '\tGOTO FIRST.' } });
    });
    assert.equal(await cancelled, 1, 'the second edit ended the run in flight');
    await nextRun(page, before);
    const after = await page.evaluate(() => ({
      extras: [...document.querySelectorAll('#diagnostics button.error')].map((b) => b.textContent),
    }));
    assert.ok(after.extras.length === 2 && after.extras.every((t) => /Label not found/.test(t)),
      `the last text's two errors are shown: ${after.extras}`);
    console.log('cancel: an edit ended the run in flight; the last text\'s diagnostics shown');

    // The page opened without a link: the program comes back from local storage.
    const kept = await page.evaluate(() => window.kavrellEditor.state.doc.toString());
    await page.goto(url);
    await nextRun(page, 0);
    assert.equal(await page.evaluate(() => window.kavrellEditor.state.doc.toString()), kept,
      'local storage keeps the program');
  }

  // A phone's width.
  // (A change to a mobile viewport reloads the page.)
  await page.setViewport({ width: 390, height: 844, isMobile: true });
  await page.waitForFunction(() => document.body.dataset.state === 'idle' && Number(document.body.dataset.runs) > 0);
  await page.screenshot({ path: path.join(shots, 'error-phone.png'), fullPage: true });
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `nothing wider than a phone's screen (${overflow} pixels too wide)`);
} finally {
  await browser.close();
  server.close();
}
if (failed) process.exit(1);
console.log('page tests passed; screenshots in', shots);
