// PEEK, PEEKW, POKE, POKEW, POINTER, GOSUB and GOTO through variables,
// compiled, assembled and run: every address form reads and writes the right
// bytes, also where a word crosses a page, and the check that stops the
// assembly of an indirect jump through a vector at $xxFF.
//
// Cases are generated in loops. Memory that a case reads is set up right
// before it by an ASM block, so the statements under test never prepare
// their own data.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/run_tvx.h"
#include "util/format.h"

namespace tvx::harness {
namespace {

constexpr const char* kStart = "#INCLUDE <c64start.tvx>\n";

// The zero-page word pointer, the zero-page bytes that byte variables
// address, and the offset, address and vector variables of every program.
constexpr const char* kCommonDecls =
    "WORD ptr @ $FB\n"
    "BYTE i\n"
    "BYTE zb\n"
    "WORD v\n";
constexpr uint16_t kZeroPageData = 0xfd;  // $FD and $FE

// An ASM block that stores `bytes` from `addr` on.
std::string SetBytes(uint16_t addr, const std::vector<uint8_t>& bytes) {
  std::string s = "ASM\n";
  for (size_t k = 0; k < bytes.size(); ++k) {
    s += Sprintf("\tlda #$%02x\n\tsta $%04x\n", bytes[k], static_cast<uint16_t>(addr + k));
  }
  return s + "ENDASM\n";
}

struct Check {
  std::string what;
  std::function<uint16_t(const TvxRunResult&)> got;
  uint16_t want = 0;
};

struct Case {
  std::string decls;  // lines, each ending in '\n'
  std::string code;
  std::vector<Check> checks;
};

void RunCases(const std::vector<Case>& cases, size_t perProgram = 80) {
  ASSERT_FALSE(cases.empty());
  for (size_t start = 0; start < cases.size(); start += perProgram) {
    size_t end = std::min(cases.size(), start + perProgram);
    std::string src = std::string(kStart) + kCommonDecls;
    for (size_t k = start; k < end; ++k) src += cases[k].decls;
    for (size_t k = start; k < end; ++k) src += cases[k].code;
    auto r = RunTvx(src);
    ASSERT_TRUE(r.ok()) << r;
    for (size_t k = start; k < end; ++k) {
      for (const auto& c : cases[k].checks) {
        EXPECT_EQ(c.got(r), c.want) << c.what << "\n--- case ---\n" << cases[k].code;
      }
    }
  }
}

Check SymbolByte(const std::string& what, const std::string& name, uint16_t want) {
  return {what, [name](const TvxRunResult& r) { return uint16_t{r.PeekSymbol(name)}; }, want};
}
Check SymbolWord(const std::string& what, const std::string& name, uint16_t want) {
  return {what, [name](const TvxRunResult& r) { return r.PeekWordSymbol(name); }, want};
}
Check MemoryByte(const std::string& what, uint16_t addr, uint16_t want) {
  return {what + Sprintf(" (byte at $%04x)", addr), [addr](const TvxRunResult& r) { return uint16_t{r.Peek(addr)}; },
          want};
}

// How a statement names its address; pointer forms with an offset.
enum class Form { Literal, Constant, Pointer, PointerLiteralOffset, PointerVariableOffset, ByteVar, WordVar };
struct AddrSpec {
  Form form;
  unsigned offset = 0;
};

// Every form, the pointer forms with the offsets 0, 1, 14, 254 and 255 (255
// makes Y wrap when a word access steps to its second byte).
std::vector<AddrSpec> AllAddrSpecs() {
  std::vector<AddrSpec> specs = {{Form::Literal}, {Form::Constant}, {Form::Pointer}, {Form::ByteVar}, {Form::WordVar}};
  for (unsigned off : {0u, 1u, 14u, 254u, 255u}) {
    specs.push_back({Form::PointerLiteralOffset, off});
    specs.push_back({Form::PointerVariableOffset, off});
  }
  return specs;
}

// One address operand: its declaration, the lines that prepare it, its text
// in the statement and the first address it reaches.
struct Address {
  std::string decls;
  std::string setup;
  std::string text;
  uint16_t target = 0;
};

// The operand of `spec` that reaches `target`; the byte-variable form always
// reaches the zero-page data bytes.
Address MakeAddress(const AddrSpec& spec, uint16_t target, int serial) {
  uint16_t base = static_cast<uint16_t>(target - spec.offset);
  switch (spec.form) {
    case Form::Literal:
      return {"", "", Sprintf("%d", target), target};
    case Form::Constant: {
      std::string name = Sprintf("ADDR%d", serial);
      return {Sprintf("WORD CONST %s = $%04x\n", name, target), "", name, target};
    }
    case Form::Pointer:
      return {"", Sprintf("ptr = %d\n", target), "ptr", target};
    case Form::PointerLiteralOffset:
      return {"", Sprintf("ptr = %d\n", base), Sprintf("ptr[%d]", spec.offset), target};
    case Form::PointerVariableOffset:
      return {"", Sprintf("ptr = %d\ni = %d\n", base, spec.offset), "ptr[i]", target};
    case Form::ByteVar:
      return {"", Sprintf("zb = %d\n", kZeroPageData), "zb", kZeroPageData};
    case Form::WordVar:
      return {"", Sprintf("v = %d\n", target), "v", target};
  }
  return {};
}

// Page offsets of the targets: away from a page end, and the last byte of a
// page, so that the second byte of a word lies in the next page.
const uint8_t kPageOffsets[] = {0x21, 0xff};

TEST(MemoryRuntimeTest, PeekAndPeekWReadEveryAddressForm) {
  struct Stmt {
    bool wordDest;
    bool wordRead;
  } stmts[] = {{false, false}, {true, false}, {true, true}};
  std::vector<Case> cases;
  int serial = 0;
  for (const auto& st : stmts) {
    for (const AddrSpec& spec : AllAddrSpecs()) {
      for (uint8_t pageOffset : kPageOffsets) {
        int n = ++serial;
        Address a = MakeAddress(spec, static_cast<uint16_t>(0x4300 + pageOffset), n);
        uint8_t lo = static_cast<uint8_t>(n * 37 + 11), hi = static_cast<uint8_t>(n * 91 + 50);
        std::string dest = Sprintf("r%d", n);
        Case c;
        // A word destination starts with a high byte that must be replaced.
        c.decls = a.decls + (st.wordDest ? Sprintf("WORD %s = $abcd\n", dest) : Sprintf("BYTE %s = $ab\n", dest));
        std::string stmt = st.wordRead ? Sprintf("%s = PEEKW %s", dest, a.text)
                                       : Sprintf("PEEK %s GIVING %s", a.text, dest);
        c.code = SetBytes(a.target, {lo, hi}) + a.setup + stmt + "\n";
        uint16_t want = st.wordRead ? static_cast<uint16_t>(lo | hi << 8) : lo;
        c.checks.push_back(st.wordDest ? SymbolWord(stmt, dest, want) : SymbolByte(stmt, dest, want));
        cases.push_back(std::move(c));
      }
    }
  }
  RunCases(cases);
}

// PEEK through a pointer into the pointer itself reads before the pointer
// changes.
TEST(MemoryRuntimeTest, PeekThroughPointerIntoItself) {
  std::vector<Case> cases;
  int n = 0;
  for (const char* addr : {"ptr", "ptr[3]", "ptr[i]"}) {
    ++n;
    Case c;
    c.decls = Sprintf("WORD r%d\n", n);
    c.code = SetBytes(0x4503, {0x5a, 0x77}) + SetBytes(0x4500, {0x11, 0x22}) + "ptr = $4500\ni = 3\n" +
             Sprintf("PEEK %s -> ptr\nr%d = ptr\n", addr, n);
    uint16_t want = std::string(addr) == "ptr" ? 0x11 : 0x5a;
    c.checks.push_back(SymbolWord(Sprintf("PEEK %s -> ptr", addr), Sprintf("r%d", n), want));
    cases.push_back(std::move(c));
  }
  RunCases(cases);
}

TEST(MemoryRuntimeTest, PokeAndPokeWWriteEveryAddressForm) {
  // Value operands: literals, variables of both kinds (POKE stores a word's
  // low byte) and named constants.
  enum class Value { Literal, ByteVar, WordVar, Constant };
  struct Stmt {
    const char* keyword;
    bool word;
    std::vector<Value> values;
  } stmts[] = {{"POKE", false, {Value::Literal, Value::ByteVar, Value::WordVar, Value::Constant}},
               {"POKEW", true, {Value::Literal, Value::WordVar, Value::Constant}}};
  constexpr int kSlots = 80;  // pages $4000..$8fff; one page per case of a program
  std::vector<Case> cases;
  int serial = 0;
  for (const auto& st : stmts) {
    for (const AddrSpec& spec : AllAddrSpecs()) {
      for (uint8_t pageOffset : kPageOffsets) {
        for (Value val : st.values) {
          int n = ++serial;
          int slot = static_cast<int>(cases.size() % kSlots);
          Address a = MakeAddress(spec, static_cast<uint16_t>(0x4000 + slot * 0x100 + pageOffset), n);
          uint16_t value = static_cast<uint16_t>(n * 4099 + 0x1234);
          if (!st.word || val == Value::ByteVar) value &= 0xff;
          Case c;
          c.decls = a.decls;
          std::string operand = Sprintf("val%d", n);
          switch (val) {
            case Value::Literal:
              operand = Sprintf("%d", value);
              break;
            case Value::ByteVar:
              c.decls += Sprintf("BYTE %s = %d\n", operand, value);
              break;
            case Value::WordVar:
              // POKE of a word variable: the high byte must not be written.
              if (!st.word) value |= 0x5500;
              c.decls += Sprintf("WORD %s = %d\n", operand, value);
              break;
            case Value::Constant:
              operand = Sprintf("VAL%d", n);
              c.decls += Sprintf("%s CONST %s = %d\n", st.word ? "WORD" : "BYTE", operand, value);
              break;
          }
          std::string stmt = Sprintf("%s %s %s %s", st.keyword, a.text, n % 2 ? "WITH" : ",", operand);
          uint8_t lo = static_cast<uint8_t>(value), hi = static_cast<uint8_t>(value >> 8);
          c.code = a.setup + stmt + "\n";
          if (spec.form == Form::ByteVar) {
            // The zero-page bytes are copied to a result variable and cleared.
            std::string res = Sprintf("zr%d", n);
            c.decls += Sprintf("WORD %s\n", res);
            c.code = SetBytes(kZeroPageData, {0, 0}) + c.code +
                     Sprintf("ASM\n\tlda $%02x\n\tsta |%s|\n\tlda $%02x\n\tsta |%s|+1\nENDASM\n", kZeroPageData, res,
                             kZeroPageData + 1, res) +
                     SetBytes(kZeroPageData, {0, 0});
            c.checks.push_back(SymbolWord(stmt, res, st.word ? value : lo));
          } else {
            // The written bytes, and the bytes around them untouched.
            uint16_t t = a.target;
            c.checks.push_back(MemoryByte(stmt, t, lo));
            if (st.word) c.checks.push_back(MemoryByte(stmt, static_cast<uint16_t>(t + 1), hi));
            c.checks.push_back(MemoryByte(stmt, static_cast<uint16_t>(t + (st.word ? 2 : 1)), 0));
            c.checks.push_back(MemoryByte(stmt, static_cast<uint16_t>(t - 1), 0));
          }
          cases.push_back(std::move(c));
        }
      }
    }
  }
  RunCases(cases, kSlots);
}

TEST(MemoryRuntimeTest, PointerToVariablesLabelsAndLiterals) {
  std::vector<Case> cases;
  int n = 0;
  auto add = [&](const std::string& decls, const std::string& target,
                 std::function<uint16_t(const TvxRunResult&)> want, const std::string& extra = "") {
    ++n;
    std::string p = Sprintf("p%d", n);
    Case c;
    c.decls = decls + Sprintf("WORD %s = $5a5a\n", p);
    c.code = Sprintf("POINTER %s %s %s\n", p, n % 2 ? "TO" : "->", target) + extra;
    // The expected value is known only after assembly: the check reads the
    // difference, which must be 0.
    c.checks.push_back({c.code + "(pointer minus the address wanted)",
                        [p, want](const TvxRunResult& r) { return static_cast<uint16_t>(r.PeekWordSymbol(p) - want(r)); },
                        0});
    cases.push_back(std::move(c));
  };
  auto symbol = [](const std::string& name) {
    return [name](const TvxRunResult& r) { return static_cast<uint16_t>(r.Symbol(name).value_or(-1)); };
  };
  for (const char* kind : {"BYTE", "WORD"}) {
    std::string var = Sprintf("tv%d", n + 1);
    add(Sprintf("%s %s\n", kind, var), var, symbol(var));
  }
  add("WORD atv @ $C123\n", "atv", [](const TvxRunResult&) { return uint16_t{0xc123}; });
  std::string label = Sprintf("spot%d", n + 1);
  add("", label, symbol(label), Sprintf("LABEL %s\n", label));
  for (uint16_t lit : {0, 1, 255, 256, 0x1234, 0xffff}) {
    add("", Sprintf("%d", lit), [lit](const TvxRunResult&) { return lit; });
  }
  add("WORD CONST PLACE = $BEEF\n", "PLACE", [](const TvxRunResult&) { return uint16_t{0xbeef}; });
  RunCases(cases);

  // A pointer set by POINTER serves PEEK and POKE.
  auto r = RunTvx(std::string(kStart) + kCommonDecls +
                  "WORD buffer = $1100\nBYTE got\n"
                  "POINTER ptr TO buffer\n"
                  "POKE ptr[1] , $22\n"
                  "PEEK ptr -> got\n");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.PeekWordSymbol("buffer"), 0x2200);
  EXPECT_EQ(r.PeekSymbol("got"), 0x00);
}

// A subroutine that changes all three registers: A+1, X+2, Y-1.
constexpr const char* kSubroutineAsm = "\tclc\n\tadc #1\n\tinx\n\tinx\n\tdey\n\trts\n";
const std::vector<uint8_t> kSubroutineCode = {0x18, 0x69, 0x01, 0xe8, 0xe8, 0x88, 0x60};
// The same in the zero page ($FB..$FE) changes only A: A+1.
const std::vector<uint8_t> kZeroPageSubroutineCode = {0x18, 0x69, 0x01, 0x60};
constexpr uint16_t kSubroutineAddr = 0x4000;

TEST(MemoryRuntimeTest, GosubTargetsAndRegisterPassing) {
  // Targets: the label, its copy at a fixed address (literal and constant),
  // word variables set by LET and by POINTER, a byte variable holding the
  // zero-page copy's address.
  struct Target {
    const char* text;
    const char* setup;
    bool zeroPage;
  } targets[] = {
      {"addone", "", false},         {"16384", "", false},
      {"SUBADDR", "", false},        {"v", "v = $4000\n", false},
      {"v", "POINTER v TO addone\n", false}, {"zb", "zb = $FB\n", true},
  };
  // Register bindings: every subset of the registers, each variable a byte
  // or a word (whose low byte is passed and whose high byte ends as 0).
  struct Reg {
    const char* name;
    int delta;
  } regs[] = {{"ACC", 1}, {"XREG", 2}, {"YREG", -1}};
  std::vector<Case> cases;
  int n = 0;
  for (const auto& t : targets) {
    for (int mask = 0; mask < 8; ++mask) {
      for (int wordMask : {0, 7}) {
        if (mask == 0 && wordMask) continue;
        ++n;
        Case c;
        std::string passing;
        std::vector<Check> checks;
        for (int k = 0; k < 3; ++k) {
          if (!(mask & 1 << k)) continue;
          bool word = (wordMask & 1 << k) != 0;
          std::string var = Sprintf("g%d%s", n, regs[k].name);
          uint16_t init = static_cast<uint16_t>((n * 53 + k * 101) & 0xff);
          if (k == 0 && n % 3 == 0) init = 0xff;  // A wraps to 0
          if (k == 2 && n % 3 == 1) init = 0;     // Y wraps to 255
          if (word) init |= 0x7700;
          c.decls += Sprintf("%s %s = %d\n", word ? "WORD" : "BYTE", var, init);
          passing += Sprintf(" %s AS %s", var, regs[k].name);
          int delta = t.zeroPage && k != 0 ? 0 : regs[k].delta;
          uint16_t want = static_cast<uint16_t>((init + delta) & 0xff);
          std::string what = Sprintf("GOSUB %s (%s) with %s", t.text, t.setup, var);
          checks.push_back(word ? SymbolWord(what, var, want) : SymbolByte(what, var, want));
        }
        // A marker after the call proves that the call returned.
        std::string marker = Sprintf("back%d", n);
        c.decls += Sprintf("BYTE %s\n", marker);
        c.code = std::string(t.setup) + "GOSUB " + t.text + (passing.empty() ? "" : " PASSING" + passing) + "\n" +
                 Sprintf("%s = 1\n", marker);
        checks.push_back(SymbolByte(c.code, marker, 1));
        c.checks = std::move(checks);
        cases.push_back(std::move(c));
      }
    }
  }
  // The subroutine: at the label behind a jump, and copied to $4000 and to
  // the zero page.
  Case prologue;
  prologue.decls = Sprintf("WORD CONST SUBADDR = $%04x\n", kSubroutineAddr);
  prologue.code = "GOTO start\nLABEL addone\nASM\n" + std::string(kSubroutineAsm) + "ENDASM\nLABEL start\n" +
                  SetBytes(kSubroutineAddr, kSubroutineCode) + SetBytes(0xfb, kZeroPageSubroutineCode);
  cases.insert(cases.begin(), prologue);
  RunCases(cases, cases.size());
}

TEST(MemoryRuntimeTest, GotoThroughWordVariables) {
  std::vector<Case> cases;
  for (int n = 1; n <= 6; ++n) {
    Case c;
    std::string vec = Sprintf("jv%d", n), skipped = Sprintf("skipped%d", n), reached = Sprintf("reached%d", n);
    c.decls = Sprintf("WORD %s\nBYTE %s\nBYTE %s\n", vec, skipped, reached);
    // Forward and backward jumps: odd cases jump over code, even cases jump
    // back to a label before the GOTO, guarded by a flag.
    if (n % 2) {
      c.code = Sprintf("POINTER %s TO there%d\nGOTO %s\n%s = 1\nLABEL there%d\n%s = 1\n", vec, n, vec, skipped, n,
                       reached);
    } else {
      c.code = Sprintf(
          "GOTO over%d\nLABEL back%d\n%s = 1\nGOTO done%d\nLABEL over%d\nPOINTER %s -> back%d\nGOTO %s\n%s = 1\n"
          "LABEL done%d\n",
          n, n, reached, n, n, vec, n, vec, skipped, n);
    }
    c.checks.push_back(SymbolByte(c.code, reached, 1));
    c.checks.push_back(SymbolByte(c.code, skipped, 0));
    cases.push_back(std::move(c));
  }
  RunCases(cases);
}

// An indirect jump through a vector at $xxFF would take the vector's high
// byte from $xx00: the assembly stops with a message naming the variable.
TEST(MemoryRuntimeTest, GotoVectorAtPageEndStopsTheAssembly) {
  const std::string jump = "POINTER vec TO there\nGOTO vec\nBYTE skipped\nskipped = 1\nLABEL there\n";
  const std::string message =
      "!error: GOTO vec: the word variable lies at a $xxFF address, where jmp (vec) would read the high byte of its "
      "target from $xx00; move the variable";
  // Absolute variables, defined before the jump in the output.
  for (uint16_t addr : {0xc0fe, 0xc0ff, 0xc100, 0x00ff, 0x12ff}) {
    auto r = RunTvx(std::string(kStart) + Sprintf("WORD vec @ $%04x\n", addr) + jump);
    ASSERT_TRUE(r.compiled) << r;
    if ((addr & 0xff) == 0xff) {
      EXPECT_FALSE(r.loaded) << Sprintf("vec at $%04x", addr);
      EXPECT_NE(r.assemblerLog.find(message), std::string::npos) << r.assemblerLog;
    } else {
      ASSERT_TRUE(r.ok()) << r;
      EXPECT_EQ(r.PeekSymbol("skipped"), 0);
    }
  }
  // An ordinary variable, defined after the jump: the end of the main code
  // is padded so that the first variable lands on the page offset wanted.
  TvxRunOptions opts;
  opts.appendRts = false;
  for (int pageOffset : {0xfe, 0xff, 0x00}) {
    auto r = RunTvx(std::string(kStart) + "WORD vec\n" + jump +
                        Sprintf("ASM\n\trts\n\t!align $ff, $%02x\nENDASM\n", pageOffset),
                    opts);
    ASSERT_TRUE(r.compiled) << r;
    if (pageOffset == 0xff) {
      EXPECT_FALSE(r.loaded);
      EXPECT_NE(r.assemblerLog.find(message), std::string::npos) << r.assemblerLog;
    } else {
      ASSERT_TRUE(r.ok()) << r;
      ASSERT_TRUE(r.Symbol("vec").has_value());
      EXPECT_EQ(*r.Symbol("vec") & 0xff, pageOffset);
      EXPECT_EQ(r.PeekSymbol("skipped"), 0);
    }
  }
}

}  // namespace
}  // namespace tvx::harness
