/*
 * Checks the comparison generator by running it on small operand pairs and comparing the emitted
 * lines with expected text. Operand turns a short text into an operand, Gen runs the generator on
 * fresh label stacks, and Render shortens the result to the notation of the table rows. Fresh
 * stacks matter, because Render knows just the first skip label and the first two temporary labels
 * by name. The remaining tests look at raw lines, operator texts and failures, after which both
 * stacks are checked too.
 */
#include "commands/comparison.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "util/strings.h"

namespace tvx {
namespace {

// b and c are byte variables, w and v word variables, anything else a literal.
OperandInfo Operand(const std::string& s) {
  if (s == "b" || s == "c") return OperandInfo{s, kVarByte, 0, true};
  if (s == "w" || s == "v") return OperandInfo{s, kVarWord, 0, true};
  // Literals carry the byte kind whatever their value, so the word shape expected for 256 or 300
  // has to come from the value. The cast keeps 16 bits, which covers the largest literal in the
  // table, 65535. Empty text would make std::stoi throw, so Gen handles it first.
  return OperandInfo{"", kVarByte, static_cast<uint16_t>(std::stoi(s)), false};
}

// Lines in the notation "lda b / cmp c / bne S": tabs dropped, the skip
// label written S and the temporary labels T1, T2 (a fresh general stack).
std::string Render(const std::vector<std::string>& lines) {
  // Keys are matched against whole words, so operands such as w+1 pass unchanged. A third
  // temporary label would keep its raw name _L3 and fail the row.
  static const std::map<std::string, std::string> kNames = {{"_I1", "S"}, {"_L1", "T1"}, {"_L2", "T2"}};
  std::vector<std::string> out;
  for (const auto& l : lines) {
    std::vector<std::string> words = Fields(l);
    for (auto& w : words) {
      auto it = kNames.find(w);
      if (it != kNames.end()) w = it->second;
    }
    out.push_back(Join(words, " "));
  }
  return Join(out, " / ");
}

struct Generated {
  Result<std::vector<std::string>> lines;
  int drawn;  // temporary labels drawn from the general stack
};

// An empty b selects the one-operand form by passing a null second operand; "0" is different,
// since it passes a real literal.
Generated Gen(int op, const std::string& a, const std::string& b, bool longJump) {
  LabelStack flow("_I"), general("_L");
  flow.Push();
  OperandInfo p1 = Operand(a), p2 = b.empty() ? OperandInfo{} : Operand(b);
  auto r = GenerateComparison(op, p1, b.empty() ? nullptr : &p2, longJump, flow, general);
  EXPECT_EQ(flow.Size(), 1u) << "the skip label stays on its stack";
  EXPECT_TRUE(general.IsEmpty()) << "temporary labels are popped at once";
  // Popping does not lower the counter, so it still tells how many labels were drawn after the
  // stack is empty again.
  return {std::move(r), general.Counter()};
}

struct TemplateCase {
  int op;
  const char* a;
  const char* b;
  bool longJump;
  const char* want;
  int drawn;
};

// Equality of two words starts with the low byte, while ordering starts with the high byte, which
// decides unless the two are equal. On the 6502, cmp sets carry when A is at least the operand, so
// b > c is tested backwards: with b = 7 and c = 7, "lda c / cmp b" sets carry and bcs skips; with
// b = 8 carry is clear and the code falls through. A row may count a label that its text does not
// show: OpGreater on b and w in the short form draws one and places none.
const TemplateCase kTemplates[] = {
    // opEqual
    {OpEqual, "b", "c", false, "lda b / cmp c / bne S", 0},
    {OpEqual, "b", "c", true, "lda b / cmp c / beq T1 / jmp S / T1", 1},
    {OpEqual, "w", "v", false, "lda w / cmp v / bne S / lda w+1 / cmp v+1 / bne S", 0},
    {OpEqual, "w", "v", true, "lda w / cmp v / bne T2 / lda w+1 / cmp v+1 / beq T1 / T2 / jmp S / T1", 2},
    {OpEqual, "w", "b", false, "lda w+1 / bne S / lda w / cmp b / bne S", 0},
    {OpEqual, "b", "w", false, "lda w+1 / bne S / lda w / cmp b / bne S", 0},
    {OpEqual, "b", "w", true, "lda w+1 / bne T2 / lda w / cmp b / beq T1 / T2 / jmp S / T1", 2},
    // opNotEqual
    {OpNotEqual, "b", "c", false, "lda b / cmp c / beq S", 0},
    {OpNotEqual, "b", "c", true, "lda b / cmp c / bne T1 / jmp S / T1", 1},
    {OpNotEqual, "w", "v", false, "lda w / cmp v / bne T1 / lda w+1 / cmp v+1 / bne T1 / jmp S / T1", 1},
    {OpNotEqual, "w", "v", true, "lda w / cmp v / bne T1 / lda w+1 / cmp v+1 / bne T1 / jmp S / T1", 1},
    {OpNotEqual, "w", "b", false, "lda w+1 / bne T1 / lda w / cmp b / beq S / T1", 1},
    {OpNotEqual, "b", "w", true, "lda w+1 / bne T1 / lda w / cmp b / bne T1 / jmp S / T1", 1},
    // opGreater
    {OpGreater, "b", "c", false, "lda c / cmp b / bcs S", 0},
    {OpGreater, "b", "c", true, "lda c / cmp b / bcc T1 / T2 / jmp S / T1", 2},
    {OpGreater, "w", "v", false, "lda w+1 / cmp v+1 / bcc S / bne T1 / lda v / cmp w / bcs S / T1", 1},
    {OpGreater, "w", "v", true,
     "lda w+1 / cmp v+1 / bcc T2 / bne T1 / lda v / cmp w / bcc T1 / T2 / jmp S / T1", 2},
    {OpGreater, "w", "b", false, "lda w+1 / bne T1 / lda w / cmp b / beq S / bcc S / T1", 1},
    {OpGreater, "w", "b", true, "lda w+1 / bne T1 / lda w / cmp b / beq T2 / bcs T1 / T2 / jmp S / T1", 2},
    {OpGreater, "b", "w", false, "lda w+1 / bne S / lda b / cmp w / beq S / bcc S", 1},
    {OpGreater, "b", "w", true, "lda w+1 / bne T2 / lda b / cmp w / beq T2 / bcs T1 / T2 / jmp S / T1", 2},
    // opGreaterEqual
    {OpGreaterEqual, "b", "c", false, "lda b / cmp c / bcc S", 0},
    {OpGreaterEqual, "b", "c", true, "lda b / cmp c / bcs T1 / jmp S / T1", 1},
    {OpGreaterEqual, "w", "v", false, "lda w+1 / cmp v+1 / bcc S / bne T1 / lda w / cmp v / bcc S / T1", 1},
    {OpGreaterEqual, "w", "v", true,
     "lda w+1 / cmp v+1 / bcc T2 / bne T1 / lda w / cmp v / bcs T1 / T2 / jmp S / T1", 2},
    {OpGreaterEqual, "w", "b", false, "lda w+1 / bne T1 / lda w / cmp b / bcc S / T1", 1},
    {OpGreaterEqual, "w", "b", true, "lda w+1 / bne T1 / lda w / cmp b / bcs T1 / jmp S / T1", 1},
    {OpGreaterEqual, "b", "w", false, "lda w+1 / bne S / lda b / cmp w / bcc S", 1},
    {OpGreaterEqual, "b", "w", true, "lda w+1 / bne T2 / lda b / cmp w / bcs T1 / T2 / jmp S / T1", 2},
    // opLess and opLessEqual are the swapped opGreater and opGreaterEqual.
    {OpLess, "b", "c", false, "lda b / cmp c / bcs S", 0},
    {OpLess, "b", "w", false, "lda w+1 / bne T1 / lda w / cmp b / beq S / bcc S / T1", 1},
    {OpLess, "w", "b", true, "lda w+1 / bne T2 / lda b / cmp w / beq T2 / bcs T1 / T2 / jmp S / T1", 2},
    {OpLessEqual, "w", "v", true,
     "lda v+1 / cmp w+1 / bcc T2 / bne T1 / lda v / cmp w / bcs T1 / T2 / jmp S / T1", 2},
    {OpLessEqual, "b", "w", false, "lda w+1 / bne T1 / lda w / cmp b / bcc S / T1", 1},
    {OpLessEqual, "w", "b", false, "lda w+1 / bne S / lda b / cmp w / bcc S", 1},
    // Literals: the kind follows the value, a test against 0 needs no cmp.
    {OpNotEqual, "b", "", false, "lda b / beq S", 0},
    {OpGreater, "w", "", false, "lda w+1 / bne T1 / lda w / beq S / T1", 1},  // lone operand: != 0
    {OpEqual, "b", "0", false, "lda b / bne S", 0},
    {OpEqual, "w", "0", false, "lda w+1 / bne S / lda w / bne S", 0},
    {OpEqual, "w", "256", false, "lda w / cmp #$00 / bne S / lda w+1 / cmp #$01 / bne S", 0},
    {OpEqual, "w", "5", false, "lda w+1 / bne S / lda w / cmp #$05 / bne S", 0},
    {OpEqual, "w", "255", false, "lda w+1 / bne S / lda w / cmp #$ff / bne S", 0},
    {OpEqual, "0", "b", false, "lda #$00 / cmp b / bne S", 0},
    {OpEqual, "b", "171", false, "lda b / cmp #$ab / bne S", 0},
    {OpGreater, "b", "300", false, "lda #$01 / bne S / lda b / cmp #$2c / beq S / bcc S", 1},
    {OpGreater, "b", "0", false, "lda #$00 / cmp b / bcs S", 0},
    {OpGreaterEqual, "w", "0", false, "lda w+1 / bne T1 / lda w / cmp #$00 / bcc S / T1", 1},
    {OpGreaterEqual, "w", "4660", true,
     "lda w+1 / cmp #$12 / bcc T2 / bne T1 / lda w / cmp #$34 / bcs T1 / T2 / jmp S / T1", 2},
    // Two literals fold: nothing when the relation holds, else jmp, in both forms.
    {OpEqual, "5", "5", false, "", 0},
    {OpEqual, "5", "6", false, "jmp S", 0},
    {OpEqual, "5", "6", true, "jmp S", 0},
    {OpLessEqual, "300", "65535", true, "", 0},
    {OpGreater, "256", "255", false, "", 0},
    {OpLess, "256", "255", false, "jmp S", 0},
    {OpGreaterEqual, "7", "7", true, "", 0},
    {OpNotEqual, "7", "7", true, "jmp S", 0},
    {OpNotEqual, "0", "", false, "jmp S", 0},
};

TEST(ComparisonTest, Templates) {
  for (const auto& c : kTemplates) {
    SCOPED_TRACE(Sprintf("op %d: %s, %s, long %v", c.op, c.a, c.b, c.longJump));
    auto g = Gen(c.op, c.a, c.b, c.longJump);
    // ASSERT leaves the test at once, since the lines below dereference the result.
    ASSERT_TRUE(g.lines.ok()) << g.lines.error().message;
    EXPECT_EQ(Render(*g.lines), c.want);
    // Drawn labels are checked apart from the text, because each draw shifts the number of the
    // temporary labels that follow in a program.
    EXPECT_EQ(g.drawn, c.drawn);
    // Raw lines are inspected here because Render drops the tabs, so a missing tab would not show
    // in its output.
    for (const auto& l : *g.lines) {
      // Instructions start with a tab, labels stand alone.
      if (!l.empty() && l[0] != '\t') {
        EXPECT_EQ(l.find(' '), std::string::npos) << l;
      }
    }
  }
}

TEST(ComparisonTest, TemporaryLabelsContinueTheGeneralCounter) {
  LabelStack flow("_LOOPEND"), general("_L");
  flow.Push();
  general.Push();  // _L1 is taken by someone else and left open
  OperandInfo w = Operand("w"), v = Operand("v");
  auto r = GenerateComparison(OpGreater, w, &v, true, flow, general);
  ASSERT_TRUE(r.ok());
  // With _L1 taken, T1 becomes _L2 and T2 becomes _L3. The end label T1 has the lower number
  // although it is placed last, since it is drawn first.
  EXPECT_EQ(Join(*r, "|"),
            "\tlda w+1|\tcmp v+1|\tbcc _L3|\tbne _L2|\tlda v|\tcmp w|\tbcc _L2|_L3|\tjmp _LOOPEND1|_L2");
  EXPECT_EQ(general.Size(), 1u);
}

TEST(ComparisonTest, ParseOperator) {
  const std::pair<const char*, int> ok[] = {{"=", OpEqual},          {"==", OpEqual},       {"!=", OpNotEqual},
                                            {"<>", OpNotEqual},      {">", OpGreater},      {"<", OpLess},
                                            {">=", OpGreaterEqual}, {"<=", OpLessEqual}};
  for (const auto& [text, op] : ok) {
    auto r = ParseOperator(text);
    ASSERT_TRUE(r.ok()) << text;
    EXPECT_EQ(*r, op) << text;
  }
  // Texts are matched exactly: reversed pairs, a word form and a trailing space are rejected, and
  // the message quotes the text so that a stray space or an empty operator is visible.
  for (const char* bad : {"=>", "=<", "><", "", "EQ", "= "}) {
    auto r = ParseOperator(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().message, Sprintf("unsupported operator %q", bad));
  }
}

TEST(ComparisonTest, Errors) {
  LabelStack flow("_I"), general("_L");
  OperandInfo b = Operand("b"), five = Operand("5");
  EXPECT_EQ(GenerateComparison(OpEqual, b, &five, false, flow, general).error().message,
            "comparison: stack underflow: _I stack is empty");
  flow.Push();
  // A bad operator number gives two messages: with a variable operand it is reported by its
  // number, with two literals it stops in constant folding.
  EXPECT_EQ(GenerateComparison(9, b, &five, false, flow, general).error().message, "unsupported operator 9");
  EXPECT_EQ(GenerateComparison(-1, five, &five, false, flow, general).error().message,
            "operator not supported for constant folding");
  EXPECT_EQ(flow.Size(), 1u);
  // A zero counter shows that no failing call drew a temporary label, which would have shifted the
  // numbering of later code.
  EXPECT_EQ(general.Counter(), 0);
}

}  // namespace
}  // namespace tvx
