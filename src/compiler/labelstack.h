// Unique label generators with a stack of open labels, and the records of
// open FOR loops and SWITCH statements.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "compiler/operand.h"
#include "util/format.h"
#include "util/result.h"

namespace tvx {

class LabelStack {
 public:
  explicit LabelStack(std::string prefix) : prefix_(std::move(prefix)) {}

  // Makes the next label (prefix + counter), pushes it and returns it.
  std::string Push() {
    ++counter_;
    stack_.push_back(Sprintf("%s%d", prefix_, counter_));
    return stack_.back();
  }
  Result<std::string> Peek() const {
    if (stack_.empty()) return Underflow();
    return stack_.back();
  }
  Result<std::string> Pop() {
    if (stack_.empty()) return Underflow();
    std::string l = std::move(stack_.back());
    stack_.pop_back();
    return l;
  }
  bool IsEmpty() const { return stack_.empty(); }
  size_t Size() const { return stack_.size(); }
  int Counter() const { return counter_; }
  const std::string& Prefix() const { return prefix_; }

 private:
  Error Underflow() const { return Errorf("stack underflow: %s stack is empty", prefix_); }

  std::vector<std::string> stack_;
  int counter_ = 0;
  std::string prefix_;
};

struct ForLoopInfo {
  std::string varName;
  VarKind kind = kVarByte;
  std::shared_ptr<OperandInfo> endOperand;
  std::string loopLabel;
  std::string skipLabel;
  bool useLongJump = false;
};

struct SwitchInfo {
  std::shared_ptr<OperandInfo> switchOperand;
  std::string endLabel;
  bool needsPendingCode = false;
  std::string pendingSkipLabel;
  bool hasDefault = false;
  bool useLongJump = false;
};

// The records of the open statements of one kind (FOR loops, SWITCH
// statements), innermost last. Records are shared: CASE and DEFAULT change
// the peeked SWITCH record in place.
template <typename Info>
class RecordStack {
 public:
  // kind names the statement in the underflow error.
  explicit RecordStack(const char* kind) : kind_(kind) {}

  void Push(std::shared_ptr<Info> info) { stack_.push_back(std::move(info)); }
  Result<std::shared_ptr<Info>> Peek() const {
    if (stack_.empty()) return Underflow();
    return stack_.back();
  }
  Result<std::shared_ptr<Info>> Pop() {
    if (stack_.empty()) return Underflow();
    auto r = std::move(stack_.back());
    stack_.pop_back();
    return r;
  }
  bool IsEmpty() const { return stack_.empty(); }
  size_t Size() const { return stack_.size(); }

 private:
  Error Underflow() const { return Errorf("stack underflow: %s stack is empty", kind_); }

  std::vector<std::shared_ptr<Info>> stack_;
  const char* kind_;
};

using ForStack = RecordStack<ForLoopInfo>;
using SwitchStack = RecordStack<SwitchInfo>;

}  // namespace tvx
