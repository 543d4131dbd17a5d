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
  if (op.isVar) return op.kind;
  return op.value >= 256 ? kVarWord : kVarByte;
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

std::string ComparisonGenerator::TempLabel() {
  // Only the counter advances: the label is pushed and dropped at once.
  std::string l = general_->Push();
  (void)general_->Pop();
  return l;
}

void ComparisonGenerator::Load(const OperandInfo& x, int i) {
  if (x.isVar) {
    out_.push_back(i == 0 ? Sprintf("\tlda %s", x.varName) : Sprintf("\tlda %s+%d", x.varName, 1));
  } else {
    out_.push_back(Sprintf("\tlda #$%02x", i == 0 ? (x.value & 0xff) : (x.value >> 8)));
  }
}

void ComparisonGenerator::Cmp(const OperandInfo& x, int i) {
  if (x.isVar) {
    out_.push_back(i == 0 ? Sprintf("\tcmp %s", x.varName) : Sprintf("\tcmp %s+%d", x.varName, 1));
  } else {
    out_.push_back(Sprintf("\tcmp #$%02x", i == 0 ? (x.value & 0xff) : (x.value >> 8)));
  }
}

// lda already sets the zero flag, so a test against the literal 0 needs no cmp.
void ComparisonGenerator::LoadAndTest(const OperandInfo& x, const OperandInfo& y, int i) {
  Load(x, i);
  if (y.isVar || y.value != 0) Cmp(y, i);
}

void ComparisonGenerator::Branch(const char* mnemonic, const std::string& l) {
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
  if (!p1_.isVar && !p2_.isVar) return ConstantFold();
  switch (op_) {
    case OpEqual:
      GenEqual(p1_, k1, p2_, k2);
      break;
    case OpNotEqual:
      GenNotEqual(p1_, k1, p2_, k2);
      break;
    case OpGreater:
      GenGreater(p1_, k1, p2_, k2);
      break;
    case OpLess:  // a < b is b > a
      GenGreater(p2_, k2, p1_, k1);
      break;
    case OpGreaterEqual:
      GenGreaterEqual(p1_, k1, p2_, k2);
      break;
    case OpLessEqual:  // a <= b is b >= a
      GenGreaterEqual(p2_, k2, p1_, k1);
      break;
    default:
      return Errorf("unsupported operator %d", op_);
  }
  if (longJump_) Lengthen(drawT2_);
  return std::move(out_);
}

