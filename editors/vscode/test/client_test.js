// The extension outside VS Code: its problem matchers on the real console of kavrell,
// and its client code, run by the real language client on a stand-in for the `vscode`
// module, starting kavrell-lsp from the PATH as VS Code would and answering a program.
//   node test/client_test.js <kavrell> <folder of console fixtures> <program folder> [extension]
// The program folder holds oneshot.asc with two errors planted, and its include; the
// extension folder (this one unless given, or the unpacked .vsix) is the one tested.
'use strict';
const assert = require('assert/strict');
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const Module = require('module');

const stub = require('./vscode');
const load = Module._load;
Module._load = function (request, ...rest) {
  return request === 'vscode' ? stub : load.call(this, request, ...rest);
};

const [kavrell, fixtures, project, folder = path.join(__dirname, '..')] = process.argv.slice(2);
const manifest = JSON.parse(fs.readFileSync(path.join(folder, 'package.json'), 'utf8'));

function console_of(folder, program) {
  try {
    return execFileSync(kavrell, [program], { cwd: folder, encoding: 'utf8' });
  } catch (failed) {
    return failed.stdout;  // kavrell ends with status 3 or 5 on these programs
  }
}

// Each console line, read by the first of the extension's matchers that takes it.
function problems(text, folder) {
  const out = [];
  for (const line of text.split('\n')) {
    for (const matcher of manifest.contributes.problemMatchers) {
      const m = new RegExp(matcher.pattern.regexp).exec(line);
      if (!m) continue;
      const group = (name) => (matcher.pattern[name] ? m[matcher.pattern[name]] || '' : '');
      const file = group('file');
      out.push([matcher.name, group('severity') || matcher.severity, group('code'),
        file && path.relative(folder, path.resolve(folder, file)), group('line'), group('message')].join('|'));
      break;
    }
  }
  return out;
}

function testProblemMatchers() {
  const cases = {
    'errors.asc': ['kavrell|ERROR|104|errors.asc|2|Macro not found: , NO_SUCH',
      'kavrell|WARNING|504|errors.asc||No entry points found',
      'kavrell|ERROR|47|errors.asc|3|Label not found'],
    'missing.asc': ['kavrell-fatal|error||blink.inc||Can not open file:  blink.inc',
      'kavrell|WARNING|504|missing.asc||No entry points found'],
    'badtype.asc': ["kavrell|ERROR|121|badtype.asc|1|Illegal VEP type: 'vep1' or 'vep2' or 'vep3' expected",
      'kavrell|WARNING|504|badtype.asc||No entry points found'],
  };
  for (const [program, wanted] of Object.entries(cases)) {
    assert.deepEqual(problems(console_of(fixtures, program), fixtures), wanted, program);
  }
}

async function until(ready, what, ms = 15000) {
  const deadline = Date.now() + ms;
  while (!ready()) {
    if (Date.now() > deadline) throw new Error('timed out waiting for ' + what + '\n' + stub.test.recorded.messages.join('\n'));
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

async function testClient() {
  const extension = require(path.resolve(folder, manifest.main));
  const { recorded } = stub.test;
  await extension.activate({ subscriptions: [] });

  const file = path.join(project, 'oneshot.asc');
  const text = fs.readFileSync(file, 'utf8');
  const lines = text.split('\n');
  const lineOf = (needle) => lines.findIndex((l) => l.includes(needle));
  const doc = stub.test.open(file, manifest.contributes.languages[0].id, text);

  await until(() => (recorded.diagnostics.get(file) || []).length > 0, 'diagnostics');
  const shown = recorded.diagnostics.get(file).map((d) =>
    `${d.code}@${d.range.start.line}:${d.range.start.character}/${d.severity}`).sort();
  assert.deepEqual(shown, [`47@${lineOf('GOTO NOWHERE')}:6/0`, `54@${lineOf('AU A := NOTHING')}:9/0`]);

  const token = new stub.CancellationTokenSource().token;
  const use = lineOf('GOTO OS_CANCEL');
  const at = new stub.Position(use, lines[use].indexOf('OS_CANCEL') + 2);
  const provider = (kind) => {
    const found = recorded.providers[kind];
    assert.ok(found && found.length, 'no ' + kind + ' provider registered');
    return found[0].provider;
  };

  const definition = await provider('Definition').provideDefinition(doc, at, token);
  const target = Array.isArray(definition) ? definition[0] : definition;
  assert.equal(target.uri.fsPath, file);
  assert.equal((target.range || target.targetRange).start.line, lineOf('OS_CANCEL:'));

  const hover = await provider('Hover').provideHover(doc, at, token);
  const said = hover.contents.map((c) => (typeof c === 'string' ? c : c.value)).join('\n');
  assert.match(said, /OS_CANCEL/);

  const completion = await provider('CompletionItem').provideCompletionItems(
    doc, new stub.Position(use, lines[use].indexOf('OS_CANCEL')), token, { triggerKind: 0 });
  const labels = (Array.isArray(completion) ? completion : completion.items).map((i) =>
    (typeof i.label === 'string' ? i.label : i.label.label));
  assert.ok(labels.includes('OS_CANCEL') && labels.includes('OS_FIRE'), 'completion: ' + labels.join(' '));

  await extension.deactivate();
}

(async () => {
  testProblemMatchers();
  await testClient();
  console.log('vscode: problem matchers and client as expected');
  process.exit(0);
})().catch((failure) => {
  console.error('FAIL: ' + (failure.stack || failure));
  process.exit(1);
});
