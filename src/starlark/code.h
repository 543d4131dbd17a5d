// Compiled code: each function body becomes a tree of executable nodes whose
// names are already resolved to slots (locals, cells, free variables,
// globals) or to constants (predeclared and built-in names).
#pragma once

#include "starlark/error.h"
#include "starlark/objects.h"
#include "starlark/thread.h"
#include "starlark/value.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace starlark {

struct FuncCode;

// The activation of a function (or of a file's top level).
struct Frame {
  Thread* th = nullptr;
  Value* locals = nullptr;
  const Value* freevars = nullptr;  // CellObj values
  Value* globals = nullptr;
  EnvObj* env = nullptr;  // owner of globals
  const FuncCode* code = nullptr;
  Pos pos;  // position of the operation being executed (for errors)
  Value ret;
};

class XExpr {
 public:
  explicit XExpr(Pos p) : pos_(p) {}
  virtual ~XExpr() = default;
  virtual Value Eval(Frame& fr) const = 0;
  Pos GetPos() const { return pos_; }

 protected:
  Pos pos_;
};
using XExprPtr = std::unique_ptr<XExpr>;

// The left-hand side of an assignment.
class XTarget {
 public:
  explicit XTarget(Pos p) : pos_(p) {}
  virtual ~XTarget() = default;
  virtual void Assign(Frame& fr, const Value& v) const = 0;

 protected:
  Pos pos_;
};
using XTargetPtr = std::unique_ptr<XTarget>;

enum class Flow { Normal, Break, Continue, Return };

class XStmt {
 public:
  explicit XStmt(Pos p) : pos_(p) {}
  virtual ~XStmt() = default;
  virtual Flow Exec(Frame& fr) const = 0;

 protected:
  Pos pos_;
};
using XStmtPtr = std::unique_ptr<XStmt>;
using XBlock = std::vector<XStmtPtr>;

// Runs statements in order, one step each.
inline Flow ExecBlock(Frame& fr, const XBlock& block) {
  for (const auto& s : block) {
    fr.th->Step();
    Flow f = s->Exec(fr);
    if (f != Flow::Normal) return f;
  }
  return Flow::Normal;
}

// How a nested function captures one free variable when it is created.
struct FreeVarSource {
  bool fromCellLocal;  // a cell in the creating function's locals, else its own free variable
  int index;
};

struct Program;

struct FuncCode {
  std::string name;
  Pos pos;
  int numParams = 0;  // named parameters, keyword-only included
  int numKwonly = 0;
  bool hasVarargs = false;
  bool hasKwargs = false;
  std::vector<StrObj*> paramNames;  // interned, numParams of them
  int numLocals = 0;
  std::vector<int> cellLocals;  // slots that hold cells
  std::vector<FreeVarSource> freeSources;
  XBlock body;
  const Program* program = nullptr;
  mutable bool active = false;  // a call is in progress (recursion check)
};

// The compiled code of one file. Functions keep their program alive.
struct Program : std::enable_shared_from_this<Program> {
  std::string filename;
  std::vector<std::unique_ptr<FuncCode>> funcs;  // funcs[0] is the top level
  std::vector<std::string> globalNames;
};

inline std::string_view FunctionName(const FunctionObj* f) { return f->code->name; }

// Calls a built-in, naming it in errors that come from the built-in itself
// ("pop: missing key").
inline Value CallNative(Thread& th, const char* name, NativeFn fn, const Value& self, const Args& a) {
  try {
    return fn(th, self, a);
  } catch (EvalError& e) {
    if (!e.positioned && !e.named && !e.cancelled) e.msg = std::string(name) + ": " + e.msg;
    e.named = true;
    throw;
  }
}

// Calls a script function.
Value CallFunction(Thread& th, FunctionObj* f, const Args& args);

// Runs a compiled file's top level with its globals in `env`. Errors
// propagate as EvalError.
void RunToplevel(Thread& th, const Program& prog, EnvObj* env);

// Fixed-size scratch storage for values, on the machine stack when small.
class ValueBuf {
 public:
  explicit ValueBuf(size_t n, const Value& init = Value()) : n_(n) {
    data_ = n <= kInline ? reinterpret_cast<Value*>(buf_) : static_cast<Value*>(::operator new(n * sizeof(Value)));
    for (size_t i = 0; i < n; ++i) new (&data_[i]) Value(init);
  }
  ~ValueBuf() {
    for (size_t i = 0; i < n_; ++i) data_[i].~Value();
    if (n_ > kInline) ::operator delete(data_);
  }
  ValueBuf(const ValueBuf&) = delete;
  ValueBuf& operator=(const ValueBuf&) = delete;
  Value* data() { return data_; }
  size_t size() const { return n_; }
  Value& operator[](size_t i) { return data_[i]; }

 private:
  static constexpr size_t kInline = 8;
  alignas(Value) unsigned char buf_[kInline * sizeof(Value)];
  Value* data_;
  size_t n_;
};

}  // namespace starlark
