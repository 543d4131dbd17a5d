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

Result<ComparisonGenerator> ComparisonGenerator::New(int op, const OperandInfo* param1, const OperandInfo* param2,
                                                     bool useLongJump, LabelStack& compFlowStack,
                                                     LabelStack& generalStack) {
  if (param1 == nullptr) return MakeError("param1 cannot be nil");
  if (param2 == nullptr) {
    // A lone operand: the condition is "operand != 0".
    return ComparisonGenerator(OpNotEqual, *param1, OperandInfo{}, useLongJump, compFlowStack, generalStack);
  }
  return ComparisonGenerator(op, *param1, *param2, useLongJump, compFlowStack, generalStack);
}

Result<std::vector<std::string>> GenerateComparison(int op, const OperandInfo* param1, const OperandInfo* param2,
                                                    bool useLongJump, LabelStack& compFlowStack,
                                                    LabelStack& generalStack) {
  auto g = ComparisonGenerator::New(op, param1, param2, useLongJump, compFlowStack, generalStack);
  if (!g) return g.error();
  return g->Generate();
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

// In the templates below, T1 and T2 are drawn before any line, T1 first;
// the long forms never branch to the skip label, only jmp to it.

void ComparisonGenerator::genEqual(const OperandInfo& a, VarKind ka, const OperandInfo& b, VarKind kb) {
  const std::string& s = skip_;
  if (ka == VarByte && kb == VarByte) {
    if (!longJump_) {
      loadAndTest(a, b, 0);
      branch("bne", s);
    } else {
      std::string t1 = tempLabel();
      loadAndTest(a, b, 0);
      branch("beq", t1);
      branch("jmp", s);
      label(t1);
    }
    return;
  }
  if (ka == VarWord && kb == VarWord) {
    if (!longJump_) {
      loadAndTest(a, b, 0);
      branch("bne", s);
      loadAndTest(a, b, 1);
      branch("bne", s);
    } else {
      std::string t1 = tempLabel(), t2 = tempLabel();
      loadAndTest(a, b, 0);
      branch("bne", t2);
      loadAndTest(a, b, 1);
      branch("beq", t1);
      label(t2);
      branch("jmp", s);
      label(t1);
    }
    return;
  }
  // Mixed: the byte operand's high byte is 0, so the word's must be too.
  const OperandInfo& w = ka == VarWord ? a : b;
  const OperandInfo& bb = ka == VarWord ? b : a;
  if (!longJump_) {
    load(w, 1);
    branch("bne", s);
    loadAndTest(w, bb, 0);
    branch("bne", s);
  } else {
    std::string t1 = tempLabel(), t2 = tempLabel();
    load(w, 1);
    branch("bne", t2);
    loadAndTest(w, bb, 0);
    branch("beq", t1);
    label(t2);
    branch("jmp", s);
    label(t1);
  }
}

void ComparisonGenerator::genNotEqual(const OperandInfo& a, VarKind ka, const OperandInfo& b, VarKind kb) {
  const std::string& s = skip_;
  if (ka == VarByte && kb == VarByte) {
    if (!longJump_) {
      loadAndTest(a, b, 0);
      branch("beq", s);
    } else {
      std::string t1 = tempLabel();
      loadAndTest(a, b, 0);
      branch("bne", t1);
      branch("jmp", s);
      label(t1);
    }
    return;
  }
  if (ka == VarWord && kb == VarWord) {
    // The same lines in both forms.
    std::string t1 = tempLabel();
    loadAndTest(a, b, 0);
    branch("bne", t1);
    loadAndTest(a, b, 1);
    branch("bne", t1);
    branch("jmp", s);
    label(t1);
    return;
  }
  const OperandInfo& w = ka == VarWord ? a : b;
  const OperandInfo& bb = ka == VarWord ? b : a;
  std::string t1 = tempLabel();
  load(w, 1);
  branch("bne", t1);
  loadAndTest(w, bb, 0);
  if (!longJump_) {
    branch("beq", s);
  } else {
    branch("bne", t1);
    branch("jmp", s);
  }
  label(t1);
}

// a > b.
void ComparisonGenerator::genGreater(const OperandInfo& a, VarKind ka, const OperandInfo& b, VarKind kb) {
  const std::string& s = skip_;
  if (ka == VarByte && kb == VarByte) {
    if (!longJump_) {
      load(b, 0);
      cmp(a, 0);
      branch("bcs", s);
    } else {
      std::string t1 = tempLabel(), t2 = tempLabel();
      load(b, 0);
      cmp(a, 0);
      branch("bcc", t1);
      label(t2);
      branch("jmp", s);
      label(t1);
    }
    return;
  }
  if (ka == VarWord && kb == VarWord) {
    std::string t1 = tempLabel();
    if (!longJump_) {
      load(a, 1);
      cmp(b, 1);
      branch("bcc", s);
      branch("bne", t1);
      load(b, 0);
      cmp(a, 0);
      branch("bcs", s);
      label(t1);
    } else {
      std::string t2 = tempLabel();
      load(a, 1);
      cmp(b, 1);
      branch("bcc", t2);
      branch("bne", t1);
      load(b, 0);
      cmp(a, 0);
      branch("bcc", t1);
      label(t2);
      branch("jmp", s);
      label(t1);
    }
    return;
  }
  if (ka == VarWord) {  // word a, byte b: a high byte other than 0 decides
    std::string t1 = tempLabel();
    if (!longJump_) {
      load(a, 1);
      branch("bne", t1);
      load(a, 0);
      cmp(b, 0);
      branch("beq", s);
      branch("bcc", s);
      label(t1);
    } else {
      std::string t2 = tempLabel();
      load(a, 1);
      branch("bne", t1);
      load(a, 0);
      cmp(b, 0);
      branch("beq", t2);
      branch("bcs", t1);
      label(t2);
      branch("jmp", s);
      label(t1);
    }
    return;
  }
  // byte a, word b: T1 is drawn in both forms but only the long form places it.
  std::string t1 = tempLabel();
  if (!longJump_) {
    load(b, 1);
    branch("bne", s);
    load(a, 0);
    cmp(b, 0);
    branch("beq", s);
    branch("bcc", s);
  } else {
    std::string t2 = tempLabel();
    load(b, 1);
    branch("bne", t2);
    load(a, 0);
    cmp(b, 0);
    branch("beq", t2);
    branch("bcs", t1);
    label(t2);
    branch("jmp", s);
    label(t1);
  }
}

// a >= b.
void ComparisonGenerator::genGreaterEqual(const OperandInfo& a, VarKind ka, const OperandInfo& b, VarKind kb) {
  const std::string& s = skip_;
  if (ka == VarByte && kb == VarByte) {
    if (!longJump_) {
      load(a, 0);
      cmp(b, 0);
      branch("bcc", s);
    } else {
      std::string t1 = tempLabel();
      load(a, 0);
      cmp(b, 0);
      branch("bcs", t1);
      branch("jmp", s);
      label(t1);
    }
    return;
  }
  if (ka == VarWord && kb == VarWord) {
    std::string t1 = tempLabel();
    if (!longJump_) {
      load(a, 1);
      cmp(b, 1);
      branch("bcc", s);
      branch("bne", t1);
      load(a, 0);
      cmp(b, 0);
      branch("bcc", s);
      label(t1);
    } else {
      std::string t2 = tempLabel();
      load(a, 1);
      cmp(b, 1);
      branch("bcc", t2);
      branch("bne", t1);
      load(a, 0);
      cmp(b, 0);
      branch("bcs", t1);
      label(t2);
      branch("jmp", s);
      label(t1);
    }
    return;
  }
  if (ka == VarWord) {  // word a, byte b
    std::string t1 = tempLabel();
    load(a, 1);
    branch("bne", t1);
    load(a, 0);
    cmp(b, 0);
    if (!longJump_) {
      branch("bcc", s);
    } else {
      branch("bcs", t1);
      branch("jmp", s);
    }
    label(t1);
    return;
  }
  // byte a, word b: T1 is drawn in both forms but only the long form places it.
  std::string t1 = tempLabel();
  if (!longJump_) {
    load(b, 1);
    branch("bne", s);
    load(a, 0);
    cmp(b, 0);
    branch("bcc", s);
  } else {
    std::string t2 = tempLabel();
    load(b, 1);
    branch("bne", t2);
    load(a, 0);
    cmp(b, 0);
    branch("bcs", t1);
    label(t2);
    branch("jmp", s);
    label(t1);
  }
}

}  // namespace tvx
