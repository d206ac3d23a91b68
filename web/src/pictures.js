// The ROM and the entry table as pictures. Every cell carries its kind as a word (data-kind)
// and as a pattern beside its colour, so that no reader depends on telling colours apart.
// A grid is one stop for the keyboard: the arrow keys move within it, Enter goes to the
// source, and the line under the grid says what the cell holds.

const kBankWords = 512;
const kEntryRegion = 384;
const kColumns = 32;

export const romKinds = {
  code: 'code',
  entry: 'entry table',
  free: 'free',
  overlap: 'overlapped',
  out: 'out of range',
};
export const entryKinds = { declared: 'declared', partial: 'partly declared (warning 503)', empty: 'empty' };

function hex(value, digits) {
  return `$${(value >>> 0).toString(16).toUpperCase().padStart(digits, '0')}`;
}

function legend(kinds, prefix) {
  const list = document.createElement('ul');
  list.className = 'legend';
  for (const [kind, text] of Object.entries(kinds)) {
    const item = document.createElement('li');
    const swatch = document.createElement('span');
    swatch.className = `${prefix} swatch`;
    swatch.dataset.kind = kind;
    item.append(swatch, ` ${text}`);
    list.append(item);
  }
  return list;
}

// A grid of cells, moved through with the arrow keys; `describe(cell)` gives the text of
// the line below it, `activate(cell)` what Enter and a click do.
function keyboardGrid(grid, columns, info, describe, activate) {
  let cursor = 0;
  const cells = grid.children;
  const show = (index, focusMoved) => {
    cells[cursor]?.classList.remove('cursor');
    cursor = index;
    const cell = cells[cursor];
    if (focusMoved) cell.classList.add('cursor');
    info.replaceChildren(...[describe(cell)].flat());
  };
  grid.addEventListener('keydown', (event) => {
    const step = { ArrowRight: 1, ArrowLeft: -1, ArrowDown: columns, ArrowUp: -columns }[event.key];
    if (step) {
      event.preventDefault();
      const next = cursor + step;
      if (next >= 0 && next < cells.length) show(next, true);
    } else if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      activate(cells[cursor]);
    }
  });
  grid.addEventListener('focus', () => show(cursor, true));
  grid.addEventListener('blur', () => cells[cursor]?.classList.remove('cursor'));
  grid.addEventListener('mouseover', (event) => {
    const index = Array.prototype.indexOf.call(cells, event.target);
    if (index >= 0) show(index, false);
  });
  grid.addEventListener('click', (event) => {
    const index = Array.prototype.indexOf.call(cells, event.target);
    if (index >= 0) activate(cells[index]);
  });
}

function banksOf(run) {
  const banks = [];
  for (let b = 0; b < 4; b += 1) {
    if (b * kBankWords < run.rom.limit && (b + 1) * kBankWords > run.rom.lowest) banks.push(b);
  }
  return banks;
}

function entryDeclared(e) {
  return e.even !== '' || e.odd !== '';
}

export function drawRom(container, run, jump, describeWord) {
  const words = new Map();
  for (const w of run.words) {
    if (!words.has(w.rom)) words.set(w.rom, []);
    words.get(w.rom).push(w);
  }
  const entries = new Map();
  for (const e of run.entryWords) if (entryDeclared(e)) entries.set(e.rom, e);
  const fileName = (index) => run.files[index]?.name ?? '';

  container.replaceChildren(legend(romKinds, 'rom-cell'));
  for (const bank of banksOf(run)) {
    const section = document.createElement('section');
    section.className = 'bank';
    const title = document.createElement('h3');
    title.textContent = `Bank ${bank}`;
    const grid = document.createElement('div');
    grid.className = 'rom-grid';
    grid.tabIndex = 0;
    grid.dataset.bank = String(bank);
    grid.setAttribute('aria-label', `ROM bank ${bank}: 512 words, arrow keys to move, Enter to go to the source`);
    const counts = {};
    for (let address = 0; address < kBankWords; address += 1) {
      const rom = bank * kBankWords + address;
      const here = words.get(rom) ?? [];
      const entry = entries.get(rom);
      let kind = 'free';
      if (rom < run.rom.lowest || rom >= run.rom.limit) kind = 'out';
      else if (here.length > 1 || (here.length === 1 && entry)) kind = 'overlap';
      else if (entry) kind = 'entry';
      else if (here.length === 1) kind = 'code';
      counts[kind] = (counts[kind] ?? 0) + 1;
      const cell = document.createElement('div');
      cell.className = 'rom-cell';
      cell.dataset.kind = kind;
      cell.dataset.rom = String(rom);
      grid.append(cell);
    }
    const info = document.createElement('div');
    info.className = 'cell-info';
    info.setAttribute('aria-live', 'polite');
    const describe = (cell) => {
      const rom = Number(cell.dataset.rom);
      const head = `bank ${bank}, address ${hex(rom % kBankWords, 3)}: ${romKinds[cell.dataset.kind]}`;
      const parts = [head];
      for (const w of words.get(rom) ?? []) {
        const element = describeWord(w);
        const where = document.createElement('div');
        where.textContent = `${fileName(w.file)} line ${w.firstLine}`;
        element.append(where);
        parts.push(element);
      }
      const e = entries.get(rom);
      if (e) parts.push(`entry word ${hex(e.word, 8)}: ${e.even || '—'} / ${e.odd || '—'}`);
      return parts;
    };
    const activate = (cell) => {
      const rom = Number(cell.dataset.rom);
      const w = (words.get(rom) ?? [])[0];
      if (w && w.firstLine > 0) jump(w.file, w.firstLine);
      const e = entries.get(rom);
      if (!w && e) jumpToEntry(run, e.even || e.odd, jump);
    };
    keyboardGrid(grid, kColumns, info, describe, activate);
    const summary = document.createElement('p');
    summary.className = 'bank-summary';
    summary.textContent = Object.entries(counts).map(([k, n]) => `${n} ${romKinds[k]}`).join(', ');
    section.append(title, grid, info, summary);
    container.append(section);
  }
}

