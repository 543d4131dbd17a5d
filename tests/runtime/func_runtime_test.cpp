// Functions run in the simulator: argument copying in every direction and
// kind, strings and labels passed to word parameters, nested calls, a
// function group with two entry points and an early return.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/run_tvx.h"
#include "util/format.h"

namespace tvx::harness {
namespace {

// Functions are declared before their calls, so programs jump over them.
constexpr const char* kStart = "#INCLUDE <c64start.tvx>\nGOTO main\n";

// The three directions, two parameter widths, two argument widths and global or braced parameters
// give 24 cases. The expected values follow one rule: a word going into a byte keeps its low byte,
// and a byte going into a word clears the high byte.
TEST(FuncRuntimeTest, EveryDirectionAndKindOfParameter) {
  struct Case {
    const char* dir;
    bool byteParam, byteArg, globalParam;
    std::string what;
    unsigned wantSeen, wantArg;  // the value the function saw; the argument afterwards
    // The first letter alone sets in: true for "in" and "io", false for "out". For out, the second
    // letter separates "io" from "in".
    bool in, out;
  };
  const unsigned byteInit = 0x9a, wordInit = 0x1234;  // argument values
  const unsigned byteOut = 0x5c, wordOut = 0xbeef;    // values the functions return
  std::vector<Case> cases;
  for (const char* dir : {"in", "out", "io"}) {
    for (bool byteParam : {true, false}) {
      for (bool byteArg : {true, false}) {
        for (bool globalParam : {false, true}) {
          Case c{dir, byteParam, byteArg, globalParam, "", 0, 0, dir[0] == 'i', dir[0] != 'i' || dir[1] == 'o'};
          c.what = Sprintf("%s %s parameter (%s), %s argument", dir, byteParam ? "byte" : "word",
                           globalParam ? "global" : "braced", byteArg ? "byte" : "word");
          unsigned arg = byteArg ? byteInit : wordInit;
          // The word argument 0x1234 must show as 0x34 in a byte parameter, while the byte
          // argument 0x9a must reach a word parameter as 0x009a.
          c.wantSeen = byteParam ? (arg & 0xff) : arg;
          unsigned ret = byteParam ? byteOut : wordOut;
          // An "in" parameter leaves the argument alone. Otherwise 0xbeef comes back into a byte
          // as 0xef, and 0x5c into a word as 0x005c, so the old high byte 0x12 must go.
          c.wantArg = !c.out ? arg : byteArg ? (ret & 0xff) : ret;
          cases.push_back(c);
        }
      }
    }
  }

  // One program holds every case: function fN with sink sN (what it saw),
  // argument aN, and for global parameters the variable gN, which starts
  // with all bits set so that a missing high-byte store shows.
  std::string decls, funcs, calls;
  // The index i ties the names aN, sN, fN and pN or gN to cases[i], and the checks after the run
  // rebuild the names from it.
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const char* pk = c.byteParam ? "BYTE" : "WORD";
    decls += Sprintf("%s a%d = %d\n", c.byteArg ? "BYTE" : "WORD", i, c.byteArg ? byteInit : wordInit);
    decls += Sprintf("%s s%d\n", pk, i);
    std::string p = Sprintf("p%d", i);
    if (c.globalParam) {
      p = Sprintf("g%d", i);
      // If only the low byte of 0x9a were stored into a word global, the function would see 0xee9a
      // instead of 0x009a.
      decls += Sprintf("%s %s = %d\n", pk, p, c.byteParam ? 0xee : 0xeeee);
      funcs += Sprintf("FUNC f%d(%s:%s)\n", i, c.dir, p);
    } else {
      funcs += Sprintf("FUNC f%d(%s:{%s %s})\n", i, c.dir, pk, p);
    }
    // The copy to the sink has to come before the assignment below. In an "io" function the sink
    // would otherwise hold the returned value and say nothing about what was passed in.
    if (c.in) funcs += Sprintf("s%d = %s\n", i, p);
    if (c.out) funcs += Sprintf("%s = %d\n", p, c.byteParam ? byteOut : wordOut);
    funcs += "FEND\n";
    calls += Sprintf("f%d(a%d)\n", i, i);
  }
  // GOTO main carries execution past the function bodies, so they run only through the calls after
  // the label.
  auto r = RunTvx(std::string("#INCLUDE <c64start.tvx>\n") + decls + "GOTO main\n" + funcs + "LABEL main\n" + calls);
  ASSERT_TRUE(r.ok()) << r;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    std::string a = Sprintf("a%d", i), s = Sprintf("s%d", i);
    // The read has to match the declared width: a word read of a byte variable would take in the
    // byte stored after it.
    unsigned arg = c.byteArg ? r.PeekSymbol(a) : r.PeekWordSymbol(a);
    EXPECT_EQ(arg, c.wantArg) << c.what << ": argument after the call";
    // A pure "out" function has no statement that fills its sink, so there is nothing to compare.
    if (c.in) {
      unsigned seen = c.byteParam ? r.PeekSymbol(s) : r.PeekWordSymbol(s);
      EXPECT_EQ(seen, c.wantSeen) << c.what << ": value seen by the function";
    }
  }
}

