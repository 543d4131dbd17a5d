// One preprocessed source line and its kind.
#pragma once

#include <string>

namespace tvx {

enum LineKind : int {
  KindSource = 0,         // statements, empty lines, comment-only lines
  KindAsm = 1,            // lines between ASM and ENDASM
  KindScript = 2,         // lines between SCRIPT and ENDSCRIPT
  KindScriptLibrary = 3,  // lines between SCRIPT LIBRARY and ENDSCRIPT
  KindScriptMacro = 4,    // the SCRIPT MACRO header and the lines up to ENDSCRIPT
};

struct Line {
  std::string RawText;   // as read, without the line feed
  std::string Text;      // source lines: defines substituted, cut at "//", right-trimmed
  std::string Filename;  // resolved name of the file holding the line
  int LineNo = 0;        // 1-based
  LineKind Kind = KindSource;
  int PragmaSetIndex = 0;
  // Lines of one ASM or SCRIPT block share a BlockId (0 for source lines), so
  // two adjacent blocks of the same kind stay apart.
  int BlockId = 0;
  // Set on the last line of a block whose closing keyword was read.
  bool BlockClosed = false;
};

}  // namespace tvx
