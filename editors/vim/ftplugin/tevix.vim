" tevix programs: // comments, blocks indented by their keywords.
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

setlocal commentstring=//\ %s
setlocal comments=://
setlocal formatoptions-=t formatoptions+=croql
setlocal iskeyword=@,48-57,_
setlocal suffixesadd=.tvx
" gf on an #INCLUDE line: quoted names are relative to the file.
setlocal includeexpr=substitute(v:fname,'^[\"<]\\\|[\">]$','','g')
let &l:include = '^\s*#INCLUDE'
" % jumps between the keywords of a block (with matchit).
let b:match_ignorecase = 1
let b:match_words = '\<IF\>:\<ELSE\>:\<ENDIF\>,\<WHILE\>:\<BREAK\>:\<WEND\>,\<FOR\>:\<NEXT\>,'
      \ . '\<SWITCH\>:\<CASE\>:\<DEFAULT\>:\<ENDSWITCH\>,\<FUNC\>:\<FEND\>,\<ASM\>:\<ENDASM\>,\<SCRIPT\>:\<ENDSCRIPT\>'

let b:undo_ftplugin = 'setlocal commentstring< comments< formatoptions< iskeyword< suffixesadd< includeexpr< include<'
      \ . ' | unlet! b:match_ignorecase b:match_words'
