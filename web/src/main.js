// The playground: an editor over the program's files, an assembly in a worker on every
// edit, and what the run found: diagnostics, the ROM and the entry table as pictures, the
// listing and the output files. A built image dropped on the page is read back into a
// source, which then assembles like any other.
import { EditorState } from '@codemirror/state';
import { EditorView, hoverTooltip, keymap } from '@codemirror/view';
import { basicSetup } from 'codemirror';
import { setDiagnostics } from '@codemirror/lint';
import { indentWithTab } from '@codemirror/commands';
import { kavrellLanguage } from './language.js';
import { drawRom, drawEntries } from './pictures.js';

/* global KAVRELL_EXAMPLES */
const examples = KAVRELL_EXAMPLES;
const $ = (id) => document.getElementById(id);
const storageKey = 'kavrell-playground';

// ---- the program: its files, the options, where it is kept ----------------------------

const optionFields = [
  // name, kind, command-line spelling
  ['noList', 'bool', '/nolist'],
  ['noSrec', 'bool', '/nosrec'],
  ['noTables', 'bool', '/notables'],
  ['srecWidth', 'number', '/srecwidth'],
  ['srecType', 'number', '/srectype'],
  ['srecBase', 'number', '/srecbase'],
  ['pageLength', 'number', '/pagelength'],
  ['maxErrors', 'number', '/maxerrors'],
];
const defaultOptions = { noList: false, noSrec: false, noTables: false, srecWidth: 66, srecType: 1, srecBase: 0, pageLength: 58, maxErrors: 100 };

let program = null; // { files: [{name, text}], options }
let active = 0;
const states = [];

