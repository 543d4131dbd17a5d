#include "lsp/completion_words.h"

namespace tvx::lsp {

const std::vector<const char*>& KeywordNames() {
  static const std::vector<const char*> kWords = {
      "BYTE", "WORD", "CONST", "LET", "ADD", "SUBTRACT", "AND", "OR", "XOR", "INC", "DEC", "SHIFTL", "SHIFTR",
      "IF", "ELSE", "ENDIF", "WHILE", "WEND", "BREAK", "FOR", "TO", "STEP", "NEXT", "SWITCH", "CASE", "DEFAULT",
      "ENDSWITCH", "FUNC", "FEND", "CALL", "GOTO", "GOSUB", "SUBEND", "LABEL", "ORIGIN", "PEEK", "PEEKW", "POKE",
      "POKEW", "POINTER", "WITH", "ASM", "ENDASM", "SCRIPT", "LIBRARY", "MACRO", "ENDSCRIPT"};
  return kWords;
}

const std::vector<const char*>& DirectiveNames() {
  static const std::vector<const char*> kWords = {"#DEFINE", "#UNDEF",   "#IFDEF", "#IFNDEF", "#IFEND",
                                                 "#INCLUDE", "#PRAGMA", "#PRINT", "#HALT"};
  return kWords;
}

const std::vector<const char*>& PragmaNames() {
  static const std::vector<const char*> kWords = {"_P_ASM_AFTER_VARS",  "_P_USE_CBM_STRINGS",    "_P_IGNORE_UNUSED",
                                                 "_P_REMOVE_UNUSED",   "_P_USE_IMMUTABLE_CODE", "_P_USE_LONG_JUMP"};
  return kWords;
}

}  // namespace tvx::lsp
