" Vim compiler file for the kavrell command line: `:compiler kavrell`, then `:make`.
" Its console lines are
"   ERROR n in file, line l, text
"   WARNING n in file, line l, text
"   WARNING n in file, text          (the entry table as a whole: no line)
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
                       \%-G%.%#