function encodeProgram(p) {
  const bytes = new TextEncoder().encode(JSON.stringify(p));
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function decodeProgram(text) {
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  const p = JSON.parse(new TextDecoder().decode(bytes));
  if (!Array.isArray(p.files) || p.files.length === 0) throw new Error('no files');
  return { files: p.files.map((f) => ({ name: String(f.name), text: String(f.text) })), options: { ...defaultOptions, ...p.options } };
}

function exampleProgram(name) {
  const example = examples.find((e) => e.name === name) ?? examples[0];
  return { files: example.files.map((f) => ({ ...f })), options: { ...defaultOptions } };
}

function loadInitialProgram() {
  const hash = new URLSearchParams(location.hash.slice(1));
  try {
    if (hash.get('example')) return exampleProgram(hash.get('example'));
    if (hash.get('p')) return decodeProgram(hash.get('p'));
  } catch (error) {
    console.warn('the link holds no program:', error);
  }
  try {
    const kept = localStorage.getItem(storageKey);
    if (kept) return decodeProgram(kept);
  } catch (error) {
    console.warn('the stored program cannot be read:', error);
  }
  return exampleProgram('banked');
}

function keepProgram() {
  const text = encodeProgram(program);
  history.replaceState(null, '', `#p=${text}`);
  try {
    localStorage.setItem(storageKey, text);
  } catch {
    // Storage full or refused: the address still holds the program.
  }
}

// ---- the editor -------------------------------------------------------------------------

// The diagnostics' columns count tab stops every 8 characters; the editor counts characters.
function offsetOfColumn(lineText, column) {
  let visual = 0;
  for (let i = 0; i < lineText.length; i += 1) {
    if (visual >= column) return i;
    visual = lineText[i] === '\t' ? (Math.floor(visual / 8) + 1) * 8 : visual + 1;
  }
  return lineText.length;
}

const wordHover = hoverTooltip((view, pos) => {
  if (!lastRun) return null;
  const line = view.state.doc.lineAt(pos).number;
  const fileIndex = runFileIndex(active);
  const words = lastRun.words.filter((w) => w.file === fileIndex && w.firstLine <= line && line <= w.lastLine);
  if (words.length === 0) return null;
  return {
    pos,
    above: true,
    create() {
      const dom = document.createElement('div');
      dom.className = 'word-tip';
      for (const w of words) dom.append(describeWordElement(w));
      return { dom };
    },
  };
});

function editorState(text) {
  return EditorState.create({
    doc: text,
    extensions: [
      basicSetup,
      keymap.of([indentWithTab]),
      kavrellLanguage,
      wordHover,
      EditorView.updateListener.of((update) => {
        if (update.docChanged) {
          program.files[active].text = update.state.doc.toString();
          scheduleRun();
        }
      }),
      EditorView.contentAttributes.of({ 'aria-label': 'Source editor' }),
    ],
  });
}

let view = null;

function showFile(index) {
  states[active] = view.state;
  active = index;
  view.setState(states[index]);
  markDiagnostics();
  drawTabs();
}

function drawTabs() {
  const bar = $('file-tabs');
  bar.replaceChildren();
  program.files.forEach((file, index) => {
    const tab = document.createElement('button');
    tab.type = 'button';
    tab.role = 'tab';
    tab.className = 'file-tab';
    tab.textContent = file.name;
    tab.setAttribute('aria-selected', String(index === active));
    tab.addEventListener('click', () => showFile(index));
    bar.append(tab);
  });
}

function setProgram(p) {
  program = p;
  active = 0;
  states.length = 0;
  for (const file of program.files) states.push(editorState(file.text));
  view.setState(states[0]);
  drawTabs();
  drawOptions();
  scheduleRun(0);
}

function addInclude() {
  const name = prompt('Name of the new include file (as %INCLUDE names it):', 'extra.inc');
  if (!name) return;
  if (program.files.some((f) => f.name === name)) return;
  program.files.push({ name, text: '' });
  states.push(editorState(''));
  showFile(program.files.length - 1);
  scheduleRun();
}

function drawOptions() {
  const box = $('options-fields');
  box.replaceChildren();
  for (const [name, kind, spelling] of optionFields) {
    const label = document.createElement('label');
    const input = document.createElement('input');
    input.id = `option-${name}`;
    if (kind === 'bool') {
      input.type = 'checkbox';
      input.checked = program.options[name];
    } else {
      input.type = 'number';
      input.min = '0';
      input.value = String(program.options[name]);
    }
    input.addEventListener('change', () => {
      program.options[name] = kind === 'bool' ? input.checked : Math.max(0, Number(input.value) | 0);
      scheduleRun(0);
    });
    label.append(input, ` ${spelling}`);
    box.append(label);
  }
}

// ---- the worker -------------------------------------------------------------------------

const wasmModule = WebAssembly.compileStreaming(fetch('kavrell-web.wasm'));
let worker = null;
let nextId = 1;
let inFlight = null; // { id, resolve, reject }

async function startWorker() {
  const module = await wasmModule;
  worker = new Worker('worker.js');
  worker.onmessage = (event) => {
    const { id, result, error } = event.data;
    if (!inFlight || id !== inFlight.id) return;
    const { resolve, reject } = inFlight;
    inFlight = null;
    if (error) reject(new Error(error));
    else resolve(result);
  };
  worker.postMessage({ kind: 'init', module });
}

// Ends the job in flight, if any, with its worker, and starts a fresh worker.
function cancelJob() {
  if (!inFlight) return null;
  worker.terminate();
  inFlight.reject(new Error('cancelled'));
  inFlight = null;
  window.kavrellCancelled = (window.kavrellCancelled ?? 0) + 1;
  return startWorker();
}

// One job at a time: a new one ends the worker running the old one.
async function runInWorker(kind, request) {
  await cancelJob();
  const id = nextId++;
  return new Promise((resolve, reject) => {
    inFlight = { id, resolve, reject };
    worker.postMessage({ id, kind, request });
  });
}

// ---- a run --------------------------------------------------------------------------

let lastRun = null;
let timer = 0;
let editedAt = 0;
window.kavrellTimings = [];

function scheduleRun(delay = 120) {
  editedAt = performance.now();
  // The run in flight assembles a text that is gone: it ends now, not after the pause.
  cancelJob();
  clearTimeout(timer);
  document.body.dataset.state = 'pending';
  timer = setTimeout(assemble, delay);
}

function runFileIndex(fileIndex) {
  // The run names its files by the full path under its directory.
  if (!lastRun) return -1;
  const name = program.files[fileIndex]?.name;
  return lastRun.files.findIndex((f) => f.name === name || f.path.endsWith(`/${name}`));
}

async function assemble() {
  const started = editedAt;
  document.body.dataset.state = 'running';
  const encoder = new TextEncoder();
  const request = {
    directory: '/work',
    main: program.files[0].name,
    files: program.files.map((f) => ({ name: f.name, text: encoder.encode(f.text) })),
    options: program.options,
  };
  keepProgram();
  let run;
  const sent = performance.now();
  try {
    run = await runInWorker('assemble', request);
    (window.kavrellRunTimes ??= []).push(performance.now() - sent);
  } catch (error) {
    if (error.message === 'cancelled') return;
    $('status').textContent = `The assembler failed: ${error.message}`;
    document.body.dataset.state = 'failed';
    return;
  }
  lastRun = run;
  render();
  // Edit to diagnostics shown, and, for the first run, the page's load to its first picture.
  window.kavrellTimings.push(performance.now() - started);
  window.kavrellFirstRun ??= performance.now();
  document.body.dataset.state = 'idle';
  document.body.dataset.runs = String(Number(document.body.dataset.runs ?? 0) + 1);
}

function plural(n, word) {
  return `${n} ${word}${n === 1 ? '' : 's'}`;
}

function counts(run) {
  const warnings = run.diagnostics.filter((d) => d.kind === 'warning').length;
  return { errors: run.errorCount, warnings };
}

function render() {
  const run = lastRun;
  const { errors, warnings } = counts(run);
  const status = $('status');
  status.dataset.status = String(run.status);
  status.dataset.errors = String(errors);
  const words = `${run.words.length} words`;
  const tally = `${plural(errors, 'error')}, ${plural(warnings, 'warning')}`;
  if (run.fatal) status.textContent = `⛔ Stopped by error ${run.fatal}: ${tally}`;
  else if (errors) status.textContent = `✖ ${tally}`;
  else status.textContent = `✔ Assembled: ${words}, ${plural(warnings, 'warning')}`;
  drawDiagnostics();
  markDiagnostics();
  const jump = (fileIndex, line) => goTo(fileIndex, line, 0);
  drawRom($('rom-picture'), run, jump, describeWordElement);
  drawEntries($('entry-picture'), run, jump);
  const listing = run.outputs.lst;
  $('listing-text').textContent = listing ? new TextDecoder('latin1').decode(listing) : 'No listing: the options leave it out.';
  drawDownloads();
}

const kindMark = { error: '✖', warning: '▲', fatal: '⛔' };

function diagnosticPlace(d) {
  const file = lastRun.files[d.file];
  if (!file) return '';
  if (d.line < 1) return file.name;
  if (d.column < 0) return `${file.name}:${d.line}`;
  // The column as the editor counts it (characters, not tab stops).
  const source = program.files.find((f) => f.name === file.name);
  const lineText = source ? source.text.split('\n')[d.line - 1] ?? '' : '';
  return `${file.name}:${d.line}:${offsetOfColumn(lineText, d.column) + 1}`;
}

function drawDiagnostics() {
  const list = $('diagnostics');
  list.replaceChildren();
  for (const d of lastRun.diagnostics) {
    const item = document.createElement('li');
    const button = document.createElement('button');
    button.type = 'button';
    button.className = `diagnostic ${d.kind}`;
    button.dataset.line = String(d.line);
    button.dataset.column = String(d.column);
    button.dataset.number = String(d.number);
    const mark = document.createElement('span');
    mark.className = 'mark';
    mark.setAttribute('aria-label', d.kind);
    mark.textContent = kindMark[d.kind];
    button.append(mark, ` ${diagnosticPlace(d)} ${d.kind} ${d.number}: ${d.text}${d.extra ? ` ${d.extra}` : ''}`);
    // A diagnostic without a line (the entry table as a whole) leads nowhere.
    if (d.line > 0) button.addEventListener('click', () => goTo(d.file, d.line, d.column));
    item.append(button);
    list.append(item);
  }
  if (lastRun.diagnostics.length === 0) {
    const item = document.createElement('li');
    item.className = 'none';
    item.textContent = 'No diagnostics.';
    list.append(item);
  }
}

function markDiagnostics() {
  if (!lastRun || !view) return;
  const fileIndex = runFileIndex(active);
  const doc = view.state.doc;
  const marks = [];
  for (const d of lastRun.diagnostics) {
    if (d.file !== fileIndex || d.line < 1 || d.line > doc.lines) continue;
    const line = doc.line(d.line);
    const start = d.column >= 0 ? offsetOfColumn(line.text, d.column) : 0;
    const from = line.from + start;
    // The mark covers the word at the column, or one character.
    const word = /^[A-Za-z0-9_\\$%@]+/.exec(line.text.slice(start));
    const to = Math.min(line.to, from + (word ? word[0].length : 1));
    marks.push({
      from,
      to: to > from ? to : from,
      severity: d.kind === 'warning' ? 'warning' : 'error',
      message: `${d.number}: ${d.text}${d.extra ? ` ${d.extra}` : ''}`,
    });
  }
  view.dispatch(setDiagnostics(view.state, marks));
}

function goTo(runFile, line, column) {
  const name = lastRun.files[runFile]?.name;
  const index = program.files.findIndex((f) => f.name === name || lastRun.files[runFile]?.path.endsWith(`/${f.name}`));
  if (index < 0) return;
  if (index !== active) showFile(index);
  const docLine = view.state.doc.line(Math.min(Math.max(line, 1), view.state.doc.lines));
  const at = docLine.from + (column > 0 ? offsetOfColumn(docLine.text, column) : 0);
  view.dispatch({ selection: { anchor: at }, scrollIntoView: true });
  view.focus();
}

function hex(value, digits) {
  return `$${value.toString(16).toUpperCase().padStart(digits, '0')}`;
}

function describeWordElement(w) {
  const box = document.createElement('div');
  box.className = 'word-description';
  const head = document.createElement('div');
  head.className = 'word-head';
  head.textContent = `bank ${w.bank}, address ${hex(w.address, 3)}: ${hex(w.word >>> 0, 8)}, format ${w.format}`;
  const statement = document.createElement('code');
  statement.textContent = w.statement || w.problem;
  const fields = document.createElement('ul');
  for (const f of w.fields) {
    const li = document.createElement('li');
    li.textContent = `${f.name}: ${f.value}${f.text ? ` (${f.text})` : ''}`;
    fields.append(li);
  }
  box.append(head, statement, fields);
  return box;
}

function stemOf(name) {
  return name.replace(/\.[^./]*$/, '');
}

function drawDownloads() {
  const box = $('downloads');
  box.replaceChildren();
  const stem = stemOf(program.files[0].name);
  for (const ext of ['s19', 'lst', 'sym', 'tab']) {
    const bytes = lastRun.outputs[ext];
    const link = document.createElement('a');
    link.className = 'download';
    link.dataset.ext = ext;
    if (bytes) {
      link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
      link.download = `${stem}.${ext}`;
      link.textContent = `${stem}.${ext} (${bytes.length} bytes)`;
    } else {
      link.textContent = `${stem}.${ext}: not written`;
      link.setAttribute('aria-disabled', 'true');
    }
    box.append(link);
  }
  const consoleText = $('console-text');
  consoleText.textContent = lastRun.console;
}

// ---- an image opened ---------------------------------------------------------------------

async function openImage(fileList) {
  const files = [...fileList];
  const find = (ext) => files.find((f) => f.name.toLowerCase().endsWith(`.${ext}`));
  const s19 = find('s19');
  if (!s19) {
    $('image-status').textContent = 'No .s19 file among those given.';
    return;
  }
  const sym = find('sym');
  const bytes = async (f) => new Uint8Array(await f.arrayBuffer());
  const [type, romSize] = $('image-rom').value.split(',').map(Number);
  const request = {
    s19: await bytes(s19),
    sym: sym ? await bytes(sym) : null,
    type,
    romSize,
    base: Number($('image-base').value) | 0,
    imageName: s19.name,
  };
  const result = await runInWorker('disassemble', request);
  const messages = result.error ? [result.error] : result.messages;
  $('image-status').textContent = !result.readable
    ? `${s19.name} is no S-record image. ${messages.join(' ')}`
    : `${s19.name}${sym ? ` with ${sym.name}` : ''}: ${result.reassembles ? 'the source below reassembles to it byte for byte' : 'the source below does not reassemble to it'}. ${messages.join(' ')}`;
  $('image-source').textContent = result.source;
  showView('image');
  if (!result.readable) return;
  setProgram({ files: [{ name: `${stemOf(s19.name)}.asc`, text: result.source }], options: { ...defaultOptions, srecBase: request.base } });
}

// ---- the views ----------------------------------------------------------------------------

function showView(name) {
  for (const tab of document.querySelectorAll('#views [role=tab]')) {
    const selected = tab.dataset.view === name;
    tab.setAttribute('aria-selected', String(selected));
    tab.tabIndex = selected ? 0 : -1;
    $(`view-${tab.dataset.view}`).hidden = !selected;
  }
}

function setUpViews() {
  const tabs = [...document.querySelectorAll('#views [role=tab]')];
  for (const tab of tabs) {
    tab.addEventListener('click', () => showView(tab.dataset.view));
    tab.addEventListener('keydown', (event) => {
      const step = { ArrowRight: 1, ArrowLeft: -1 }[event.key];
      if (!step) return;
      const next = tabs[(tabs.indexOf(tab) + step + tabs.length) % tabs.length];
      showView(next.dataset.view);
      next.focus();
    });
  }
  showView('rom');
}

function setUpExamples() {
  const box = $('examples');
  for (const example of examples) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = example.name;
    button.dataset.example = example.name;
    button.addEventListener('click', () => setProgram(exampleProgram(example.name)));
    box.append(button);
  }
}

function setUpDrop() {
  $('image-input').addEventListener('change', (event) => openImage(event.target.files));
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dropping');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dropping');
    if (event.dataTransfer?.files?.length) openImage(event.dataTransfer.files);
  });
}

async function main() {
  view = new EditorView({ parent: $('editor') });
  // For scripts driving the page (its tests and timing): the editor's view.
  window.kavrellEditor = view;
  setUpExamples();
  setUpViews();
  setUpDrop();
  $('add-include').addEventListener('click', addInclude);
  $('first-diagnostic').addEventListener('click', () => $('diagnostics').querySelector('button')?.focus());
  await startWorker();
  setProgram(loadInitialProgram());
}

main();
