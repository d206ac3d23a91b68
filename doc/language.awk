# The manual page kavrell(7), the language reference, made from the section "The source
# language" of README.md, so that the two cannot say different things.
#   awk -v version=5.0 -v date="December 2026" -f language.awk README.md > kavrell.7
# The section's Markdown is a small part of the language: headings, paragraphs, lists,
# tables and fenced blocks, with `code` inline.

# Text for troff: backslashes escaped, `code` in bold, a line that starts with a control
# character made plain text.
function inline(text,    out, i) {
  gsub(/\\/, "\\e", text)
  gsub(/×/, "\\(mu", text)
  out = ""
  while ((i = index(text, "`")) > 0) {
    out = out substr(text, 1, i - 1)
    text = substr(text, i + 1)
    i = index(text, "`")
    if (i == 0) { out = out "`"; break }
    out = out "\\fB" substr(text, 1, i - 1) "\\fR"
    text = substr(text, i + 1)
  }
  out = out text
  return out
}
function line(text) {
  if (text ~ /^[.']/) text = "\\&" text
  print text
}
function cells(row, parts,    n) {
  sub(/^\| */, "", row)
  sub(/ *\|$/, "", row)
  n = split(row, parts, / *\| */)
  return n
}

BEGIN {
  print ".TH KAVRELL 7 \"" date "\" \"KAVRELL " version "\" \"Miscellaneous Information\""
  print ".SH NAME"
  print "kavrell \\- the source language of the KAVRELL microcode assembler"
  print ".SH DESCRIPTION"
}
/^## The source language/ { inside = 1; next }
inside && /^## / { inside = 0 }
!inside { next }

fence && /^```/ { fence = 0; print ".fi"; print ".RE"; print ".PP"; next }
fence { gsub(/\\/, "\\e"); line($0); next }
/^```/ { fence = 1; print ".PP"; print ".RS 4"; print ".nf"; next }

/^### / { sub(/^### /, ""); print ".SH " toupper($0); table = 0; next }
/^\|/ {
  n = cells($0, part)
  if (!table) { table = 1; header = 1; next }
  if (header) { header = 0; next }
  print ".TP"
  line(inline(part[1]))
  for (k = 2; k <= n; k++) line(inline(part[k]))
  next
}
{ table = 0 }
/^$/ { print ".PP"; next }
/^- / { print ".IP \\(bu 2"; sub(/^- /, ""); line(inline($0)); next }
/^  [^ ]/ { sub(/^  /, ""); line(inline($0)); next }
{ line(inline($0)) }

END {
  print ".SH SEE ALSO"
  print ".BR kavrell (1),"
  print ".BR kavrell-lsp (1)"
}
