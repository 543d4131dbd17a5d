/*
 * Feeds the optimizer short 6502 sequences and compares the lines that come back, as text, with
 * the expected ones. A sequence is one string with bars between its lines; Lines splits it, the
 * optimizer changes the vector in place, and Join turns the result back into a string, so a
 * failure prints the whole sequence. Tests that need only text use the string form of Optimize,
 * while those that set or read origins, fixed marks or guessed marks work on the vector
 * themselves. Inputs where a rewrite would be wrong stand beside those where it applies, and
 * expect the conditions for it to be respected. No state is shared between tests, since each call
 * builds its own lines and facts.
 */
#include "optimizer/optimizer.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tvx::opt {
namespace {

// Lines written as one string, '\n' between lines and "|" between an
// instruction and its neighbours for brevity: "\tlda b|\tsta b".
std::vector<AsmLine> Lines(const std::string& text) {
  std::vector<AsmLine> out;
  std::string cur;
  // The added bar closes the last line, which would otherwise stay in cur and be lost. It also
  // means that text already ending in a bar gives one more, empty line.
  for (char c : text + "|") {
    if (c == '|') {
      // The size is read before the push, so each line's origin is its own index: the first line
      // has 0. Tests rely on this to tell which lines were deleted and to pick a single line by
      // origin.
      out.push_back({cur, static_cast<int32_t>(out.size()), false});
      cur.clear();
    } else {
      cur += c;
    }
  }
  return out;
}

// Undoes Lines, except that an empty first line leaves no trace: the bar is left out as long as
// the result is still empty. Only the text is compared this way; origins and marks need checks of
// their own.
std::string Join(const std::vector<AsmLine>& ls) {
  std::string s;
  for (const auto& l : ls) s += (s.empty() ? "" : "|") + l.text;
  return s;
}

Facts TestFacts() {
  Facts f;
  // The mapped value is true for a word, so i, w and k also own a +1 cell, while b+1 belongs to no
  // variable here. The names a and x coincide with register names on purpose of the cases that use
  // them as memory operands. Labels such as _L1 and addresses such as $d020 are absent, so they do
  // not count as variables.
  f.variables = {{"a", false}, {"b", false}, {"f", false}, {"x", false}, {"i", true}, {"w", true}, {"k", true}};
  return f;
}

// Runs text through the optimizer with reachChecked off unless the caller's facts set it, so by
// default only branches whose reach is proven by counting become short. This overload hides the
// one under test from ordinary name lookup; the inner call still finds that one through its
// argument types, which live in tvx::opt.
std::string Optimize(const std::string& text, Facts f = TestFacts()) {
  auto ls = Lines(text);
  Optimize(ls, f);
  return Join(ls);
}

// A run of n three-byte instructions.
std::string Filler(int n) {
  std::string s;
  // An absolute load takes three bytes, so Filler(42) is 126 bytes and Filler(43) is 129, either
  // side of a branch's limit of 127 forward. Each instruction brings its own closing bar, so the
  // next piece of a sequence can be appended directly.
  for (int i = 0; i < n; ++i) s += "\tlda $1234|";
  return s;
}

struct Case {
  const char* name;
  // Equal in and want mean that the sequence must come back untouched.
  std::string in, want;
};

// Covers what is known about registers, flags and cells, and what may still read them. After "lda
// b / sta f" the accumulator equals f, so a later "lda f" is needless unless a branch reads the
// flags it sets. After "clc / adc #$01" f is b plus one, so with b in Y, loading f becomes iny.
// Replacing the addition itself by inc needs more: inc sets N and Z from the result as adc does,
// but leaves the accumulator and the carry alone, so neither may be read afterwards. That is why
// the low half of a word addition keeps its adc.
TEST(Optimizer, Rewrites) {
  // The reach cases count from the end of the two-byte branch. Forward, 126 filler bytes and a nop
  // put _I1 at 127, the last distance that fits; a second nop makes it 128 and the jmp stays.
  // Backward, the branch's own two bytes count as well: 126 + 2 = 128 reaches, and one more nop
  // makes 129, which does not. Many inputs end in a load such as "lda #1", which overwrites the
  // accumulator with N and Z; without it, a rewrite that changes them could not be shown to go
  // unnoticed.
  const Case cases[] = {
      {"a load of the value just stored goes", "\tlda b|\tsta f|\tlda f|\tcmp #$01|\tbeq _L1|_L1|\tnop",
       "\tlda b|\tsta f|\tcmp #$01|_L1|\tnop"},
      {"a load whose flags a branch reads stays", "\tlda b|\tsta f|\tldx #$00|\tlda f|\tbeq _L1|\trts|_L1|\tnop",
       "\tlda b|\tsta f|\tldx #$00|\tlda f|\tbeq _L1|\trts|_L1|\tnop"},
      {"a constant the register holds is not loaded again", "\tlda #$00|\tsta i|\tlda #$00|\tsta i+1|\tlda #1",
       "\tlda #$00|\tsta i|\tsta i+1|\tlda #1"},
      {"a store of the value the cell holds goes", "\tlda f|\tsta b|\tsta f|\tlda #1", "\tlda f|\tsta b|\tlda #1"},
      {"adding a zero byte with the carry clear goes, the carry stays clear",
       "\tclc|\tlda i|\tadc #$00|\tsta w|\tlda i+1|\tadc #$40|\tsta w+1|\tlda #1",
       "\tclc|\tlda i|\tsta w|\tlda i+1|\tadc #$40|\tsta w+1|\tlda #1"},
      {"subtracting a zero byte with the carry set goes", "\tsec|\tlda i|\tsbc #$00|\tsta w|\tlda i+1|\tsbc #$01",
       "\tsec|\tlda i|\tsta w|\tlda i+1|\tsbc #$01"},
      {"adding zero with an unknown carry adds the carry", "\tclc|\tlda w|\tadc b|\tsta w|\tlda w+1|\tadc #0|\tsta w+1|\tlda #1",
       "\tclc|\tlda w|\tadc b|\tsta w|\tlda w+1|\tadc #0|\tsta w+1|\tlda #1"},
      {"or with zero changes nothing", "\tlda #0|\tora #0|\tsta w+1|\tlda #1", "\tlda #0|\tsta w+1|\tlda #1"},
      {"at a label, what every path to it agrees on is known", "\tlda b|\tsta f|_L1|\tlda f|\tcmp #1|\tjmp _L1",
       "\tlda b|\tsta f|_L1|\tcmp #1|\tjmp _L1"},
      {"a path that disagrees makes it unknown", "\tlda b|\tsta f|_L1|\tlda f|\tcmp #1|\tlda #2|\tjmp _L1",
       "\tlda b|\tsta f|_L1|\tlda f|\tcmp #1|\tlda #2|\tjmp _L1"},
      {"a branch's path counts too", "\tlda f|\tbeq _L1|\tlda #2|_L1|\tlda #2|\tcmp f",
       "\tlda f|\tbeq _L1|\tlda #2|_L1|\tlda #2|\tcmp f"},
      {"a label named other than by a jump forgets what is known",
       "\tlda b|\tsta f|_L1|\tlda f|\tcmp #1|\tlda #<_L1|\tjmp _L1",
       "\tlda b|\tsta f|_L1|\tlda f|\tcmp #1|\tlda #<_L1|\tjmp _L1"},
      {"a label nothing names is no barrier", "\tlda b|\tsta f|_L1|\tlda f|\tcmp #1", "\tlda b|\tsta f|_L1|\tcmp #1"},
      {"an anonymous label is a barrier", "\tlda b|\tsta f|+|\tlda f|\tcmp #1", "\tlda b|\tsta f|+|\tlda f|\tcmp #1"},
      {"a patched instruction's operand is unknown",
       "\tlda #$05|\tsta _L1+1|_L1|\tlda #$00|\tsta b|\tlda #$00|\tcmp #1",
       "\tlda #$05|\tsta _L1+1|_L1|\tlda #$00|\tsta b|\tlda #$00|\tcmp #1"},
      {"memory other than variables is never assumed", "\tlda b|\tsta $d020|\tlda $d020|\tsta 49152|\tlda 49152|\tcmp #1",
       "\tlda b|\tsta $d020|\tlda $d020|\tsta 49152|\tlda 49152|\tcmp #1"},
      {"a variable named a is memory", "\tlda b|\tsta a|\tlda a|\tcmp #1|\tasl a|\tlda a|\tcmp #1",
       "\tlda b|\tsta a|\tcmp #1|\tasl a|\tlda a|\tcmp #1"},
      {"a byte variable's +1 is another cell", "\tlda x|\tsta b+1|\tlda b+1|\tcmp #1", "\tlda x|\tsta b+1|\tlda b+1|\tcmp #1"},
      {"an indexed store forgets the cells", "\tlda b|\tsta f|\tsta $c000,x|\tlda f|\tcmp #1",
       "\tlda b|\tsta f|\tsta $c000,x|\tlda f|\tcmp #1"},
      {"a subroutine call forgets everything", "\tlda b|\tsta f|\tjsr sub|\tlda f|\tcmp #1",
       "\tlda b|\tsta f|\tjsr sub|\tlda f|\tcmp #1"},
      {"a value another register holds is copied from it", "\tldy f|\tlda f|\tsta b|\tldx b|\tcmp #1",
       "\tldy f|\ttya|\tsta b|\ttax|\tcmp #1"},
      {"a constant too", "\tldx #$00|\tlda #$00|\tsta b|\tldy #$01", "\tldx #$00|\ttxa|\tsta b|\tldy #$01"},
      {"a branch not taken tells its flag", "\tlda b|\tcmp f|\tbcs _L1|\tclc|\tadc #1|\tsta f|_L1|\tnop",
       "\tlda b|\tcmp f|\tbcs _L1|\tadc #1|\tsta f|_L1|\tnop"},
      {"a branch taken tells it at its target", "\tlda b|\tcmp f|\tbcc _L1|\trts|_L1|\tclc|\tadc #1|\tsta f",
       "\tlda b|\tcmp f|\tbcc _L1|\trts|_L1|\tadc #1|\tsta f"},
      {"the carry set again where it is not known", "\tlda b|\tcmp f|\tbcc _L1|\tclc|_L1|\tclc|\tadc #1|\tsta f",
       "\tlda b|\tcmp f|\tbcc _L1|\tclc|_L1|\tadc #1|\tsta f"},
      {"a store into an instruction's operand is no variable",
       "\tlda b|\tsta f|\tsta _L1+1|\tlda f|_L1|\tlda #$00|\tcmp #1", "\tlda b|\tsta f|\tsta _L1+1|_L1|\tlda #$00|\tcmp #1"},
      {"a store into an operand of code not in the lines may be", "\tlda b|\tsta f|\tsta ext+1|\tlda f|\tcmp #1",
       "\tlda b|\tsta f|\tsta ext+1|\tlda f|\tcmp #1"},
      {"a transfer only stored stores the register itself", "\tldy #$01|\ttya|\tsta b|\tlda #2|\tsta f",
       "\tldy #$01|\tsty b|\tlda #2|\tsta f"},
      {"not where the accumulator is read after", "\tldy #$01|\ttya|\tsta b|\tadc #2|\tsta f",
       "\tldy #$01|\ttya|\tsta b|\tadc #2|\tsta f"},
      {"nor on a path through a branch", "\tldy #$01|\ttya|\tsta b|\tldx f|\tbne _L1|\tlda #2|_L1|\tsta f",
       "\tldy #$01|\ttya|\tsta b|\tldx f|\tbne _L1|\tlda #2|_L1|\tsta f"},
      {"an index one above a cell steps up to it",
       "\tlda b|\tclc|\tadc #$01|\tsta f|\tldy b|\tlda $c000,y|\tldy f|\tlda $c000,y|\tldy b|\tsta x",
       "\tlda b|\tclc|\tadc #$01|\tsta f|\tldy b|\tlda $c000,y|\tiny|\tlda $c000,y|\tdey|\tsta x"},
      {"and below, by a subtraction", "\tlda b|\tsec|\tsbc #$01|\tsta f|\tlda #0|\tldx b|\tldx f|\tstx x",
       "\tlda b|\tsec|\tsbc #$01|\tsta f|\tlda #0|\tldx b|\tdex|\tstx x"},
      {"not once the cell changed", "\tlda b|\tclc|\tadc #$01|\tsta f|\tlda #0|\tinc b|\tldy b|\tldy f|\tsty x",
       "\tlda b|\tclc|\tadc #$01|\tsta f|\tlda #0|\tinc b|\tldy b|\tldy f|\tsty x"},
      {"nor with an unknown carry", "\tlda b|\tadc #$01|\tsta f|\tlda #0|\tldy b|\tldy f|\tsty x",
       "\tlda b|\tadc #$01|\tsta f|\tlda #0|\tldy b|\tldy f|\tsty x"},
      {"nor after a store through a pointer", "\tlda b|\tclc|\tadc #$01|\tsta f|\tldy b|\tsta ($fb),y|\tldy f|\tsty x",
       "\tlda b|\tclc|\tadc #$01|\tsta f|\tldy b|\tsta ($fb),y|\tldy f|\tsty x"},
      {"a comparison of constants decides its branch", "\tlda #$05|\tcmp #$03|\tbcc _L1|\tlda #$01|_L1|\tnop",
       "\tlda #$05|\tcmp #$03|\tlda #$01|_L1|\tnop"},
      {"a branch always taken becomes a jump, the code behind it goes",
       "\tlda #$05|\tcmp #$05|\tbne _L1|\tbeq _L2|\tlda #1|\tsta b|_L1|\tnop|_L2|\tnop",
       "\tlda #$05|\tcmp #$05|\tjmp _L2|_L1|\tnop|_L2|\tnop"},
      {"comparing with zero sets the carry", "\tlda k|\tcmp #$00|\tbcc _L6|\tnop|_L6", "\tlda k|\tcmp #$00|\tnop|_L6"},
      {"a jump to a jump goes to the end", "_L2|\tnop|\tjmp _L1|\tnop|_L1|; comment|\tjmp _L2",
       "_L2|\tnop|\tjmp _L2|_L1|; comment|\tjmp _L2"},
      {"a jump to the next line goes", "\tlda b|\tjmp _L1|; c|_L1|\tnop", "\tlda b|; c|_L1|\tnop"},
      {"a branch over a jump becomes the inverted branch", "\tbeq _L5|\tjmp _I1|_L5|\tinc b|_I1|\tnop",
       "\tbne _I1|_L5|\tinc b|_I1|\tnop"},
      {"the anonymous form too", "\tcmp b|\tbne +|\tjmp _L9|+|\tinc b|_L9|\tnop", "\tcmp b|\tbeq _L9|+|\tinc b|_L9|\tnop"},
      {"backwards", "_L1|\tinc b|\tlda b|\tcmp #9|\tbcc _L2|\tjmp _L1|_L2|\tnop",
       "_L1|\tinc b|\tlda b|\tcmp #9|\tbcs _L1|_L2|\tnop"},
      {"127 bytes forward reach", "\tbeq _L5|\tjmp _I1|_L5|" + Filler(42) + "\tnop|_I1|\tnop",
       "\tbne _I1|_L5|" + Filler(42) + "\tnop|_I1|\tnop"},
      {"128 bytes forward do not", "\tbeq _L5|\tjmp _I1|_L5|" + Filler(42) + "\tnop|\tnop|_I1|\tnop",
       "\tbeq _L5|\tjmp _I1|_L5|" + Filler(42) + "\tnop|\tnop|_I1|\tnop"},
      {"128 bytes backward reach", "_L1|" + Filler(42) + "\tbcc _L2|\tjmp _L1|_L2|\tnop",
       "_L1|" + Filler(42) + "\tbcs _L1|_L2|\tnop"},
      {"129 bytes backward do not", "_L1|\tnop|" + Filler(42) + "\tbcc _L2|\tjmp _L1|_L2|\tnop",
       "_L1|\tnop|" + Filler(42) + "\tbcc _L2|\tjmp _L1|_L2|\tnop"},
      {"code a program-counter operand spans or lands on stays",
       "\tldy #0|\tiny|\tbne *+5|\tjmp _L1|\tlda #0|\tlda #0|\tcmp #1|_L1",
       "\tldy #0|\tiny|\tbne *+5|\tjmp _L1|\tlda #0|\tlda #0|\tcmp #1|_L1"},
      {"a branch to a jmp goes on to its target where that is in reach",
       "\tbcc _L7|\tinc b|_L7|\tjmp _L9|_L8|\tinc b|_L9|\tnop",
       "\tbcc _L9|\tinc b|_L7|\tjmp _L9|_L8|\tinc b|_L9|\tnop"},
      {"and stays where it is not", "\tbcc _L7|\tinc b|_L7|\tjmp _L9|_L8|" + Filler(43) + "_L9|\tnop",
       "\tbcc _L7|\tinc b|_L7|\tjmp _L9|_L8|" + Filler(43) + "_L9|\tnop"},
      {"an operand byte stored again before its instruction runs: the first store goes",
       "\tlda b|\tsta _L1+1|\tlda f|\tsta _L1+1|_L1|\tlda $ff|\tsta x", "\tlda b|\tlda f|\tsta _L1+1|_L1|\tlda $ff|\tsta x"},
      {"not where the instruction may run between", "\tlda b|\tsta _L1+1|_L1|\tlda $ff|\tsta x|\tlda f|\tsta _L1+1|\tjmp _L1",
       "\tlda b|\tsta _L1+1|_L1|\tlda $ff|\tsta x|\tlda f|\tsta _L1+1|\tjmp _L1"},
      {"nor where an indexed load may read it", "\tlda b|\tsta _L1+1|\tlda _L1,x|\tsta f|\tsta _L1+1|_L1|\tlda $ff",
       "\tlda b|\tsta _L1+1|\tlda _L1,x|\tsta f|\tsta _L1+1|_L1|\tlda $ff"},
      {"a value stored and loaded again later is kept in X",
       "\tlda i|\tsta w|\tlda i+1|\tadc #$40|\tsta w+1|\tsta _L1+2|\tlda w|\tsta _L1+1|\tlda #1|_L1|\tsta $ffff|\trts",
       "\tldx i|\tstx w|\tlda i+1|\tadc #$40|\tsta w+1|\tsta _L1+2|\tstx _L1+1|\tlda #1|_L1|\tsta $ffff|\trts"},
      {"a constant too, the later load becoming a transfer", "\tlda #$07|\tsta b|\tlda f|\tsta x|\tlda #$07|\tadc f|\trts",
       "\tldx #$07|\tstx b|\tlda f|\tsta x|\ttxa|\tadc f|\trts"},
      {"X set on every path through an anonymous label's branch",
       "\tlda b|\tsta f|\tlda #1|\tsta x|\tlda f|\tsta a|\tbne +|\tldx #0|+|\tldx #1|\trts",
       "\tldx b|\tstx f|\tlda #1|\tsta x|\ttxa|\tsta a|\tbne +|\tldx #0|+|\tldx #1|\trts"},
      {"but read on one of them", "\tlda b|\tsta f|\tlda #1|\tsta x|\tlda f|\tsta a|\tbne +|\tldx #0|+|\tstx f|\trts",
       "\tlda b|\tsta f|\tlda #1|\tsta x|\tlda f|\tsta a|\tbne +|\tldx #0|+|\tstx f|\trts"},
      {"not where a subroutine may read X", "\tlda b|\tsta f|\tlda #1|\tsta x|\tlda f|\tsta a|\tjsr sub",
       "\tlda b|\tsta f|\tlda #1|\tsta x|\tlda f|\tsta a|\tjsr sub"},
      {"not where X is read before it is set", "\tlda b|\tsta f|\tlda #1|\tsta x|\tlda f|\tsta $c000,x",
       "\tlda b|\tsta f|\tlda #1|\tsta x|\tlda f|\tsta $c000,x"},
      {"nor where the accumulator is read after the stores", "\tlda b|\tsta f|\tadc #1|\tsta x|\tlda f|\tsta a",
       "\tlda b|\tsta f|\tadc #1|\tsta x|\tlda f|\tsta a"},
      {"nor where the cell changed before the later load", "\tlda b|\tsta f|\tinc f|\tlda #1|\tsta x|\tlda f|\tsta a",
       "\tlda b|\tsta f|\tinc f|\tlda #1|\tsta x|\tlda f|\tsta a"},
      {"nor across a label", "\tlda b|\tsta f|_L1|\tlda #1|\tsta x|\tlda f|\tsta a|\tjmp _L1",
       "\tlda b|\tsta f|_L1|\tlda #1|\tsta x|\tlda f|\tsta a|\tjmp _L1"},
      {"adding one to a variable in place increments it", "\tclc|\tlda b|\tadc #$01|\tsta b|\tlda #0|\tclc|\tadc f|\tsta x",
       "\tinc b|\tlda #0|\tclc|\tadc f|\tsta x"},
      {"subtracting one decrements it", "\tsec|\tlda b|\tsbc #$01|\tsta b|\tbeq _L1|\tlda #0|_L1|\tlda #1|\tclc|\tadc f",
       "\tdec b|\tbeq _L1|\tlda #0|_L1|\tlda #1|\tclc|\tadc f"},
      {"not where the carry is read after (a word)", "\tclc|\tlda w|\tadc #$01|\tsta w|\tlda w+1|\tadc #$00|\tsta w+1",
       "\tclc|\tlda w|\tadc #$01|\tsta w|\tlda w+1|\tadc #$00|\tsta w+1"},
      {"nor the accumulator", "\tclc|\tlda b|\tadc #$01|\tsta b|\tsta f|\tlda #0|\tclc|\tadc f",
       "\tclc|\tlda b|\tadc #$01|\tsta b|\tsta f|\tlda #0|\tclc|\tadc f"},
      {"nor into another variable", "\tclc|\tlda b|\tadc #$01|\tsta f|\tlda #0|\tclc|\tadc f",
       "\tclc|\tlda b|\tadc #$01|\tsta f|\tlda #0|\tclc|\tadc f"},
      {"a line of unknown size keeps the long form", "\tbeq _L5|\tjmp _I1|_L5|\t!8 1|_I1|\tnop",
       "\tbeq _L5|\tjmp _I1|_L5|\t!8 1|_I1|\tnop"},
  };
  // A mismatch does not stop the loop, so one run reports every failing case; the name tells them
  // apart.
  for (const Case& c : cases) EXPECT_EQ(Optimize(c.in), c.want) << c.name;
}

// The same inputs run three ways: with the assembler checking the reach, with the branch's source
// line listed in counted, and with the branch having no source line. The last two must give the
// same text as a run without any reach check.
TEST(Optimizer, BranchReachLeftToTheAssembler) {
  // Where the assembler checks every branch, the short form is taken beyond
  // what counting proves and the line is marked; a proven one is not marked.
  struct ReachCase {
    const char* name;
    std::string in, want;
    // May be shorter than the output; lines beyond its end are expected to be unmarked. Each case
    // has its branch on the first line, so one entry is enough.
    std::vector<bool> guessed;  // per output line
  };
  // After the jmp is gone, 126 filler bytes and two nops lie between the branch and _I1. That is
  // 128 bytes, one more than counting can accept.
  const std::string far = "\tbeq _L5|\tjmp _I1|_L5|" + Filler(42) + "\tnop|\tnop|_I1|\tnop";
  const std::string farShort = "\tbne _I1|_L5|" + Filler(42) + "\tnop|\tnop|_I1|\tnop";
  // Here the branch leads to a jmp, and going straight to _L9 means passing inc b, the jmp and 129
  // filler bytes. The jmp itself stays, because inc b still falls into it.
  const std::string viaJmp = "\tbcc _L7|\tinc b|_L7|\tjmp _L9|_L8|" + Filler(43) + "_L9|\tnop";
  // The !8 line is a data directive whose size is not counted, so even this short distance cannot
  // be proven.
  const std::string unknownSize = "\tbeq _L5|\tjmp _I1|_L5|\t!8 1|_I1|\tnop";
  const ReachCase cases[] = {
      {"out of counted reach", far, farShort, {true}},
      {"a branch to a jmp goes on to its target", viaJmp,
       "\tbcc _L9|\tinc b|_L7|\tjmp _L9|_L8|" + Filler(43) + "_L9|\tnop", {true}},
      {"a line of unknown size between", unknownSize, "\tbne _I1|_L5|\t!8 1|_I1|\tnop", {true}},
      {"proven", "\tbeq _L5|\tjmp _I1|_L5|\tinc b|_I1|\tnop", "\tbne _I1|_L5|\tinc b|_I1|\tnop", {false}},
  };
  for (const ReachCase& c : cases) {
    Facts f = TestFacts();
    f.reachChecked = true;
    auto ls = Lines(c.in);
    Optimize(ls, f);
    EXPECT_EQ(Join(ls), c.want) << c.name;
    for (size_t i = 0; i < ls.size(); ++i) {
      // The bounds check comes first because guessed is usually shorter than the output. A marked
      // line that should be unmarked fails as well, which is what the proven case is for.
      EXPECT_EQ(ls[i].guessed, i < c.guessed.size() && c.guessed[i]) << c.name << ", line " << i;
    }
    // The source line found out of reach gets only proven branches, and
    // so does a line of no source line.
    f.counted = {0};
    // The lines are built again because the first run changed them in place. Only origin 0, the
    // branch, is in counted, and reachChecked is still on, so the long form can come only from
    // that entry.
    ls = Lines(c.in);
    Optimize(ls, f);
    // The string form uses default facts, with no reach check. For the proven case this is still
    // the short branch; for the others it is the unchanged input.
    const std::string counted = Optimize(c.in);
    EXPECT_EQ(Join(ls), counted) << c.name;
    // Emptied so that the next result depends on the origin alone: -1 is in no set, yet such a
    // branch must be proven too, since no source line could be named to have it made again.
    f.counted.clear();
    ls = Lines(c.in);
    ls[0].origin = -1;
    Optimize(ls, f);
    EXPECT_EQ(Join(ls), counted) << c.name;
  }
}

// A fixed line has two effects, and each half of the test shows one: what is known ends there, and
// a rewrite that would need to change the line is given up, even though the other lines involved
// are not fixed.
TEST(Optimizer, FixedLinesStayAndStopWhatIsKnown) {
  // The fixed load stays, and after it nothing is known.
  auto ls = Lines("\tlda b|\tsta f|\tlda f|\tlda f|\tcmp #1");
  // Index 2 is the first "lda f". Unmarked, it would go, since the accumulator already holds f.
  // The second one repeats it exactly and still has to stay, because nothing is carried past the
  // fixed line.
  ls[2].fixed = true;
  Optimize(ls, TestFacts());
  EXPECT_EQ(Join(ls), "\tlda b|\tsta f|\tlda f|\tlda f|\tcmp #1");
  // A fixed branch over a jmp stays long.
  ls = Lines("\tbeq _L5|\tjmp _I1|_L5|\tinc b|_I1|\tnop");
  // Only the branch is fixed. The jmp may be changed, but deleting it without inverting the branch
  // would send both outcomes to _L5.
  ls[0].fixed = true;
  Optimize(ls, TestFacts());
  EXPECT_EQ(Join(ls), "\tbeq _L5|\tjmp _I1|_L5|\tinc b|_I1|\tnop");
}

// Storing the high byte of w leaves it in the accumulator, so patching _L1+2 first makes the
// second load of w+1 needless. The swap leaves the low byte in the accumulator instead of the high
// one, along with its flags, so neither may be read before being set again.
TEST(Optimizer, PatchesFromTheAccumulatorFirst) {
  // "addr = ... / POKE addr": the accumulator holds the high byte when the
  // statement patches the low one.
  const std::string poke = "\tlda i+1|\tsta w+1|\tlda w|\tsta _L1+1|\tlda w+1|\tsta _L1+2|";
  // Applies the origins a test wants before optimizing. The text must have at least six lines, as
  // poke does.
  auto run = [](const std::string& text, bool oneStatement) {
    auto ls = Lines(text);
    if (oneStatement) {
      for (size_t i = 2; i < 6; ++i) ls[i].origin = 2;
    }
    Optimize(ls, TestFacts());
    return Join(ls);
  };
  // Five of the six lines remain: the high byte is stored first, and "lda w+1" is gone.
  EXPECT_EQ(run(poke + "\tlda #1|_L1|\tsta $ffff", true),
            "\tlda i+1|\tsta w+1|\tsta _L1+2|\tlda w|\tsta _L1+1|\tlda #1|_L1|\tsta $ffff");
  // Something reads the accumulator or the flags after, the lines span two
  // statements, or the same byte is patched twice: all stays (the X
  // register read at _L2 keeps the load of i+1 out of X).
  for (const auto& [tail, oneStatement] : std::vector<std::pair<std::string, bool>>{
           {"\tcmp #1|_L1|\tsta $ffff", true},
           {"\tbeq _L2|\tlda #1|_L1|\tsta $ffff|_L2|\tstx f|\trts", true},
           {"\tlda #1|_L1|\tsta $ffff", false}}) {
    // The tails differ in what forbids the swap: cmp reads the accumulator, beq reads the flags,
    // and the last, though harmless in itself, comes with separate origins.
    EXPECT_EQ(run(poke + tail, oneStatement), poke + tail);
  }
  // The same byte patched twice is not reordered; the first store, stored
  // over before the instruction runs, goes.
  const std::string twice = "\tlda i+1|\tsta w+1|\tlda w|\tsta _L1+1|\tlda w+1|\tsta _L1+1|\tlda #1|_L1|\tsta $ffff";
  // Swapping would leave the low byte of w in _L1+1, where the original order leaves the high
  // byte. Only the overwritten store is expected to go; the "lda w" before it stays.
  EXPECT_EQ(run(twice, true), "\tlda i+1|\tsta w+1|\tlda w|\tlda w+1|\tsta _L1+1|\tlda #1|_L1|\tsta $ffff");
}

// 8192 is $2000, so k is below it exactly when its high byte is below $20. If the high bytes are
// equal, "cmp #$00" sets the carry whatever the low byte is, and the code falls through to the
// exit.
TEST(Optimizer, HighByteDecidesAWordBelowAWholePage) {
  // "WHILE k < 8192": the low byte compared with 0 decides nothing.
  const std::string loop =
      "_L1|\tlda #$20|\tcmp k+1|\tbcc _L7|\tbne _L6|\tlda k|\tcmp #$00|_L7|\tjmp _L9|_L6|";
  // The operands change sides, so the carry now means "k+1 is at least $20". For k = 8191 the high
  // byte is $1F, the carry is clear and the body at _L6 runs; for k = 8192 it is $20 and bcs
  // leaves for _L9.
  EXPECT_EQ(Optimize(loop + "\tlda k|\tsta f|\tjmp _L1|_L9|\tlda #1|\tcmp f|\trts"),
            "_L1|\tlda k+1|\tcmp #$20|\tbcs _L9|_L6|\tlda k|\tsta f|\tjmp _L1|_L9|\tlda #1|\tcmp f|\trts");
  // Out of a branch's reach, the test branches over the jmp.
  EXPECT_EQ(Optimize(loop + Filler(43) + "\tjmp _L1|_L9|\tlda #1|\tcmp f|\trts"),
            "_L1|\tlda k+1|\tcmp #$20|\tbcc _L6|\tjmp _L9|_L6|" + Filler(43) +
                "\tjmp _L1|_L9|\tlda #1|\tcmp f|\trts");
  // What the old test leaves in the accumulator or the flags is read after:
  // only the branch to the jmp goes straight on.
  std::string kept = loop;
  // Both strings have seven characters, so the rest of the sequence keeps its place. If the text
  // were not found, replace would throw instead of passing quietly.
  kept.replace(kept.find("bcc _L7"), 7, "bcc _L9");
  // Each tail reads something the shorter test would leave different. The first stores the
  // accumulator in the body, where the old test leaves $20 and the new one k+1; the second stores
  // it after the exit. The third adds with the carry, which is set on entering the body by the old
  // test and clear by the new one, and "lda k" does not change it. The fourth branches on the zero
  // flag at the exit.
  for (const char* tail : {"\tsta f|\tjmp _L1|_L9|\tlda #1|\tcmp f|\trts",
                           "\tlda k|\tsta f|\tjmp _L1|_L9|\tsta f|\tlda #1|\tcmp f|\trts",
                           "\tlda k|\tadc #1|\tjmp _L1|_L9|\tlda #1|\tcmp f|\trts",
                           "\tlda k|\tsta f|\tjmp _L1|_L9|\tbeq _L1|\tlda #1|\tcmp f|\trts"}) {
    EXPECT_EQ(Optimize(loop + tail), kept + tail) << tail;
  }
  // A low byte that can decide stays.
  const std::string decides =
      "_L1|\tlda #$20|\tcmp k+1|\tbcc _L7|\tbne _L6|\tlda k|\tcmp #$05|\tbcc _L6|_L7|\tjmp _L9|_L6|\tlda k|\tsta f|"
      "\tjmp _L1|_L9|\tlda #1|\tcmp f|\trts";
  // The limit here is $2005: with a high byte of $20, low bytes 0 to 4 still enter the body and 5
  // leaves, so both comparisons are needed. The only gain left is sending the first branch past
  // the jmp.
  std::string decided = decides;
  decided.replace(decided.find("bcc _L7"), 7, "bcc _L9");
  EXPECT_EQ(Optimize(decides), decided);
}

// Combines a deleted addition with a branch that takes over a jmp, so that both ways of losing a
// line are checked against the origins.
TEST(Optimizer, LinesKeepTheirOrigins) {
  auto ls = Lines("\tclc|\tlda i|\tadc #$00|\tsta w|\tlda b|\tbeq _L5|\tjmp _I1|_L5|\tinc b|_I1|\tlda #1");
  Optimize(ls, TestFacts());
  // Stops the test if the text differs, since the origins below would then be compared with the
  // wrong lines.
  ASSERT_EQ(Join(ls), "\tclc|\tlda i|\tsta w|\tlda b|\tbne _I1|_L5|\tinc b|_I1|\tlda #1");
  std::vector<int32_t> origins;
  for (const auto& l : ls) origins.push_back(l.origin);
  EXPECT_EQ(origins, (std::vector<int32_t>{0, 1, 3, 4, 5, 7, 8, 9, 10}));
}

// Each case depends on something outside the straight run of code being optimized: another text,
// or instructions behind an rts that the run never reaches by itself.
TEST(Optimizer, WhatOtherCodeCanSeeIsKept) {
  // A label named only by other text (a deferred ASM block) is a barrier.
  Facts f = TestFacts();
  // Without this text nothing would name _L1 and the second load would go. A jump from elsewhere
  // can arrive with any value in the accumulator, so the load has to stay.
  f.otherText = {"\tjmp _L1"};
  EXPECT_EQ(Optimize("\tlda b|\tsta f|_L1|\tlda f|\tcmp #1", f), "\tlda b|\tsta f|_L1|\tlda f|\tcmp #1");
  // Decimal mode anywhere: adding zero can change the accumulator.
  EXPECT_EQ(Optimize("\tclc|\tlda i|\tadc #$00|\tsta w|\tlda #1|\trts|sub|\tsed"),
            "\tclc|\tlda i|\tadc #$00|\tsta w|\tlda #1|\trts|sub|\tsed");
  // Something reads the overflow flag: adding zero clears it, so it stays
  // unless the flag is set again before anything can read it.
  EXPECT_EQ(Optimize("\tclc|\tlda i|\tadc #$00|\tsta w|\tlda #1|\trts|sub|\tbvs sub"),
            "\tclc|\tlda i|\tadc #$00|\tsta w|\tlda #1|\trts|sub|\tbvs sub");
  // "adc #1" sets the overflow flag anew before the rts, so what the removed addition did to it
  // cannot be seen. In the input before this one, no such instruction follows and the addition
  // stays.
  EXPECT_EQ(Optimize("\tclc|\tlda i|\tadc #$00|\tsta w|\tlda i+1|\tadc #1|\trts|sub|\tbvs sub"),
            "\tclc|\tlda i|\tsta w|\tlda i+1|\tadc #1|\trts|sub|\tbvs sub");
}

}  // namespace
}  // namespace tvx::opt