// The strings and the label all arrive as addresses in word parameters. show passes its address in
// A and Y to the ROM routine at $ab1e, which prints up to a zero byte, so the bytes at bye need
// their own trailing 0.
TEST(FuncRuntimeTest, StringsLabelsAndValuesForWordParameters) {
  auto r = RunTvx(std::string(kStart) +
                  "WORD text\n"
                  "WORD w1\n"
                  "WORD w2\n"
                  "FUNC show({WORD s})\n"
                  "ASM\n"
                  "\tlda |s|\n"
                  "\tldy |s|+1\n"
                  "\tjsr $ab1e\n"
                  "ENDASM\n"
                  "FEND\n"
                  "FUNC keep(text {WORD v} {WORD u})\n"
                  "w1 = v\n"
                  "w2 = u\n"
                  "FEND\n"
                  "#PRAGMA _P_ASM_AFTER_VARS 1\n"
                  "ASM\n"
                  "bye\t!raw \"BYE\", 0\n"
                  "ENDASM\n"
                  "#PRAGMA _P_ASM_AFTER_VARS 0\n"
                  "LABEL main\n"
                  "show(\"HELLO\")\n"
                  "show(\" WORLD \")\n"
                  "CALL show(\"HELLO\")\n"
                  "show(@bye)\n"
                  "keep(\"X\", $0101, $1234)\n");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.output, "HELLO WORLD HELLOBYE");
  // text is a global parameter, so it still holds the address of "X" after the call. Following it
  // checks both the character and the zero that ends the string.
  uint16_t text = r.PeekWordSymbol("text");
  EXPECT_EQ(r.Peek(text), 'X');
  EXPECT_EQ(r.Peek(static_cast<uint16_t>(text + 1)), 0);
  EXPECT_EQ(r.PeekWordSymbol("w1"), 0x0101);
  // The two bytes of $1234 differ, so swapped halves or a mix-up with the neighbouring argument
  // $0101 would show here.
  EXPECT_EQ(r.PeekWordSymbol("w2"), 0x1234);
  // Both HELLO calls address one shared string.
  EXPECT_EQ(r.asmText.find(" !raw \"HELLO\""), r.asmText.rfind(" !raw \"HELLO\""));
}

// Results travel out through three levels. With v = 1, h returns 2, g raises it to 3 and f hands
// that to total. f first sets t to $ffff, so a copy of the low byte alone would end as $ff03.
TEST(FuncRuntimeTest, NestedCallsPassResultsOutward) {
  auto r = RunTvx(std::string(kStart) +
                  "BYTE v = 1\n"
                  "WORD total\n"
                  "FUNC h(in:{BYTE x} out:{BYTE y})\n"
                  "y = x\n"
                  "y++\n"
                  "FEND\n"
                  "FUNC g(in:{BYTE a} out:{WORD b})\n"
                  "h(a, b)\n"  // a byte result into a word: the high byte is cleared
                  "b++\n"
                  "FEND\n"
                  "FUNC f(io:{BYTE c} out:{WORD t})\n"
                  "t = $ffff\n"
                  "g(c, t)\n"
                  "c++\n"
                  "FEND\n"
                  "LABEL main\n"
                  "f(v, total)\n");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.PeekSymbol("v"), 2);          // f: 1 + 1
  EXPECT_EQ(r.PeekWordSymbol("total"), 3);  // h: 1 + 1, g: + 1
}

