// The source language's colouring, built from the TextMate grammar's patterns: comments
// (* *), { } and //, quoted strings, directives, labels, macro calls, numbers, the reserved
// words and the operators.
import { StreamLanguage } from '@codemirror/language';

/* global KAVRELL_GRAMMAR */
const repository = KAVRELL_GRAMMAR;

// A TextMate pattern as a sticky JavaScript expression; "(?i)" in front becomes the flag.
function sticky(match) {
  const insensitive = match.startsWith('(?i)');
  return new RegExp(insensitive ? match.slice(4) : match, insensitive ? 'iy' : 'y');
}

const kindOf = (scope) => {
  if (scope.startsWith('keyword.control')) return 'keyword';
  if (scope.startsWith('keyword.other.field')) return 'propertyName';
  if (scope.startsWith('keyword.other.directive')) return 'keyword';
  if (scope.startsWith('keyword.operator')) return 'operator';
  if (scope.startsWith('support.constant')) return 'atom';
  if (scope.startsWith('constant.numeric')) return 'number';
  if (scope.startsWith('entity.name.function.macro')) return 'macroName';
  return 'variableName';
};

// In the grammar's order: the first that matches at a position wins.
const rules = [];
for (const group of ['directives', 'macro-calls', 'numbers', 'keywords', 'operators']) {
  const entry = repository[group];
  for (const pattern of entry.patterns ?? [entry]) {
    if (pattern.match) rules.push({ expression: sticky(pattern.match), token: kindOf(pattern.name) });
  }
}
const label = sticky(repository.labels.match);

function inComment(stream, state) {
  const close = state.comment === '(*' ? '*)' : '}';
  while (!stream.eol()) {
    if (stream.match(close)) {
      state.comment = null;
      return 'comment';
    }
    stream.next();
  }
  return 'comment';
}

export const kavrellLanguage = StreamLanguage.define({
  name: 'kavrell',
  startState: () => ({ comment: null }),
  token(stream, state) {
    if (state.comment) return inComment(stream, state);
    if (stream.eatSpace()) return null;
    if (stream.match('(*')) {
      state.comment = '(*';
      return inComment(stream, state);
    }
    if (stream.match('{')) {
      state.comment = '{';
      return inComment(stream, state);
    }
    if (stream.match('//')) {
      stream.skipToEnd();
      return 'comment';
    }
    if (stream.peek() === "'") {
      stream.next();
      while (!stream.eol()) {
        if (stream.next() === "'" && !stream.eat("'")) break;
      }
      return 'string';
    }
    const text = stream.string;
    if (stream.sol() || /^\s*$/.test(text.slice(0, stream.pos))) {
      label.lastIndex = 0;
      const m = label.exec(text);
      if (m && m.index === 0 && m[0].length > stream.pos) {
        stream.pos = m.index + m[0].length - 1;
        return 'labelName';
      }
    }
    for (const rule of rules) {
      rule.expression.lastIndex = stream.pos;
      const m = rule.expression.exec(text);
      if (m && m[0].length > 0) {
        stream.pos += m[0].length;
        return rule.token;
      }
    }
    stream.next();
    return null;
  },
  languageData: { commentTokens: { line: '//', block: { open: '(*', close: '*)' } } },
});