function jumpToEntry(run, name, jump) {
  const upper = name.toUpperCase();
  const place = run.places.find((p) => p.kind === 'entry' && p.name.toUpperCase() === upper);
  if (place) jump(place.file, place.line);
}

export function drawEntries(container, run, jump) {
  const entries = new Map();
  for (const e of run.entryWords) entries.set(e.rom, e);
  container.replaceChildren(legend(entryKinds, 'entry-cell'));
  let shown = 0;
  for (const bank of banksOf(run)) {
    const start = bank * kBankWords + kEntryRegion;
    if (start >= run.rom.limit) continue;
    const names = [];
    for (let f = 0; f < 16; f += 1) {
      const row = [];
      for (let c = 0; c < 16; c += 1) {
        const e = entries.get(start + f * 8 + (c >> 1));
        row.push(e ? ((c & 1) ? e.odd : e.even) : '');
      }
      names.push(row);
    }
    if (!names.some((row) => row.some((n) => n !== ''))) continue;
    shown += 1;
    const section = document.createElement('section');
    section.className = 'bank';
    const title = document.createElement('h3');
    title.textContent = `Entry table, bank ${bank}`;
    const grid = document.createElement('div');
    grid.className = 'entry-grid';
    grid.tabIndex = 0;
    grid.dataset.bank = String(bank);
    grid.setAttribute('aria-label', `Entry table of bank ${bank}: functions 0 to 15 by 16 condition slots`);
    const header = [];
    for (let c = 0; c < 16; c += 1) {
      const h = document.createElement('div');
      h.className = 'entry-head';
      h.textContent = String(c);
      header.push(h);
    }
    const columnHead = document.createElement('div');
    columnHead.className = 'entry-columns';
    columnHead.append(...header);
    for (let f = 0; f < 16; f += 1) {
      const declared = names[f].filter((n) => n !== '').length;
      const partial = declared > 0 && declared < 16;
      for (let c = 0; c < 16; c += 1) {
        const cell = document.createElement('div');
        cell.className = 'entry-cell';
        const name = names[f][c];
        cell.dataset.kind = name === '' ? 'empty' : partial ? 'partial' : 'declared';
        cell.dataset.function = String(f);
        cell.dataset.slot = String(c);
        cell.dataset.name = name;
        cell.textContent = name;
        grid.append(cell);
      }
    }
    const info = document.createElement('div');
    info.className = 'cell-info';
    info.setAttribute('aria-live', 'polite');
    const describe = (cell) => {
      const f = Number(cell.dataset.function);
      const c = Number(cell.dataset.slot);
      const word = start + f * 8 + (c >> 1);
      return `function ${f}, condition slot ${c} (word ${hex(word % kBankWords, 3)}, ${(c & 1) ? 'odd' : 'even'} half): ${cell.dataset.name || 'no entry'}, ${entryKinds[cell.dataset.kind]}`;
    };
    const activate = (cell) => {
      if (cell.dataset.name) jumpToEntry(run, cell.dataset.name, jump);
    };
    keyboardGrid(grid, 16, info, describe, activate);
    const rows = document.createElement('div');
    rows.className = 'entry-rows';
    rows.setAttribute('aria-hidden', 'true');
    for (let f = 0; f < 16; f += 1) {
      const label = document.createElement('div');
      label.className = 'entry-head';
      label.textContent = `fn ${f}`;
      rows.append(label);
    }
    const table = document.createElement('div');
    table.className = 'entry-table';
    const body = document.createElement('div');
    body.className = 'entry-body';
    body.append(rows, grid);
    table.append(columnHead, body);
    section.append(title, table, info);
    container.append(section);
  }
  if (shown === 0) {
    const none = document.createElement('p');
    none.textContent = 'No entry is declared.';
    container.append(none);
  }
}