// Each call must get its result back in its own argument, although both entries leave through the
// same FEND. The arguments differ in width as well, while n is a word for both.
TEST(FuncRuntimeTest, GroupWithTwoEntryPoints) {
  // addtwo runs on into addone: one body, one return, two entries sharing
  // the global parameter n.
  auto r = RunTvx(std::string(kStart) +
                  "WORD n\n"
                  "WORD x = $00ff\n"
                  "BYTE y = 7\n"
                  "FUNC addtwo(io:n)\n"
                  "n++\n"
                  "FUNC addone(io:n)\n"
                  "n++\n"
                  "FEND\n"
                  "LABEL main\n"
                  "addtwo(x)\n"
                  "addone(y)\n");
  ASSERT_TRUE(r.ok()) << r;
  // $00ff goes to $0100 and then $0101, so the first increment must carry into the high byte.
  EXPECT_EQ(r.PeekWordSymbol("x"), 0x0101);
  // Entering at addone increments once: 7 is widened into n, becomes 8 and returns as a byte.
  EXPECT_EQ(r.PeekSymbol("y"), 8);
}

// The same program runs once with each return statement. lo = 50 takes the early way out, while hi
// = 200 passes the IF and reaches FEND.
TEST(FuncRuntimeTest, EarlyReturnStillCopiesResultsOut) {
  for (const char* ret : {"EXIT", "SUBEND"}) {
    auto r = RunTvx(std::string(kStart) +
                    "BYTE lo = 50\n"
                    "BYTE hi = 200\n"
                    "WORD w = 7\n"
                    "FUNC clamp(io:{BYTE v} out:{WORD seen})\n"
                    "seen = v\n"
                    "IF v < 100\n" +
                    ret +
                    "\n"
                    "ENDIF\n"
                    "v = 100\n"
                    "FEND\n"
                    "LABEL main\n"
                    "clamp(lo, w)\n"
                    "clamp(hi, w)\n");
    ASSERT_TRUE(r.ok()) << ret << ": " << r;
    // Had the early return not left the function, v = 100 would have run and lo would read 100.
    EXPECT_EQ(r.PeekSymbol("lo"), 50) << ret;
    EXPECT_EQ(r.PeekSymbol("hi"), 100) << ret;
    // w goes from 7 to 50 in the first call and to 200 in the second. seen is set before v is
    // limited, so it reports 200 and not 100.
    EXPECT_EQ(r.PeekWordSymbol("w"), 200) << ret;
  }
}

TEST(FuncRuntimeTest, ProgramWithRemovedFunctionsAssemblesAndRuns) {
  // The removed function and group leave neither code nor locals behind, and
  // what they called stays.
  auto r = RunTvx(std::string(kStart) +
                  "BYTE n\n"
                  "FUNC bump\n"
                  "n++\n"
                  "FEND\n"
                  "FUNC takes({WORD s})\n"
                  "FEND\n"
                  "#PRAGMA _P_REMOVE_UNUSED 1\n"
                  "FUNC gone({WORD w @ $fb})\n"
                  "BYTE t\n"
                  "bump\n"
                  "FEND\n"
                  "FUNC ga({BYTE a})\n"
                  "FUNC gb({BYTE b})\n"
                  "takes(\"unused\")\n"
                  "FEND\n"
                  "FUNC used\n"
                  "bump\n"
                  "FEND\n"
                  "LABEL main\n"
                  "used\n"
                  "used\n");
  ASSERT_TRUE(r.ok()) << r;
  // used runs twice and calls bump each time, which also shows that the kept functions still work
  // after the removal.
  EXPECT_EQ(r.PeekSymbol("n"), 2);
  EXPECT_EQ(r.compilerStdout,
            "info:prog.tvx:10:FUNC gone removed.\ninfo:prog.tvx:14:FUNC ga removed.\ninfo:prog.tvx:15:FUNC gb removed.\n");
  // A parameter or local has the function's name in front of its own, as in gone_w and gone_t, so
  // the list covers the entry labels as well as the variables.
  for (const char* gone : {"gone", "gone_w", "gone_t", "ga", "gb", "ga_a", "gb_b"}) {
    EXPECT_FALSE(r.Symbol(gone).has_value()) << gone;
  }
  EXPECT_TRUE(r.Symbol("bump").has_value());
}

}  // namespace
}  // namespace tvx::harness
