" Run by vim_test.sh in Vim or Neovim set up as the README says, in a folder of fixtures:
" the file type given to .inc files, and :make with :compiler kavrell on programs that
" kavrell rejects. Writes what differs to failures.txt and ends with status 1 if anything
" did, 0 otherwise.
let s:failures = []

function! s:Expect(what, got, wanted) abort
  if a:got !=# a:wanted
    call add(s:failures, a:what . ': got ' . string(a:got) . ', wanted ' . string(a:wanted))
  endif
endfunction

" .inc files: KAVRELL by their text, others left to Vim.
for [s:file, s:type] in [
      \ ['macros.inc', 'kavrell'], ['code.inc', 'kavrell'], ['entries.inc', 'kavrell'],
      \ ['scene.inc', '!kavrell'], ['unit.inc', '!kavrell'], ['nasm.inc', '!kavrell'],
      \ ['page.inc', '!kavrell']]
  execute 'edit ' . s:file
  if s:type[0] ==# '!'
    call s:Expect(s:file, &filetype ==# s:type[1:] ? s:type[1:] : 'not ' . s:type[1:], 'not ' . s:type[1:])
  else
    call s:Expect(s:file, &filetype, s:type)
  endif
endfor
" Named by an open program: read after it, and open before it.
edit early.inc
split main.asc
call s:Expect('early.inc, shown when main.asc is opened', getbufvar(bufnr('early.inc'), '&filetype'), 'kavrell')
only
edit consts.inc
call s:Expect('consts.inc, opened after main.asc', &filetype, 'kavrell')
edit unrelated.inc
call s:Expect('unrelated.inc, included by nothing', &filetype ==# 'kavrell', 0)

" :make on programs that kavrell rejects: every console line but the banner in the
" quickfix list, as type, number, file, line and text.
for [s:program, s:wanted] in [
      \ ['missing.asc', ['E||blink.inc|0|Can not open file:  blink.inc', 'E|||0|Assembly stopped',
      \                     'W|504|missing.asc|0|No entry points found']],
      \ ['deeper.asc', ['E||blink.inc|0|Can not open file:  blink.inc', 'E|||0|Assembly stopped',
      \                    'W|504|deeper.asc|0|No entry points found']],
      \ ['badtype.asc', ['E|121|badtype.asc|1|Illegal VEP type: ''vep1'' or ''vep2'' or ''vep3'' expected',
      \                     'E|||0|Invalid %type directive', 'E|||0|Assembly stopped',
      \                     'W|504|badtype.asc|0|No entry points found']],
      \ ['errors.asc', ['E|104|errors.asc|2|Macro not found: , NO_SUCH', 'W|504|errors.asc|0|No entry points found',
      \                    'E|47|errors.asc|3|Label not found']]]
  execute 'edit ' . s:program
  compiler kavrell
  silent make!
  let s:got = []
  for s:entry in getqflist()
    if s:entry.valid
      call add(s:got, printf('%s|%s|%s|%d|%s', s:entry.type, s:entry.nr > 0 ? s:entry.nr : '',
            \ s:entry.bufnr > 0 ? fnamemodify(bufname(s:entry.bufnr), ':t') : '', s:entry.lnum, s:entry.text))
    endif
  endfor
  call s:Expect(s:program, s:got, s:wanted)
endfor

call writefile(s:failures, 'failures.txt')
if empty(s:failures)
  qall!
endif
cquit
