// ADD, SUBTRACT, AND, OR, XOR, INC, DEC, SHIFTL and SHIFTR compiled, run in
// the simulator and checked against the arithmetic in C++: every result is
// the exact value truncated to the destination's width.
//
// Cases are generated in loops; each case declares its own operands and
// result variable, and many cases share one program so that ACME runs only
// a few times.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/run_tvx.h"
#include "util/format.h"

namespace tvx::harness {
namespace {

struct Case {
  std::string decls;  // declaration lines, each ending in '\n'
  std::string code;   // the statement(s) under test, each ending in '\n'
  std::string result;
  bool word = false;  // the result variable is a word
  uint16_t want = 0;
};

// Compiles and runs the cases in programs of at most `perProgram` cases and
// checks every result.
void RunCases(const std::vector<Case>& cases, size_t perProgram = 250) {
  ASSERT_FALSE(cases.empty());
  for (size_t start = 0; start < cases.size(); start += perProgram) {
    size_t end = std::min(cases.size(), start + perProgram);
    std::string src = "#INCLUDE <c64start.tvx>\n";
    for (size_t i = start; i < end; ++i) src += cases[i].decls;
    for (size_t i = start; i < end; ++i) src += cases[i].code;
    auto r = RunTvx(src);
    ASSERT_TRUE(r.ok()) << r;
    for (size_t i = start; i < end; ++i) {
      const Case& c = cases[i];
      uint16_t got = c.word ? r.PeekWordSymbol(c.result) : r.PeekSymbol(c.result);
      EXPECT_EQ(got, c.want) << c.code << "(result " << c.result << ")";
    }
  }
}

// Operand shapes: variables, numbers and named constants of either kind.
enum class Kind { ByteVar, WordVar, Number, ByteConst, WordConst };

const std::vector<uint16_t>& ValuesOf(Kind k) {
  static const std::vector<uint16_t> kByteVals{0, 1, 127, 128, 255};
  static const std::vector<uint16_t> kWordVals{0, 1, 255, 256, 32767, 32768, 65280, 65535};
  static const std::vector<uint16_t> kNumberVals{0, 1, 255, 256, 4660, 65535};
  static const std::vector<uint16_t> kByteConstVals{0, 200, 255};
  static const std::vector<uint16_t> kWordConstVals{0, 256, 4660, 65535};
  switch (k) {
    case Kind::ByteVar: return kByteVals;
    case Kind::WordVar: return kWordVals;
    case Kind::Number: return kNumberVals;
    case Kind::ByteConst: return kByteConstVals;
    case Kind::WordConst: return kWordConstVals;
  }
  return kByteVals;
}

const Kind kAllKinds[] = {Kind::ByteVar, Kind::WordVar, Kind::Number, Kind::ByteConst, Kind::WordConst};

// Hands out unique names and the declaration of an operand.
class Names {
 public:
  std::string Fresh(const char* prefix) { return Sprintf("%s%d", prefix, ++n_); }

  // The operand's text in a statement; its declaration goes to `decls`.
  std::string Operand(Kind k, uint16_t v, std::string& decls) {
    switch (k) {
      case Kind::ByteVar: {
        std::string name = Fresh("ob");
        decls += Sprintf("BYTE %s = %d\n", name, v);
        return name;
      }
      case Kind::WordVar: {
        std::string name = Fresh("ow");
        decls += Sprintf("WORD %s = %d\n", name, v);
        return name;
      }
      case Kind::Number:
        return (n_++ % 2) ? Sprintf("%d", v) : Sprintf("$%X", v);
      case Kind::ByteConst: {
        std::string name = Fresh("KB");
        decls += Sprintf("BYTE CONST %s = %d\n", name, v);
        return name;
      }
      case Kind::WordConst: {
        std::string name = Fresh("KW");
        decls += Sprintf("WORD CONST %s = %d\n", name, v);
        return name;
      }
    }
    return "";
  }

  std::string Result(bool word, std::string& decls) {
    std::string name = Fresh("res");
    decls += Sprintf("%s %s = %d\n", word ? "WORD" : "BYTE", name, word ? 0xA5A5 : 0xA5);
    return name;
  }

