// A stand-in for the `vscode` module, enough for the language client to run outside the
// editor: the value classes the client converts to and from, a workspace with the open
// documents, and language features that record what the client registers. Whatever else
// the client asks for answers with something inert.
'use strict';
const path = require('path');

function inert(name) {
  const f = function () { return inert(name + '()'); };
  return new Proxy(f, {
    get(target, key) {
      if (key === 'then') return undefined;  // not a promise
      if (key === Symbol.toPrimitive) return () => name;
      if (key === Symbol.iterator) return [][Symbol.iterator];
      if (key === 'dispose') return () => {};
      return inert(name + '.' + String(key));
    },
    construct() { return inert('new ' + name); },
  });
}

class Disposable {
  constructor(fn) { this.fn = fn; }
  static from(...items) { return new Disposable(() => items.forEach((i) => i && i.dispose && i.dispose())); }
  dispose() { if (this.fn) this.fn(); this.fn = undefined; }
}

class EventEmitter {
  constructor() {
    this.listeners = new Set();
    this.event = (listener, thisArg) => {
      const bound = thisArg ? listener.bind(thisArg) : listener;
      this.listeners.add(bound);
      return new Disposable(() => this.listeners.delete(bound));
    };
  }
  fire(value) { for (const l of [...this.listeners]) l(value); }
  dispose() { this.listeners.clear(); }
}

class Position {
  constructor(line, character) { this.line = line; this.character = character; }
}
class Range {
  constructor(a, b, c, d) {
    if (typeof a === 'number') { this.start = new Position(a, b); this.end = new Position(c, d); }
    else { this.start = a; this.end = b; }
  }
}
class Location { constructor(uri, range) { this.uri = uri; this.range = range; } }
class Diagnostic {
  constructor(range, message, severity) { this.range = range; this.message = message; this.severity = severity; }
}
class MarkdownString {
  constructor(value = '') { this.value = value; }
  appendMarkdown(text) { this.value += text; return this; }
  appendCodeblock(code, language) { this.value += '\n```' + (language || '') + '\n' + code + '\n```\n'; return this; }
  appendText(text) { this.value += text; return this; }
}
class Hover { constructor(contents, range) { this.contents = Array.isArray(contents) ? contents : [contents]; this.range = range; } }
class CompletionItem { constructor(label, kind) { this.label = label; this.kind = kind; } }
class CompletionList { constructor(items, isIncomplete) { this.items = items || []; this.isIncomplete = isIncomplete; } }
class CancellationTokenSource {
  constructor() { this.token = { isCancellationRequested: false, onCancellationRequested: () => new Disposable() }; }
  cancel() { this.token.isCancellationRequested = true; }
  dispose() {}
}

// File URIs only: the client is given files.
class Uri {
  constructor(fsPath) { this.scheme = 'file'; this.fsPath = fsPath; this.path = fsPath; this.authority = ''; this.query = ''; this.fragment = ''; }
  static file(p) { return new Uri(path.resolve(p)); }
  static parse(s) {
    if (!s.startsWith('file://')) throw new Error('not a file URI: ' + s);
    return new Uri(decodeURIComponent(s.slice('file://'.length)));
  }
  static joinPath(base, ...parts) { return new Uri(path.join(base.fsPath, ...parts)); }
  with() { return this; }
  toString() { return 'file://' + this.fsPath.split('/').map(encodeURIComponent).join('/'); }
  toJSON() { return this.toString(); }
}

// A document as the editor holds it.
function document(file, languageId, text) {
  const lines = text.split('\n');
  return {
    uri: Uri.file(file), fileName: file, languageId, version: 1, isClosed: false, isDirty: false,
    isUntitled: false, lineCount: lines.length, eol: 1,
    getText: () => text,
    lineAt: (line) => ({ text: lines[typeof line === 'number' ? line : line.line] }),
    offsetAt: (pos) => lines.slice(0, pos.line).reduce((n, l) => n + l.length + 1, 0) + pos.character,
    positionAt: (offset) => {
      let line = 0;
      while (line < lines.length - 1 && offset > lines[line].length) { offset -= lines[line].length + 1; ++line; }
      return new Position(line, offset);
    },
    getWordRangeAtPosition: (pos) => {
      const text = lines[pos.line];
      let s = pos.character, e = pos.character;
      while (s > 0 && /[A-Za-z0-9_\\]/.test(text[s - 1])) --s;
      while (e < text.length && /[A-Za-z0-9_\\]/.test(text[e])) ++e;
      return s === e ? undefined : new Range(pos.line, s, pos.line, e);
    },
    save: async () => true,
  };
}

