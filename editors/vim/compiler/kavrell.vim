" Vim compiler file for the kavrell command line: `:compiler kavrell`, then `:make`.
" Its console lines are
"   ERROR n in file, line l, text
"   WARNING n in file, line l, text
"   WARNING n in file, text          (the entry table as a whole: no line)
" and, for a diagnostic that stops the assembly, its bare text followed by
" "Assembly stopped" ("Can not open file:  name", with the name as written). Every other
" line after the banner is such a fatal line and is kept as an error.
if exists("current_compiler")
  finish
endif
let current_compiler = "kavrell"
if exists(":CompilerSet") != 2
  command -nargs=* CompilerSet setlocal <args>
endif

CompilerSet makeprg=kavrell\ %
CompilerSet errorformat=%tRROR\ %n\ in\ %f\\,\ line\ %l\\,\ %m,
                       \%tARNING\ %n\ in\ %f\\,\ line\ %l\\,\ %m,
                       \%tARNING\ %n\ in\ %f\\,\ %m,
                       \%-GKAVRELL\ %.%#\ Copyright\ %.%#,
                       \%+ECan\ not\ open\ file:\ \ %f,
                       \%+ECan\ not\ read\ file\ %f,
                       \%+ECan\ not\ write\ file\ %f,
                       \%+E%.%#
