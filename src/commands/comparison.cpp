#include "commands/comparison.h"

#include <utility>

#include "util/format.h"

namespace tvx {

Result<ComparisonOp> ParseOperator(const std::string& text) {
  if (text == "=" || text == "==") return OpEqual;
  if (text == "!=" || text == "<>") return OpNotEqual;
  if (text == ">") return OpGreater;
  if (text == "<") return OpLess;
  if (text == ">=") return OpGreaterEqual;
  if (text == "<=") return OpLessEqual;
  return Errorf("unsupported operator %q", text);
}

VarKind OperandKind(const OperandInfo& op) {
  if (op.IsVar) return op.Kind;
  return op.Value >= 256 ? VarWord : VarByte;
}

ComparisonGenerator ComparisonGenerator::New(int op, const OperandInfo& param1, const OperandInfo* param2,
                                             bool useLongJump, LabelStack& compFlowStack, LabelStack& generalStack) {
  if (param2 == nullptr) {
    // A lone operand: the condition is "operand != 0".
    return ComparisonGenerator(OpNotEqual, param1, OperandInfo{}, useLongJump, compFlowStack, generalStack);
  }
  return ComparisonGenerator(op, param1, *param2, useLongJump, compFlowStack, generalStack);
}

Result<std::vector<std::string>> GenerateComparison(int op, const OperandInfo& param1, const OperandInfo* param2,
                                                    bool useLongJump, LabelStack& compFlowStack,
                                                    LabelStack& generalStack) {
  return ComparisonGenerator::New(op, param1, param2, useLongJump, compFlowStack, generalStack).Generate();
}

std::string ComparisonGenerator::tempLabel() {
  // Only the counter advances: the label is pushed and dropped at once.
  std::string l = general_->Push();
  (void)general_->Pop();
  return l;
}

void ComparisonGenerator::load(const OperandInfo& x, int i) {
  if (x.IsVar) {
    out_.push_back(i == 0 ? Sprintf("\tlda %s", x.VarName) : Sprintf("\tlda %s+%d", x.VarName, 1));
  } else {
    out_.push_back(Sprintf("\tlda #$%02x", i == 0 ? (x.Value & 0xff) : (x.Value >> 8)));
  }
}

void ComparisonGenerator::cmp(const OperandInfo& x, int i) {
  if (x.IsVar) {
    out_.push_back(i == 0 ? Sprintf("\tcmp %s", x.VarName) : Sprintf("\tcmp %s+%d", x.VarName, 1));
  } else {
    out_.push_back(Sprintf("\tcmp #$%02x", i == 0 ? (x.Value & 0xff) : (x.Value >> 8)));
  }
}

// lda already sets the zero flag, so a test against the literal 0 needs no cmp.
void ComparisonGenerator::loadAndTest(const OperandInfo& x, const OperandInfo& y, int i) {
  load(x, i);
  if (y.IsVar || y.Value != 0) cmp(y, i);
}

void ComparisonGenerator::branch(const char* mnemonic, const std::string& l) {
  out_.push_back(Sprintf("\t%s %s", mnemonic, l));
}

Result<std::vector<std::string>> ComparisonGenerator::Generate() {
  auto top = flow_->Peek();
  if (!top) return Wrapf(top.error(), "comparison: %w");
  skip_ = *top;
  out_.clear();
  skips_.clear();
  end_.clear();
  drawT2_ = false;
  VarKind k1 = OperandKind(p1_), k2 = OperandKind(p2_);
  if (!p1_.IsVar && !p2_.IsVar) return constantFold();
  switch (op_) {
    case OpEqual:
      genEqual(p1_, k1, p2_, k2);
      break;
    case OpNotEqual:
      genNotEqual(p1_, k1, p2_, k2);
      break;
    case OpGreater:
      genGreater(p1_, k1, p2_, k2);
      break;
    case OpLess:  // a < b is b > a
      genGreater(p2_, k2, p1_, k1);
      break;
    case OpGreaterEqual:
      genGreaterEqual(p1_, k1, p2_, k2);
      break;
    case OpLessEqual:  // a <= b is b >= a
      genGreaterEqual(p2_, k2, p1_, k1);
      break;
    default:
      return Errorf("unsupported operator %d", op_);
  }
  if (longJump_) lengthen(drawT2_);
  return std::move(out_);
}

Result<std::vector<std::string>> ComparisonGenerator::constantFold() const {
  unsigned a = p1_.Value, b = p2_.Value;
  bool holds = false;
  switch (op_) {
    case OpEqual: holds = a == b; break;
    case OpNotEqual: holds = a != b; break;
    case OpGreater: holds = a > b; break;
    case OpLess: holds = a < b; break;
    case OpGreaterEqual: holds = a >= b; break;
    case OpLessEqual: holds = a <= b; break;
    default: return MakeError("operator not supported for constant folding");
  }
  if (holds) return std::vector<std::string>{};
  return std::vector<std::string>{Sprintf("\tjmp %s", skip_)};
}

// Each template below writes the short form: its branches to the skip label
// go there directly (skipBranch). The long form is derived from it (see
// lengthen): out of range of a branch, the skip label is reached by a jmp.
// T1 is the label where the comparison ends when the condition holds; a
// template that needs it in the short form draws it (endLabel) before T2.

std::string ComparisonGenerator::endLabel() {
  if (end_.empty()) end_ = tempLabel();
  return end_;
}

void ComparisonGenerator::skipBranch(const char* mnemonic) {
  skips_.push_back({out_.size(), mnemonic});
  branch(mnemonic, skip_);
}

namespace {

const char* inverted(std::string_view mnemonic) {
  static const std::pair<const char*, const char*> pairs[] = {
      {"beq", "bne"}, {"bne", "beq"}, {"bcc", "bcs"}, {"bcs", "bcc"},
      {"bmi", "bpl"}, {"bpl", "bmi"}, {"bvc", "bvs"}, {"bvs", "bvc"},
  };
  for (const auto& [from, to] : pairs) {
    if (mnemonic == from) return to;
  }
  return nullptr;
}

}  // namespace

// The long form of the short form in out_: the last branch to the skip
// label is inverted to branch to T1 over "jmp skip", and the others branch
// to T2, a label on that jmp. T2 is drawn when there are such branches (or
// when the template asks for it).
void ComparisonGenerator::lengthen(bool drawT2) {
  if (skips_.empty()) return;  // the template reaches the skip label by jmp in both forms
  const std::string t1 = endLabel();
  if (skips_.size() > 1) drawT2 = true;
  const std::string t2 = drawT2 ? tempLabel() : std::string();
  for (size_t k = 0; k + 1 < skips_.size(); ++k) out_[skips_[k].at] = Sprintf("\t%s %s", skips_[k].mnemonic, t2);
  out_[skips_.back().at] = Sprintf("\t%s %s", inverted(skips_.back().mnemonic), t1);
  if (!out_.empty() && out_.back() == t1) out_.pop_back();
  if (drawT2) label(t2);
  branch("jmp", skip_);
  label(t1);
}

void ComparisonGenerator::genEqual(const OperandInfo& a, VarKind ka, const OperandInfo& b, VarKind kb) {
  if (ka == VarByte && kb == VarByte) {
    loadAndTest(a, b, 0);
    skipBranch("bne");
    return;
  }
  if (ka == VarWord && kb == VarWord) {
    loadAndTest(a, b, 0);
    skipBranch("bne");
    loadAndTest(a, b, 1);
    skipBranch("bne");
    return;
  }
  // Mixed: the byte operand's high byte is 0, so the word's must be too.
  const OperandInfo& w = ka == VarWord ? a : b;
  const OperandInfo& bb = ka == VarWord ? b : a;
  load(w, 1);
  skipBranch("bne");
  loadAndTest(w, bb, 0);
  skipBranch("bne");
}

void ComparisonGenerator::genNotEqual(const OperandInfo& a, VarKind ka, const OperandInfo& b, VarKind kb) {
  if (ka == VarByte && kb == VarByte) {
    loadAndTest(a, b, 0);
    skipBranch("beq");
    return;
  }
  if (ka == VarWord && kb == VarWord) {
    // Both bytes equal means skip: a jmp in both forms.
    std::string t1 = endLabel();
    loadAndTest(a, b, 0);
    branch("bne", t1);
    loadAndTest(a, b, 1);
    branch("bne", t1);
    branch("jmp", skip_);
    label(t1);
    return;
  }
  const OperandInfo& w = ka == VarWord ? a : b;
  const OperandInfo& bb = ka == VarWord ? b : a;
  std::string t1 = endLabel();
  load(w, 1);
  branch("bne", t1);
  loadAndTest(w, bb, 0);
  skipBranch("beq");
  label(t1);
}

// a > b.
void ComparisonGenerator::genGreater(const OperandInfo& a, VarKind ka, const OperandInfo& b, VarKind kb) {
  if (ka == VarByte && kb == VarByte) {
    load(b, 0);
    cmp(a, 0);
    skipBranch("bcs");
    drawT2_ = true;  // the long form has always placed T2 here
    return;
  }
  if (ka == VarWord && kb == VarWord) {
    std::string t1 = endLabel();
    load(a, 1);
    cmp(b, 1);
    skipBranch("bcc");
    branch("bne", t1);
    load(b, 0);
    cmp(a, 0);
    skipBranch("bcs");
    label(t1);
    return;
  }
  if (ka == VarWord) {  // word a, byte b: a high byte other than 0 decides
    std::string t1 = endLabel();
    load(a, 1);
    branch("bne", t1);
    load(a, 0);
    cmp(b, 0);
    skipBranch("beq");
    skipBranch("bcc");
    label(t1);
    return;
  }
  // byte a, word b: T1 is drawn in both forms but only the long form places it.
  endLabel();
  load(b, 1);
  skipBranch("bne");
  load(a, 0);
  cmp(b, 0);
  skipBranch("beq");
  skipBranch("bcc");
}

// a >= b.
void ComparisonGenerator::genGreaterEqual(const OperandInfo& a, VarKind ka, const OperandInfo& b, VarKind kb) {
  if (ka == VarByte && kb == VarByte) {
    load(a, 0);
    cmp(b, 0);
    skipBranch("bcc");
    return;
  }
  if (ka == VarWord && kb == VarWord) {
    std::string t1 = endLabel();
    load(a, 1);
    cmp(b, 1);
    skipBranch("bcc");
    branch("bne", t1);
    load(a, 0);
    cmp(b, 0);
    skipBranch("bcc");
    label(t1);
    return;
  }
  if (ka == VarWord) {  // word a, byte b
    std::string t1 = endLabel();
    load(a, 1);
    branch("bne", t1);
    load(a, 0);
    cmp(b, 0);
    skipBranch("bcc");
    label(t1);
    return;
  }
  // byte a, word b: T1 is drawn in both forms but only the long form places it.
  endLabel();
  load(b, 1);
  skipBranch("bne");
  load(a, 0);
  cmp(b, 0);
  skipBranch("bcc");
}

}  // namespace tvx
