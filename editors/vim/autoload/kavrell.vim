" File-type detection for KAVRELL include files.

" The include files named by the open programs, by full path.
let s:included = {}

" Lines that only KAVRELL writes: a macro with its body quoted ('%MACRO NAME '...'), an
" entry declaration, or a statement that starts with a subinstruction word (after a
" label, perhaps) and ends with a full stop, comments aside. A bare END is left out:
" a Pascal include may close with "end.".
let s:kavrell_line = '\c^\s*\('
      \ . '%MACRO\s\+\h[0-9A-Za-z_\\]*\s\+''\|'
      \ . '%ENTRY\>\|'
      \ . '\(\h[0-9A-Za-z_\\]*\s*:\s*\)\=\(AU\|RAM\|CHAN\|GOTO\|CALL\|IF\|NOP\|RETURN\|DEC_RETURN\|REPEAT\)\>.*\.\s*\(//.*\|(\*.*\|{.*\)\=$'
      \ . '\)'

" Called for every .inc file read or created: sets the type kavrell when the file is
" included by an open program or reads as KAVRELL, overriding the type guessed from the
" extension alone.
function! kavrell#DetectInclude() abort
  let l:path = fnamemodify(expand('<afile>'), ':p')
  if has_key(s:included, l:path) || kavrell#ReadsAsKavrell(getline(1, 200))
    set filetype=kavrell
  endif
endfunction

function! kavrell#ReadsAsKavrell(lines) abort
  for l:line in a:lines
    if l:line =~# s:kavrell_line
      return 1
    endif
  endfor
  return 0
endfunction

" Called when a program's buffer gets the type kavrell: records the files its %INCLUDE
" lines name (resolved from the program's own folder, as the assembler does), and gives
" the type to those of them already loaded under another: at once where a window shows
" one, else when it is entered.
function! kavrell#NoteIncludes() abort
  let l:folder = expand('<afile>:p:h')
  for l:line in getline(1, '$')
    let l:name = matchstr(l:line, '\c^\s*%INCLUDE\s*''\zs[^'']\+\ze''')
    if l:name ==# ''
      continue
    endif
    let l:path = l:name =~# '^/' ? l:name : simplify(l:folder . '/' . l:name)
    let s:included[l:path] = 1
    for l:buffer in getbufinfo({'bufloaded': 1})
      if fnamemodify(l:buffer.name, ':p') ==# l:path && getbufvar(l:buffer.bufnr, '&filetype') !=# 'kavrell'
        call setbufvar(l:buffer.bufnr, 'kavrell_included', 1)
        for l:window in l:buffer.windows
          call win_execute(l:window, 'setlocal filetype=kavrell')
        endfor
      endif
    endfor
  endfor
endfunction
