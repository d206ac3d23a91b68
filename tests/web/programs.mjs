// Programs that the page's tests and timing load: generated, and as the page's link.

const statements = [
  'AU A := P + 1; RAM P <- PRM0.',
  'AU DIOB := #255.',
  'CHAN PIN := HIGH, PAC := LOW_HIGH; AU ERT := TCR1.',
  'RAM DIOB -> PRM3; END.',
  'NOP.',
];

// 10,000 lines: four banks of 380 words, each word with a comment, labels every fourth
// word, a jump back every fiftieth, one entry per bank, and comment blocks to make up the
// count.
export function bigProgram(lineCount) {
  const lines = ['%TYPE VEP3, 2048.'];
  for (let bank = 0; bank < 4; bank += 1) {
    lines.push(`%ENTRY COND HSR1 = 0, HSR0 = 1; FUNCTION = ${bank + 1}; BANK = ${bank}; NAME = START${bank}; START_ADDRESS ${bank}, B${bank}_0.`);
  }
  const words = 4 * 380;
  const filler = Math.floor((lineCount - 5 - words * 2 - words / 4 - 4) / (words / 20));
  for (let bank = 0; bank < 4; bank += 1) {
    lines.push(`%ORG ${bank}, 0.`);
    for (let n = 0; n < 380; n += 1) {
      if (n % 20 === 0) for (let f = 0; f < filler; f += 1) lines.push(`// bank ${bank}, words ${n} to ${n + 19}: part ${f}`);
      if (n % 4 === 0) lines.push(`B${bank}_${n}:`);
      lines.push(`// word ${n}`);
      lines.push(n % 50 === 49 ? `        GOTO B${bank}_0.` : `        ${statements[n % statements.length]}`);
    }
  }
  while (lines.length < lineCount) lines.push('// end');
  return lines.slice(0, lineCount).join('\n') + '\n';
}

// The page's link to a program: its files and options, base64url JSON in the address.
export function link(files) {
  const json = JSON.stringify({ files, options: {} });
  return Buffer.from(json, 'utf8').toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