Result<std::vector<std::string>> ComparisonGenerator::ConstantFold() const {
  unsigned a = p1_.value, b = p2_.value;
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
// go there directly (SkipBranch). The long form is derived from it (see
// lengthen): out of range of a branch, the skip label is reached by a jmp.
// T1 is the label where the comparison ends when the condition holds; a
// template that needs it in the short form draws it (EndLabel) before T2.

std::string ComparisonGenerator::EndLabel() {
  if (end_.empty()) end_ = TempLabel();
  return end_;
}

void ComparisonGenerator::SkipBranch(const char* mnemonic) {
  skips_.push_back({out_.size(), mnemonic});
  Branch(mnemonic, skip_);
}

namespace {

const char* Inverted(std::string_view mnemonic) {
  static const std::pair<const char*, const char*> kPairs[] = {
      {"beq", "bne"}, {"bne", "beq"}, {"bcc", "bcs"}, {"bcs", "bcc"},
      {"bmi", "bpl"}, {"bpl", "bmi"}, {"bvc", "bvs"}, {"bvs", "bvc"},
  };
  for (const auto& [from, to] : kPairs) {
    if (mnemonic == from) return to;
  }
  return nullptr;
}

}  // namespace

// The long form of the short form in out_: the last branch to the skip
// label is inverted to branch to T1 over "jmp skip", and the others branch
// to T2, a label on that jmp. T2 is drawn when there are such branches (or
// when the template asks for it).
void ComparisonGenerator::Lengthen(bool drawT2) {
  if (skips_.empty()) return;  // the template reaches the skip label by jmp in both forms
  const std::string t1 = EndLabel();
  if (skips_.size() > 1) drawT2 = true;
  const std::string t2 = drawT2 ? TempLabel() : std::string();
  for (size_t k = 0; k + 1 < skips_.size(); ++k) out_[skips_[k].at] = Sprintf("\t%s %s", skips_[k].mnemonic, t2);
  out_[skips_.back().at] = Sprintf("\t%s %s", Inverted(skips_.back().mnemonic), t1);
  if (!out_.empty() && out_.back() == t1) out_.pop_back();
  if (drawT2) Label(t2);
  Branch("jmp", skip_);
  Label(t1);
}

void ComparisonGenerator::GenEqual(const OperandInfo& a, VarKind ka, const OperandInfo& b, VarKind kb) {
  if (ka == kVarByte && kb == kVarByte) {
    LoadAndTest(a, b, 0);
    SkipBranch("bne");
    return;
  }
  if (ka == kVarWord && kb == kVarWord) {
    LoadAndTest(a, b, 0);
    SkipBranch("bne");
    LoadAndTest(a, b, 1);
    SkipBranch("bne");
    return;
  }
  // Mixed: the byte operand's high byte is 0, so the word's must be too.
  const OperandInfo& w = ka == kVarWord ? a : b;
  const OperandInfo& bb = ka == kVarWord ? b : a;
  Load(w, 1);
  SkipBranch("bne");
  LoadAndTest(w, bb, 0);
  SkipBranch("bne");
}

void ComparisonGenerator::GenNotEqual(const OperandInfo& a, VarKind ka, const OperandInfo& b, VarKind kb) {
  if (ka == kVarByte && kb == kVarByte) {
    LoadAndTest(a, b, 0);
    SkipBranch("beq");
    return;
  }
  if (ka == kVarWord && kb == kVarWord) {
    // Both bytes equal means skip: a jmp in both forms.
    std::string t1 = EndLabel();
    LoadAndTest(a, b, 0);
    Branch("bne", t1);
    LoadAndTest(a, b, 1);
    Branch("bne", t1);
    Branch("jmp", skip_);
    Label(t1);
    return;
  }
  const OperandInfo& w = ka == kVarWord ? a : b;
  const OperandInfo& bb = ka == kVarWord ? b : a;
  std::string t1 = EndLabel();
  Load(w, 1);
  Branch("bne", t1);
  LoadAndTest(w, bb, 0);
  SkipBranch("beq");
  Label(t1);
}

// a > b.
void ComparisonGenerator::GenGreater(const OperandInfo& a, VarKind ka, const OperandInfo& b, VarKind kb) {
  if (ka == kVarByte && kb == kVarByte) {
    Load(b, 0);
    Cmp(a, 0);
    SkipBranch("bcs");
    drawT2_ = true;  // the long form has always placed T2 here
    return;
  }
  if (ka == kVarWord && kb == kVarWord) {
    std::string t1 = EndLabel();
    Load(a, 1);
    Cmp(b, 1);
    SkipBranch("bcc");
    Branch("bne", t1);
    Load(b, 0);
    Cmp(a, 0);
    SkipBranch("bcs");
    Label(t1);
    return;
  }
  if (ka == kVarWord) {  // word a, byte b: a high byte other than 0 decides
    std::string t1 = EndLabel();
    Load(a, 1);
    Branch("bne", t1);
    Load(a, 0);
    Cmp(b, 0);
    SkipBranch("beq");
    SkipBranch("bcc");
    Label(t1);
    return;
  }
  // byte a, word b: T1 is drawn in both forms but only the long form places it.
  EndLabel();
  Load(b, 1);
  SkipBranch("bne");
  Load(a, 0);
  Cmp(b, 0);
  SkipBranch("beq");
  SkipBranch("bcc");
}

// a >= b.
void ComparisonGenerator::GenGreaterEqual(const OperandInfo& a, VarKind ka, const OperandInfo& b, VarKind kb) {
  if (ka == kVarByte && kb == kVarByte) {
    Load(a, 0);
    Cmp(b, 0);
    SkipBranch("bcc");
    return;
  }
  if (ka == kVarWord && kb == kVarWord) {
    std::string t1 = EndLabel();
    Load(a, 1);
    Cmp(b, 1);
    SkipBranch("bcc");
    Branch("bne", t1);
    Load(a, 0);
    Cmp(b, 0);
    SkipBranch("bcc");
    Label(t1);
    return;
  }
  if (ka == kVarWord) {  // word a, byte b
    std::string t1 = EndLabel();
    Load(a, 1);
    Branch("bne", t1);
    Load(a, 0);
    Cmp(b, 0);
    SkipBranch("bcc");
    Label(t1);
    return;
  }
  // byte a, word b: T1 is drawn in both forms but only the long form places it.
  EndLabel();
  Load(b, 1);
  SkipBranch("bne");
  Load(a, 0);
  Cmp(b, 0);
  SkipBranch("bcc");
}

}  // namespace tvx
