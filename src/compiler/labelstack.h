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
    if (stack_.empty()) return underflow();
    return stack_.back();
  }
  Result<std::string> Pop() {
    if (stack_.empty()) return underflow();
    std::string l = std::move(stack_.back());
    stack_.pop_back();
    return l;
  }
  bool IsEmpty() const { return stack_.empty(); }
  size_t Size() const { return stack_.size(); }
  int Counter() const { return counter_; }
  const std::string& Prefix() const { return prefix_; }

 private:
  Error underflow() const { return Errorf("stack underflow: %s stack is empty", prefix_); }

  std::vector<std::string> stack_;
  int counter_ = 0;
  std::string prefix_;
};

struct ForLoopInfo {
  std::string VarName;
  VarKind Kind = VarByte;
  std::shared_ptr<OperandInfo> EndOperand;
  std::string LoopLabel;
  std::string SkipLabel;
  bool UseLongJump = false;
};

class ForStack {
 public:
  void Push(std::shared_ptr<ForLoopInfo> info) { stack_.push_back(std::move(info)); }
  Result<std::shared_ptr<ForLoopInfo>> Pop() {
    if (stack_.empty()) return MakeError("stack underflow: FOR stack is empty");
    auto r = std::move(stack_.back());
    stack_.pop_back();
    return r;
  }
  bool IsEmpty() const { return stack_.empty(); }
  size_t Size() const { return stack_.size(); }

 private:
  std::vector<std::shared_ptr<ForLoopInfo>> stack_;
};

struct SwitchInfo {
  std::shared_ptr<OperandInfo> SwitchOperand;
  std::string EndLabel;
  bool NeedsPendingCode = false;
  std::string PendingSkipLabel;
  bool HasDefault = false;
  bool UseLongJump = false;
};

class SwitchStack {
 public:
  void Push(std::shared_ptr<SwitchInfo> info) { stack_.push_back(std::move(info)); }
  // Records are shared: CASE and DEFAULT change the peeked record in place.
  Result<std::shared_ptr<SwitchInfo>> Peek() const {
    if (stack_.empty()) return MakeError("stack underflow: SWITCH stack is empty");
    return stack_.back();
  }
  Result<std::shared_ptr<SwitchInfo>> Pop() {
    if (stack_.empty()) return MakeError("stack underflow: SWITCH stack is empty");
    auto r = std::move(stack_.back());
    stack_.pop_back();
    return r;
  }
  bool IsEmpty() const { return stack_.empty(); }
  size_t Size() const { return stack_.size(); }

 private:
  std::vector<std::shared_ptr<SwitchInfo>> stack_;
};

}  // namespace tvx
