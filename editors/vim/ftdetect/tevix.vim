" .tvx files are tevix programs.
autocmd BufRead,BufNewFile *.tvx setfiletype tevix
