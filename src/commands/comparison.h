// The comparison code generator shared by IF, WHILE, FOR and CASE: code
// that falls through when a condition holds and jumps to the skip label (the
// top of a label stack) when it does not. All comparisons are unsigned, on
// bytes or words; the long-jump mode routes every branch to the skip label
// through an absolute jmp.
#pragma once

#include <string>
#include <vector>

#include "compiler/labelstack.h"
#include "compiler/operand.h"
#include "util/result.h"

namespace tvx {

enum ComparisonOp : int {
  OpEqual = 0,         // "=", "=="
  OpNotEqual = 1,      // "!=", "<>"
  OpGreater = 2,       // ">"
  OpLess = 3,          // "<"
  OpGreaterEqual = 4,  // ">="
  OpLessEqual = 5,     // "<="
};

// Maps an operator text to its operator; any other text is an error.
Result<ComparisonOp> ParseOperator(const std::string& text);

// The kind that decides the code shape: a variable's own kind, or for a
// literal (or named constant) word when its value is 256 or more.
VarKind OperandKind(const OperandInfo& op);

class ComparisonGenerator {
 public:
  // param2 may be null: the condition is then "param1 is not zero",
  // whatever operator was passed. The stacks must outlive the generator.
  static ComparisonGenerator New(int op, const OperandInfo& param1, const OperandInfo* param2, bool useLongJump,
                                 LabelStack& compFlowStack, LabelStack& generalStack);

  // The lines of the comparison; the skip label is the top of compFlowStack.
  Result<std::vector<std::string>> Generate();

 private:
  ComparisonGenerator(int op, OperandInfo p1, OperandInfo p2, bool useLongJump, LabelStack& flow,
                      LabelStack& general)
      : op_(op), p1_(std::move(p1)), p2_(std::move(p2)), longJump_(useLongJump), flow_(&flow), general_(&general) {}

  std::string TempLabel();
  Result<std::vector<std::string>> ConstantFold() const;
  void GenEqual(const OperandInfo& a, VarKind ka, const OperandInfo& b, VarKind kb);
  void GenNotEqual(const OperandInfo& a, VarKind ka, const OperandInfo& b, VarKind kb);
  void GenGreater(const OperandInfo& a, VarKind ka, const OperandInfo& b, VarKind kb);
  void GenGreaterEqual(const OperandInfo& a, VarKind ka, const OperandInfo& b, VarKind kb);

  // Line builders: load, compare, load-and-test, branch, label.
  void Load(const OperandInfo& x, int i);
  void Cmp(const OperandInfo& x, int i);
  void LoadAndTest(const OperandInfo& x, const OperandInfo& y, int i);
  void Branch(const char* mnemonic, const std::string& label);
  void Label(const std::string& l) { out_.push_back(l); }
  // A branch to the skip label, which the long form reroutes.
  void SkipBranch(const char* mnemonic);
  // T1, drawn on first use.
  std::string EndLabel();
  // Turns the short form in out_ into the long form.
  void Lengthen(bool drawT2);

  int op_;
  OperandInfo p1_, p2_;
  bool longJump_;
  LabelStack* flow_;
  LabelStack* general_;
  std::string skip_;
  std::vector<std::string> out_;
  struct SkipSite {
    size_t at;             // its line in out_
    const char* mnemonic;
  };
  std::vector<SkipSite> skips_;
  std::string end_;      // T1 once drawn
  bool drawT2_ = false;  // the long form draws T2 even for a single branch to the skip label

};

// Makes a generator and runs it once.
Result<std::vector<std::string>> GenerateComparison(int op, const OperandInfo& param1, const OperandInfo* param2,
                                                    bool useLongJump, LabelStack& compFlowStack,
                                                    LabelStack& generalStack);

}  // namespace tvx
