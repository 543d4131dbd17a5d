" Vim syntax file
" Language: tevix (.tvx), with ASM blocks as 6502 assembler and SCRIPT
"           blocks as Starlark (Python's syntax)
if exists('b:current_syntax')
  finish
endif

syn case ignore

syn keyword tevixConditional IF ELSE ENDIF SWITCH CASE DEFAULT ENDSWITCH
syn keyword tevixRepeat WHILE WEND BREAK FOR TO STEP NEXT
syn keyword tevixStatement LET ADD SUBTRACT AND OR XOR INC DEC SHIFTL SHIFTR PEEK PEEKW POKE POKEW POINTER WITH
syn keyword tevixStatement CALL GOTO GOSUB SUBEND ORIGIN ORGIN FEND
syn keyword tevixType BYTE WORD
syn keyword tevixStorage CONST
syn match tevixFunc /^\s*FUNC\>/ nextgroup=tevixFuncName skipwhite
syn match tevixFuncName /\h\w*/ contained
syn match tevixLabelKey /^\s*LABEL\>/ nextgroup=tevixLabelName skipwhite
syn match tevixLabelName /\h\w*/ contained
syn match tevixDirection /\<\(in\|out\|io\):/me=e-1
syn match tevixMacroCall /@\h\w*/

syn case match
syn match tevixDirective /^\s*#\(DEFINE\|UNDEF\|IFDEF\|IFNDEF\|IFEND\|PRAGMA\|PRINT\|HALT\)\>/
syn match tevixInclude /^\s*#INCLUDE\>/ nextgroup=tevixIncludeName skipwhite
syn match tevixIncludeName /\S\+/ contained
syn match tevixPragmaName /\<_P_\w\+/

syn match tevixNumber /\$\x\+\>/
syn match tevixNumber /%[01]\+\>/
syn match tevixNumber /\<\d\+\>/
syn region tevixString start=/"/ end=/"\|$/ oneline
syn match tevixComment "//.*$" contains=@Spell

" ASM ... ENDASM: 6502 assembler in ACME's notation.
syn case ignore
syn keyword tevixAsmMnemonic contained adc and asl bcc bcs beq bit bmi bne bpl brk bvc bvs clc cld cli clv cmp cpx cpy
syn keyword tevixAsmMnemonic contained dec dex dey eor inc inx iny jmp jsr lda ldx ldy lsr nop ora pha php pla plp
syn keyword tevixAsmMnemonic contained rol ror rti rts sbc sec sed sei sta stx sty tax tay tsx txa txs tya
syn case match
syn match tevixAsmComment contained /;.*$/
syn match tevixAsmPseudo contained /!\w\+/
syn match tevixAsmName contained /|[^|]*|/
syn match tevixAsmNumber contained /#\?\$\x\+\|#\?%[01]\+\|#\?\<\d\+\>/
syn region tevixAsmString contained start=/"/ end=/"\|$/ oneline
syn region tevixAsmBlock matchgroup=tevixBlock start=/^\s*ASM\>.*$/ end=/^\s*ENDASM\>/
      \ contains=tevixAsmMnemonic,tevixAsmComment,tevixAsmPseudo,tevixAsmName,tevixAsmNumber,tevixAsmString

" SCRIPT ... ENDSCRIPT: Starlark.
if !exists('b:tevix_no_starlark')
  syn include @tevixStarlark syntax/python.vim
  unlet! b:current_syntax
endif
syn region tevixScriptBlock matchgroup=tevixBlock start=/^\s*SCRIPT\>.*$/ end=/^\s*ENDSCRIPT\>/
      \ contains=@tevixStarlark,tevixAsmName keepend

hi def link tevixConditional Conditional
hi def link tevixRepeat Repeat
hi def link tevixStatement Statement
hi def link tevixType Type
hi def link tevixStorage StorageClass
hi def link tevixFunc Keyword
hi def link tevixFuncName Function
hi def link tevixLabelKey Keyword
hi def link tevixLabelName Label
hi def link tevixDirection StorageClass
hi def link tevixMacroCall Macro
hi def link tevixDirective PreProc
hi def link tevixInclude Include
hi def link tevixIncludeName String
hi def link tevixPragmaName Constant
hi def link tevixNumber Number
hi def link tevixString String
hi def link tevixComment Comment
hi def link tevixBlock Keyword
hi def link tevixAsmMnemonic Statement
hi def link tevixAsmComment Comment
hi def link tevixAsmPseudo PreProc
hi def link tevixAsmName Identifier
hi def link tevixAsmNumber Number
hi def link tevixAsmString String

let b:current_syntax = 'tevix'
