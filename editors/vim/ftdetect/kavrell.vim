" KAVRELL microcode sources. Include files keep whatever extension their authors gave
" them; give such a file the type with a modeline or `:setfiletype kavrell`.
autocmd BufRead,BufNewFile *.asc setfiletype kavrell
