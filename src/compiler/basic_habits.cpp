#include "compiler/basic_habits.h"

#include "util/format.h"
#include "util/params.h"
#include "util/strings.h"

namespace tvx {

const std::vector<std::string>& StatementKeywords() {
  static const std::vector<std::string> kWords = {
      "ADD",    "AND",     "ASM",       "BREAK",   "BYTE",   "CALL",   "CASE",     "DEC",     "DEFAULT",
      "ELSE",   "ENDASM",  "ENDIF",     "ENDSWITCH", "EXIT", "FEND",   "FOR",      "FUNC",    "GOSUB",
      "GOTO",   "IF",      "INC",       "LABEL",   "LET",    "NEXT",   "OR",       "ORIGIN",  "PEEK",
      "PEEKW",  "POINTER", "POKE",      "POKEW",   "SCRIPT", "SHIFTL", "SHIFTR",   "SUBEND",  "SUBTRACT",
      "SWITCH", "WEND",    "WHILE",     "WORD",    "XOR"};
  return kWords;
}

namespace {

struct Habit {
  const char* first;   // the first word, upper case
  const char* second;  // the second word, upper case, or nullptr for any
  const char* hint;
};

// First matches first; a habit with a second word comes before the one
// without.
const Habit kHabits[] = {
    {"END", "IF", "END IF is written ENDIF"},
    {"END", "WHILE", "END WHILE is written WEND"},
    {"END", "FOR", "a FOR loop ends with NEXT"},
    {"END", "SWITCH", "END SWITCH is written ENDSWITCH"},
    {"END", "SELECT", "a SWITCH block ends with ENDSWITCH"},
    {"END", "FUNCTION", "a FUNC ends with FEND"},
    {"END", "SUB", "a GOSUB routine ends with SUBEND; a FUNC ends with FEND"},
    {"END", "ASM", "END ASM is written ENDASM"},
    {"ENDWHILE", nullptr, "a WHILE loop ends with WEND"},
    {"ENDFOR", nullptr, "a FOR loop ends with NEXT"},
    {"ENDFUNC", nullptr, "a FUNC ends with FEND"},
    {"ENDFUNCTION", nullptr, "a FUNC ends with FEND"},
    {"ENDSUB", nullptr, "a GOSUB routine ends with SUBEND"},
    {"ENDSELECT", nullptr, "a SWITCH block ends with ENDSWITCH"},
    {"ELSEIF", nullptr, "there is no ELSEIF: write ELSE, then an IF ... ENDIF inside it"},
    {"ELIF", nullptr, "there is no ELIF: write ELSE, then an IF ... ENDIF inside it"},
    {"SELECT", nullptr, "SELECT CASE is written SWITCH value, with CASE lines and ENDSWITCH"},
    {"DO", nullptr, "a loop is written WHILE condition ... WEND"},
    {"LOOP", nullptr, "a loop is written WHILE condition ... WEND"},
    {"REPEAT", nullptr, "a loop is written WHILE condition ... WEND"},
    {"UNTIL", nullptr, "a loop is written WHILE condition ... WEND"},
    {"PRINT", nullptr, "there is no PRINT statement: lib_cbmio_print(\"TEXT\") prints a text, after #INCLUDE <cbmiolib.tvx>"},
    {"?", nullptr, "there is no PRINT statement: lib_cbmio_print(\"TEXT\") prints a text, after #INCLUDE <cbmiolib.tvx>"},
    {"INPUT", nullptr, "there is no INPUT statement: lib_cbmio_input(buffer) reads a line into the buffer, after #INCLUDE <cbmiolib.tvx>"},
    {"CLS", nullptr, "lib_cbmio_cls clears the screen, after #INCLUDE <cbmiolib.tvx>"},
    {"DIM", nullptr, "there are no arrays: declare variables with BYTE or WORD, and reach a table in memory with PEEK and POKE"},
    {"REM", nullptr, "a comment starts with //"},
    {"RETURN", nullptr, "a GOSUB routine ends with SUBEND; a FUNC ends with FEND"},
    {"INT", nullptr, "variables are declared with BYTE (8 bits) or WORD (16 bits): BYTE x = 0"},
    {"CHAR", nullptr, "variables are declared with BYTE (8 bits) or WORD (16 bits): BYTE x = 0"},
    {"UNSIGNED", nullptr, "variables are declared with BYTE (8 bits) or WORD (16 bits): BYTE x = 0"},
    {"VAR", nullptr, "variables are declared with BYTE (8 bits) or WORD (16 bits): BYTE x = 0"},
    {"{", nullptr, "blocks are not braced: they end with a keyword (ENDIF, WEND, NEXT, FEND, ENDSWITCH)"},
    {"}", nullptr, "blocks are not braced: they end with a keyword (ENDIF, WEND, NEXT, FEND, ENDSWITCH)"},
};

// "+=" and its siblings: the short form that does the same.
std::string CompoundAssignHint(const std::vector<std::string_view>& w) {
  if (w.size() != 3) return "";
  static const char* const kOps[] = {"+=", "-=", "&=", "|=", "^="};
  for (const char* op : kOps) {
    if (w[1] == op) {
      return Sprintf("there is no %s: write %s = %s %c %s", op, w[0], w[0], op[0], w[2]);
    }
  }
  return "";
}

}  // namespace

std::string HabitHint(const std::vector<std::string_view>& words) {
  if (words.empty()) return "";
  const std::string first = ToUpper(words[0]);
  const std::string second = words.size() > 1 ? ToUpper(words[1]) : std::string();
  for (const Habit& h : kHabits) {
    if (first != h.first) continue;
    if (h.second && second != h.second) continue;
    return h.hint;
  }
  if ((first == "POKE" || first == "POKEW") && words.size() == 3 && EndsWith(words[1], ",")) {
    return Sprintf("write %s %s WITH %s", words[0], words[1].substr(0, words[1].size() - 1), words[2]);
  }
  if (words.size() == 1 && words[0].size() > 2 && EndsWith(words[0], "--")) {
    return Sprintf("write DEC %s", words[0].substr(0, words[0].size() - 2));
  }
  return CompoundAssignHint(words);
}

namespace {

// The exponent when the text is a power of two from 2 on, else -1.
int PowerOfTwo(std::string_view text) {
  auto v = EvaluateExpression(text, nullptr);
  if (!v || *v < 2 || *v > 32768 || (*v & (*v - 1)) != 0) return -1;
  int n = 0;
  for (int64_t x = *v; x > 1; x >>= 1) ++n;
  return n;
}

}  // namespace

std::string OperatorHint(const std::vector<std::string_view>& w) {
  if (w.size() != 5 || w[1] != "=") return "";
  const std::string_view d = w[0], a = w[2], op = w[3], b = w[4];
  const int shift = PowerOfTwo(b);
  if (op == "*") {
    std::string how = Sprintf("multiply with lib_multdiv_mult(%s, %s) after #INCLUDE <multdivlib.tvx> (the product replaces %s)",
                              a, b, a);
    if (shift > 0) how += Sprintf(", or shift: %s = %s << %d", d, a, shift);
    return how;
  }
  if (op == "/") {
    std::string how = Sprintf("divide with lib_multdiv_div(%s, %s) after #INCLUDE <multdivlib.tvx> (the quotient replaces %s)",
                              a, b, a);
    if (shift > 0) how += Sprintf(", or shift: %s = %s >> %d", d, a, shift);
    return how;
  }
  if (op == "%") {
    std::string how = Sprintf(
        "lib_multdiv_divmod(%s, %s, rest) after #INCLUDE <multdivlib.tvx> leaves the remainder in rest", a, b);
    if (shift > 0) how += Sprintf(", or mask: %s = %s & %d", d, a, (1 << shift) - 1);
    return how;
  }
  return "";
}

}  // namespace tvx