const opened = new EventEmitter();
const settings = {};
// What the client registered: diagnostics by file, and the providers by feature.
const recorded = { diagnostics: new Map(), providers: {}, messages: [] };

function register(kind) {
  return (selector, provider) => {
    (recorded.providers[kind] = recorded.providers[kind] || []).push({ selector, provider });
    return new Disposable();
  };
}

const languages = new Proxy({
  createDiagnosticCollection: (name) => ({
    name,
    set: (uri, diagnostics) => {
      if (Array.isArray(uri)) { for (const [u, d] of uri) recorded.diagnostics.set(u.fsPath, d || []); }
      else recorded.diagnostics.set(uri.fsPath, diagnostics || []);
    },
    delete: (uri) => recorded.diagnostics.delete(uri.fsPath),
    clear: () => recorded.diagnostics.clear(),
    forEach: () => {},
    get: (uri) => recorded.diagnostics.get(uri.fsPath),
    has: (uri) => recorded.diagnostics.has(uri.fsPath),
    dispose: () => {},
  }),
  // The document filters the client is given: language and scheme.
  match: (selector, doc) => {
    const filters = Array.isArray(selector) ? selector : [selector];
    return filters.some((f) => (typeof f === 'string' ? f === doc.languageId
      : (!f.language || f.language === doc.languageId) && (!f.scheme || f.scheme === doc.uri.scheme))) ? 10 : 0;
  },
}, {
  get(target, key) {
    if (key in target) return target[key];
    if (/^register.*Provider$/.test(key)) return register(key.slice(8, -8));
    return inert('languages.' + String(key));
  },
});

const workspace = new Proxy({
  textDocuments: [],
  workspaceFolders: undefined,
  getConfiguration: (section) => ({
    get: (key, fallback) => (settings[section + '.' + key] !== undefined ? settings[section + '.' + key] : fallback),
    has: () => false, inspect: () => undefined, update: async () => {},
  }),
  onDidOpenTextDocument: opened.event,
  getWorkspaceFolder: () => undefined,
}, {
  get(target, key) {
    if (key in target) return target[key];
    if (/^onDid|^onWill/.test(key)) return new EventEmitter().event;
    return inert('workspace.' + String(key));
  },
});

const window = new Proxy({
  createOutputChannel: (name) => ({
    name, append: (t) => recorded.messages.push(t), appendLine: (t) => recorded.messages.push(t),
    replace: () => {}, clear: () => {}, show: () => {}, hide: () => {}, dispose: () => {},
    trace: () => {}, debug: () => {}, info: () => {}, warn: () => {}, error: (t) => recorded.messages.push(String(t)),
  }),
  showErrorMessage: async (m) => { recorded.messages.push('error: ' + m); },
  showWarningMessage: async (m) => { recorded.messages.push('warning: ' + m); },
  showInformationMessage: async () => undefined,
  visibleTextEditors: [],
  activeTextEditor: undefined,
}, {
  get(target, key) {
    if (key in target) return target[key];
    if (/^onDid|^onWill/.test(key)) return new EventEmitter().event;
    return inert('window.' + String(key));
  },
});

const values = {
  version: '1.90.0',
  Disposable, EventEmitter, Position, Range, Location, Diagnostic, MarkdownString, Hover,
  CompletionItem, CompletionList, CancellationTokenSource, Uri,
  DiagnosticSeverity: { Error: 0, Warning: 1, Information: 2, Hint: 3 },
  CompletionItemKind: new Proxy({}, { get: (t, k) => String(k) }),
  SymbolKind: new Proxy({}, { get: (t, k) => String(k) }),
  languages, workspace, window,
  commands: new Proxy({ registerCommand: () => new Disposable(), executeCommand: async () => undefined },
    { get: (t, k) => (k in t ? t[k] : inert('commands.' + String(k))) }),
  // The test's handles on the stand-in.
  test: {
    recorded, settings,
    open(file, languageId, text) {
      const doc = document(file, languageId, text);
      workspace.textDocuments.push(doc);
      opened.fire(doc);
      return doc;
    },
  },
};

module.exports = new Proxy(values, {
  get: (target, key) => (key in target ? target[key] : inert('vscode.' + String(key))),
});
