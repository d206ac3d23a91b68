" KAVRELL microcode sources: programs are .asc files. Include files keep whatever
" extension their authors gave them; an .inc file is taken for KAVRELL when an open
" program includes it or when its text reads as KAVRELL (see autoload/kavrell.vim), and
" keeps the type Vim gives it otherwise.
autocmd BufRead,BufNewFile *.asc setfiletype kavrell
autocmd BufRead,BufNewFile *.inc call kavrell#DetectInclude()
autocmd FileType kavrell call kavrell#NoteIncludes()
autocmd BufEnter * if get(b:, 'kavrell_included', 0) && &filetype !=# 'kavrell' | setlocal filetype=kavrell | endif