 private:
  int n_ = 0;
};

uint16_t Truncate(uint32_t v, bool word) { return static_cast<uint16_t>(word ? (v & 0xFFFF) : (v & 0xFF)); }

struct BinaryOp {
  const char* keyword;   // keyword form: KEYWORD a JOIN b GIVING r
  const char* join;
  const char* opToken;   // short form: r = a OP b
  std::function<uint32_t(uint32_t, uint32_t)> apply;
};

const BinaryOp kOps[] = {
    {"ADD", "TO", "+", [](uint32_t a, uint32_t b) { return a + b; }},
    {"SUBT", "-", "-", [](uint32_t a, uint32_t b) { return a - b; }},
    {"AND", "WITH", "&", [](uint32_t a, uint32_t b) { return a & b; }},
    {"OR", "WITH", "|", [](uint32_t a, uint32_t b) { return a | b; }},
    {"XOR", "WITH", "^", [](uint32_t a, uint32_t b) { return a ^ b; }},
};

// The statement text in one of three forms; SUBTRACT ... FROM names the
// subtrahend first.
std::string BinaryStatement(const BinaryOp& op, const std::string& a, const std::string& b, const std::string& r,
                            int form) {
  if (form == 0) return Sprintf("%s = %s %s %s\n", r, a, op.opToken, b);
  if (form == 1) return Sprintf("%s %s %s %s GIVING %s\n", op.keyword, a, op.join, b, r);
  if (std::string(op.opToken) == "-") return Sprintf("SUBTRACT %s FROM %s -> %s\n", b, a, r);
  // ADD also takes its operator as the join word; the bitwise ones only WITH.
  const char* join = std::string(op.opToken) == "+" ? "+" : op.join;
  return Sprintf("%s %s %s %s -> %s\n", op.keyword, a, join, b, r);
}

class BinaryRuntimeTest : public ::testing::TestWithParam<int> {};

// Every mix of operand shapes and values into a fresh byte or word result.
TEST_P(BinaryRuntimeTest, EveryOperandMix) {
  const BinaryOp& op = kOps[GetParam()];
  Names names;
  std::vector<Case> cases;
  int form = 0;
  for (Kind k1 : kAllKinds) {
    for (Kind k2 : kAllKinds) {
      for (uint16_t v1 : ValuesOf(k1)) {
        for (uint16_t v2 : ValuesOf(k2)) {
          for (bool word : {false, true}) {
            Case c;
            std::string a = names.Operand(k1, v1, c.decls);
            std::string b = names.Operand(k2, v2, c.decls);
            c.result = names.Result(word, c.decls);
            c.word = word;
            c.code = BinaryStatement(op, a, b, c.result, form++ % 3);
            c.want = Truncate(op.apply(v1, v2), word);
            cases.push_back(std::move(c));
          }
        }
      }
    }
  }
  RunCases(cases);
}

// The destination is one of the operands (x = x OP y and x = y OP x).
TEST_P(BinaryRuntimeTest, DestinationIsAnOperand) {
  const BinaryOp& op = kOps[GetParam()];
  Names names;
  std::vector<Case> cases;
  for (Kind destKind : {Kind::ByteVar, Kind::WordVar}) {
    bool word = destKind == Kind::WordVar;
    for (bool destFirst : {true, false}) {
      for (Kind other : kAllKinds) {
        for (uint16_t dv : ValuesOf(destKind)) {
          for (uint16_t ov : ValuesOf(other)) {
            Case c;
            c.result = names.Operand(destKind, dv, c.decls);
            c.word = word;
            std::string o = names.Operand(other, ov, c.decls);
            if (destFirst) {
              c.code = BinaryStatement(op, c.result, o, c.result, 0);
              c.want = Truncate(op.apply(dv, ov), word);
            } else {
              c.code = BinaryStatement(op, o, c.result, c.result, 0);
              c.want = Truncate(op.apply(ov, dv), word);
            }
            cases.push_back(std::move(c));
          }
        }
      }
    }
  }
  RunCases(cases);
}

INSTANTIATE_TEST_SUITE_P(Ops, BinaryRuntimeTest, ::testing::Range(0, 5), [](const auto& p) {
  return std::string(kOps[p.param].keyword);
});

// INC and DEC of words across the byte boundary and the wrap, of bytes, and
// of bytes at fixed addresses.
TEST(IncDecRuntimeTest, WordsBytesAndAddresses) {
  Names names;
  std::vector<Case> cases;
  const uint16_t wordVals[] = {0, 1, 0x00FE, 0x00FF, 0x0100, 0x0101, 0x01FF, 0x7FFF, 0x8000, 0xFEFF, 0xFFFE, 0xFFFF};
  const uint16_t byteVals[] = {0, 1, 127, 128, 254, 255};
  const char* incForms[] = {"INC %s\n", "INCREMENT %s\n", "%s++\n"};
  const char* decForms[] = {"DEC %s\n", "decrement %s\n", "%s--\n"};
  int form = 0;
  for (bool word : {false, true}) {
    std::vector<uint16_t> vals = word ? std::vector<uint16_t>(std::begin(wordVals), std::end(wordVals))
                                      : std::vector<uint16_t>(std::begin(byteVals), std::end(byteVals));
    for (uint16_t v : vals) {
      for (int steps : {1, 2}) {
        for (bool inc : {true, false}) {
          Case c;
          c.result = names.Operand(word ? Kind::WordVar : Kind::ByteVar, v, c.decls);
          c.word = word;
          for (int s = 0; s < steps; ++s) {
            c.code += Sprintf(inc ? incForms[form % 3] : decForms[form % 3], c.result);
            ++form;
          }
          c.want = Truncate(inc ? v + steps : v - steps, word);
          cases.push_back(std::move(c));
        }
      }
    }
  }
  // A fixed address is one byte, whatever follows it in memory; a word
  // absolute variable steps as a word.
  struct Abs {
    uint16_t addr;
    const char* target;
    uint16_t init;
    bool inc;
  } abs[] = {
      {0xC000, "$C000", 255, true},  {0xC002, "49154", 0, false}, {0xC004, "$C004", 127, true},
      {0xC006, "$C006", 128, false}, {0x00FB, "251", 254, true},
  };
  for (const auto& a : abs) {
    Case c;
    c.result = names.Fresh("ab");
    c.decls = Sprintf("BYTE %s @ $%04X\nBYTE %s_next @ $%04X\n", c.result, a.addr, c.result, a.addr + 1);
    c.code = Sprintf("%s = %d\n%s_next = 7\n%s %s\n", c.result, a.init, c.result, a.inc ? "INC" : "DEC", a.target);
    c.want = Truncate(a.inc ? a.init + 1 : a.init - 1, false);
    cases.push_back(c);
    // The neighbouring byte is untouched.
    Case n;
    n.result = c.result + "_next";
    n.want = 7;
    cases.push_back(n);
  }
  for (uint16_t v : {0x00FF, 0x0000, 0xFFFF}) {
    for (bool inc : {true, false}) {
      Case c;
      c.result = names.Fresh("wa");
      c.decls = Sprintf("WORD %s @ $%04X\n", c.result, 0xC100 + 2 * cases.size());
      c.code = Sprintf("%s = %d\n%s%s\n", c.result, v, c.result, inc ? "++" : "--");
      c.word = true;
      c.want = Truncate(inc ? v + 1 : v - 1, true);
      cases.push_back(c);
    }
  }
  RunCases(cases);
}

uint16_t ShiftResult(bool left, uint32_t v, uint32_t n, bool word) {
  if (n >= 16) return 0;
  return Truncate(left ? v << n : v >> n, word);
}

class ShiftRuntimeTest : public ::testing::TestWithParam<bool> {};

// Every source shape into a byte and into a word, by constant amounts 0 to
// 16 and 255 and by variable amounts including 0, 8 and more.
TEST_P(ShiftRuntimeTest, EverySourceAndAmount) {
  bool left = GetParam();
  const char* op = left ? "<<" : ">>";
  const char* keyword = left ? "SHIFTL" : "SHIFTR";
  struct Source {
    Kind kind;
    std::vector<uint16_t> values;
  } sources[] = {
      {Kind::ByteVar, {0x01, 0x81, 0xFF}},
      {Kind::WordVar, {0x8001, 0x1234, 0xFFFF}},
      {Kind::Number, {5, 232, 1000, 0x8421, 0xFFFF}},
      {Kind::ByteConst, {0x96}},
      {Kind::WordConst, {0x00F0, 0xC3A5}},
  };
  std::vector<uint16_t> constAmounts;
  for (uint16_t n = 0; n <= 16; ++n) constAmounts.push_back(n);
  constAmounts.push_back(255);
  const uint16_t varAmounts[] = {0, 1, 3, 7, 8, 9, 15, 16, 255};
  Names names;
  std::vector<Case> cases;
  int form = 0;
  auto add = [&](const Source& s, uint16_t v, uint16_t n, bool varAmount, bool word) {
    Case c;
    std::string src = names.Operand(s.kind, v, c.decls);
    std::string amount = varAmount ? names.Operand(Kind::ByteVar, n, c.decls) : Sprintf("%d", n);
    c.result = names.Result(word, c.decls);
    c.word = word;
    switch (form++ % 3) {
      case 0: c.code = Sprintf("%s = %s %s %s\n", c.result, src, op, amount); break;
      case 1: c.code = Sprintf("%s %s BY %s GIVING %s\n", keyword, src, amount, c.result); break;
      default: c.code = Sprintf("%s %s %s %s -> %s\n", keyword, src, op, amount, c.result); break;
    }
    c.want = ShiftResult(left, v, n, word);
    cases.push_back(std::move(c));
  };
  for (const auto& s : sources) {
    for (uint16_t v : s.values) {
      for (bool word : {false, true}) {
        for (uint16_t n : constAmounts) add(s, v, n, false, word);
        for (uint16_t n : varAmounts) add(s, v, n, true, word);
      }
    }
  }
  RunCases(cases);
}

// The destination is the source (x = x << n), with constant and variable
// amounts, and a named constant as the amount.
TEST_P(ShiftRuntimeTest, DestinationIsTheSource) {
  bool left = GetParam();
  const char* op = left ? "<<" : ">>";
  Names names;
  std::vector<Case> cases;
  for (bool word : {false, true}) {
    uint16_t v = word ? 0xB5C3 : 0xB5;
    for (uint16_t n = 0; n <= 17; ++n) {
      for (bool varAmount : {false, true}) {
        Case c;
        c.result = names.Operand(word ? Kind::WordVar : Kind::ByteVar, v, c.decls);
        c.word = word;
        std::string amount = varAmount ? names.Operand(Kind::ByteVar, n, c.decls) : Sprintf("%d", n);
        c.code = Sprintf("%s = %s %s %s\n", c.result, c.result, op, amount);
        c.want = ShiftResult(left, v, n, word);
        cases.push_back(std::move(c));
      }
    }
    Case c;
    c.result = names.Operand(word ? Kind::WordVar : Kind::ByteVar, v, c.decls);
    c.word = word;
    std::string k = names.Operand(Kind::ByteConst, 3, c.decls);
    c.code = Sprintf("%s = %s %s %s\n", c.result, c.result, op, k);
    c.want = ShiftResult(left, v, 3, word);
    cases.push_back(std::move(c));
  }
  RunCases(cases);
}

// The amount variable is also the destination (n = x >> n).
TEST_P(ShiftRuntimeTest, DestinationIsTheAmount) {
  bool left = GetParam();
  const char* op = left ? "<<" : ">>";
  Names names;
  std::vector<Case> cases;
  const struct {
    Kind kind;
    uint16_t value;
  } sources[] = {{Kind::ByteVar, 0xB5}, {Kind::WordVar, 0xB5C3}, {Kind::Number, 1000}, {Kind::WordConst, 0x8421}};
  for (const auto& s : sources) {
    for (uint16_t n : {0, 1, 3, 7, 8, 9, 15, 16, 255}) {
      Case c;
      std::string src = names.Operand(s.kind, s.value, c.decls);
      c.result = names.Operand(Kind::ByteVar, n, c.decls);
      c.code = Sprintf("%s = %s %s %s\n", c.result, src, op, c.result);
      c.want = ShiftResult(left, s.value, n, false);
      cases.push_back(std::move(c));
    }
  }
  RunCases(cases);
}

INSTANTIATE_TEST_SUITE_P(Directions, ShiftRuntimeTest, ::testing::Bool(),
                         [](const auto& p) { return std::string(p.param ? "Left" : "Right"); });

}  // namespace
}  // namespace tvx::harness
