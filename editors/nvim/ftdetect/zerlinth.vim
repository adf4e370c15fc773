" Zerlinth sources end in .zl; works on every Neovim with filetype detection on.
autocmd BufRead,BufNewFile *.zl setfiletype zerlinth
