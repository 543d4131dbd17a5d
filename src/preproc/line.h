// One preprocessed source line and its kind.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tvx {

enum LineKind : int {
  KindSource = 0,         // statements, empty lines, comment-only lines
  KindAsm = 1,            // lines between ASM and ENDASM
  KindScript = 2,         // lines between SCRIPT and ENDSCRIPT
  KindScriptLibrary = 3,  // lines between SCRIPT LIBRARY and ENDSCRIPT
  KindScriptMacro = 4,    // the SCRIPT MACRO header and the lines up to ENDSCRIPT
};

struct SourceFile;

struct Line {
  // As read, without the line feed: a view into File's text, so only valid
  // while File holds it. A line made by hand gets its text with
  // LineFromText, never a view of a temporary.
  std::string_view rawText;
  std::string text;      // source lines: defines substituted, cut at "//", right-trimmed
  // The resolved name of the file holding the line: a view of File's name
  // (or, for a line made by hand without a file, of a string that outlives
  // the line).
  std::string_view filename;
  int lineNo = 0;        // 1-based
  LineKind kind = KindSource;
  int pragmaSetIndex = 0;
  // Lines of one ASM or SCRIPT block share a blockId (0 for source lines), so
  // two adjacent blocks of the same kind stay apart.
  int blockId = 0;
  // Set on the last line of a block whose closing keyword was read.
  bool blockClosed = false;
  // On the first line of an ASM, SCRIPT or SCRIPT LIBRARY block: the line
  // that opened it (which is not a line of its own), as read and its number;
  // 0 on every other line.
  std::string_view openerText;
  int openerLineNo = 0;
  // The file the line was read from, kept alive for rawText (absent for
  // lines made without a file).
  std::shared_ptr<const SourceFile> file;
};

// A line of text made outside the preprocessor: rawText is the given text,
// kept in a file of its own; Text is the same text right-trimmed.
Line LineFromText(std::string text, std::string filename, int lineNo);

}  // namespace tvx
