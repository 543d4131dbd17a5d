// The executable nodes. Each node sets the frame's position right before an
// operation that can fail, so an error points at the innermost failing
// operation.
#include "starlark/nodes.h"

#include "starlark/builtins.h"
#include "starlark/error.h"
#include "starlark/heap.h"

#include <cmath>

namespace starlark {

namespace {

// ---- variables ----

class ConstNode final : public XExpr {
 public:
  ConstNode(Pos p, Value v) : XExpr(p), v_(std::move(v)) {}
  Value Eval(Frame&) const override { return v_; }

 private:
  Value v_;
};

// Shared failure path of the local, cell and captured-variable readers. The position is written
// here rather than in their Eval, so a successful read does not touch fr.pos.
[[noreturn]] void LocalUnbound(Frame& fr, Pos p, StrObj* name) {
  fr.pos = p;
  Failf("local variable {} referenced before assignment", name->View());
}

class LocalNode final : public XExpr {
 public:
  LocalNode(Pos p, int slot, StrObj* name) : XExpr(p), slot_(slot), name_(name) {}
  Value Eval(Frame& fr) const override {
    const Value& v = fr.locals[slot_];
    if (v.IsUnbound()) LocalUnbound(fr, pos_, name_);
    return v;
  }

 private:
  int slot_;
  // A raw pointer used only for the error message; the string must outlive the node, which does
  // not free it.
  StrObj* name_;
};

// Reads a local whose frame slot holds a CellObj instead of the value itself. The extra step lets
// nested functions share the variable, because FunctionNode hands them the same cell. The slot
// must already contain its cell when this node runs.
class CellLocalNode final : public XExpr {
 public:
  CellLocalNode(Pos p, int slot, StrObj* name) : XExpr(p), slot_(slot), name_(name) {}
  Value Eval(Frame& fr) const override {
    const Value& v = fr.locals[slot_].As<CellObj>()->v;
    if (v.IsUnbound()) LocalUnbound(fr, pos_, name_);
    return v;
  }

 private:
  int slot_;
  StrObj* name_;
};

// Reads a variable of an enclosing function through the cell that FunctionNode stored in freevars.
// Since the cell is shared and not its contents, a later assignment through CellTarget is visible
// here.
class FreeNode final : public XExpr {
 public:
  FreeNode(Pos p, int index, StrObj* name) : XExpr(p), index_(index), name_(name) {}
  Value Eval(Frame& fr) const override {
    const Value& v = fr.freevars[index_].As<CellObj>()->v;
    if (v.IsUnbound()) LocalUnbound(fr, pos_, name_);
    return v;
  }

 private:
  int index_;
  StrObj* name_;
};

class GlobalNode final : public XExpr {
 public:
  GlobalNode(Pos p, int index, StrObj* name) : XExpr(p), index_(index), name_(name) {}
  Value Eval(Frame& fr) const override {
    const Value& v = fr.globals[index_];
    // An unbound slot means that no assignment to this global has run yet, so a read that comes
    // too early fails instead of yielding a placeholder.
    if (v.IsUnbound()) {
      fr.pos = pos_;
      Failf("global variable {} referenced before assignment", name_->View());
    }
    return v;
  }

 private:
  int index_;
  StrObj* name_;
};

// ---- operators ----

class NotNode final : public XExpr {
 public:
  NotNode(Pos p, XExprPtr x) : XExpr(p), x_(std::move(x)) {}
  Value Eval(Frame& fr) const override { return Value::Bool(!Truth(x_->Eval(fr))); }

 private:
  XExprPtr x_;
};

class UnaryNode final : public XExpr {
 public:
  UnaryNode(Pos p, Tok op, XExprPtr x) : XExpr(p), op_(op), x_(std::move(x)) {}
  Value Eval(Frame& fr) const override {
    Value x = x_->Eval(fr);
    // Set after the operand has run, because evaluating it may have moved fr.pos to a position
    // inside the operand.
    fr.pos = pos_;
    switch (op_) {
      case Tok::Minus: return Negate(x);
      case Tok::Plus: return UnaryPlus(x);
      // Any token other than minus and plus ends up here, so a new unary operator needs its own
      // case above.
      default: return Invert(x);
    }
  }

 private:
  Tok op_;
  XExprPtr x_;
};

// Evaluates both operands left to right, then tries a short path for two Ints or two Floats. A
// case that the short path cannot answer leaves the switch and reaches Binary with the original
// operands, so errors and mixed kinds such as Int with Float are dealt with in one place.
class BinaryNode final : public XExpr {
 public:
  BinaryNode(Pos p, BinOp op, XExprPtr x, XExprPtr y) : XExpr(p), op_(op), x_(std::move(x)), y_(std::move(y)) {}
  Value Eval(Frame& fr) const override {
    Value x = x_->Eval(fr);
    Value y = y_->Eval(fr);
    if (x.GetKind() == Kind::Int && y.GetKind() == Kind::Int) {
      int64_t a = x.IntValue(), b = y.IntValue(), r;
      switch (op_) {
        case BinOp::Add:
          // The builtin returns true when the sum does not fit in 64 bits. The wrapped r is then
          // dropped and Binary computes from x and y again; subtraction and multiplication work
          // the same way.
          if (!__builtin_add_overflow(a, b, &r)) return Value::Int(r);
          break;
        case BinOp::Sub:
          if (!__builtin_sub_overflow(a, b, &r)) return Value::Int(r);
          break;
        case BinOp::Mul:
          if (!__builtin_mul_overflow(a, b, &r)) return Value::Int(r);
          break;
        case BinOp::Mod:
          // The remainder takes the sign of the divisor, while C++ gives it the sign of the
          // dividend: for -7 % 3, C++ yields -1 and adding 3 gives 2. Zero and negative divisors
          // are left to Binary.
          if (b > 0) {
            r = a % b;
            if (r < 0) r += b;
            return Value::Int(r);
          }
          break;
        case BinOp::FloorDiv:
          // Rounds toward negative infinity, while C++ truncates: -7 / 3 gives -2 with remainder
          // -1, so r becomes -3. Requiring b > 0 also keeps out division by zero and the overflow
          // of the smallest int64 divided by -1.
          if (b > 0) {
            r = a / b;
            if (a % b < 0) --r;
            return Value::Int(r);
          }
          break;
        case BinOp::BitAnd: return Value::Int(a & b);
        case BinOp::BitOr: return Value::Int(a | b);
        case BinOp::BitXor: return Value::Int(a ^ b);
        case BinOp::Shl:
          // The shift is done unsigned, so lost high bits are not undefined behaviour, and
          // shifting back detects them. With a = 2^62 and b = 1, r is -2^63 and r >> 1 is -2^62,
          // which differs from a, so Binary takes over.
          if (b >= 0 && b < 63) {
            r = static_cast<int64_t>(static_cast<uint64_t>(a) << b);
            if ((r >> b) == a) return Value::Int(r);
          }
          break;
        case BinOp::Shr:
          // The bound keeps the C++ shift defined, since shifting an int64 by 64 or more is not.
          // Negative values round down: -5 >> 1 is -3.
          if (b >= 0 && b < 64) return Value::Int(a >> b);
          break;
        case BinOp::Eq: return Value::Bool(a == b);
        case BinOp::Ne: return Value::Bool(a != b);
        case BinOp::Lt: return Value::Bool(a < b);
        case BinOp::Gt: return Value::Bool(a > b);
        case BinOp::Le: return Value::Bool(a <= b);
        case BinOp::Ge: return Value::Bool(a >= b);
        // Int division with / has no case above and is among the operators that go on to Binary.
        default: break;
      }
    } else if (x.GetKind() == Kind::Float && y.GetKind() == Kind::Float) {
      double a = x.FloatValue(), b = y.FloatValue();
      switch (op_) {
        case BinOp::Add: return Value::Float(a + b);
        case BinOp::Sub: return Value::Float(a - b);
        case BinOp::Mul: return Value::Float(a * b);
        case BinOp::Div:
          // A zero divisor, including -0.0, goes to Binary instead of producing an IEEE infinity
          // or NaN here. Float comparisons have no case in this switch and go there too.
          if (b != 0) return Value::Float(a / b);
          break;
        default: break;
      }
    }
    // Only this path can fail, so the short paths above return without writing the position.
    fr.pos = pos_;
    return Binary(op_, x, y);
  }

 private:
  BinOp op_;
  XExprPtr x_, y_;
};

// Yields one of its operands, not a Bool: 0 and f() gives 0 and does not call f, while 2 and 3
// gives 3.
class AndNode final : public XExpr {
 public:
  AndNode(Pos p, XExprPtr x, XExprPtr y) : XExpr(p), x_(std::move(x)), y_(std::move(y)) {}
  Value Eval(Frame& fr) const override {
    Value x = x_->Eval(fr);
    if (!Truth(x)) return x;
    return y_->Eval(fr);
  }

 private:
  XExprPtr x_, y_;
};

// The mirror of AndNode: the first operand is returned as it is when true, so 2 or f() gives 2
// without calling f.
class OrNode final : public XExpr {
 public:
  OrNode(Pos p, XExprPtr x, XExprPtr y) : XExpr(p), x_(std::move(x)), y_(std::move(y)) {}
  Value Eval(Frame& fr) const override {
    Value x = x_->Eval(fr);
    if (Truth(x)) return x;
    return y_->Eval(fr);
  }

 private:
  XExprPtr x_, y_;
};

class CondNode final : public XExpr {
 public:
  CondNode(Pos p, XExprPtr c, XExprPtr t, XExprPtr f)
      : XExpr(p), c_(std::move(c)), t_(std::move(t)), f_(std::move(f)) {}
  // Just one of the two branches is evaluated, so side effects and errors of the other do not
  // occur.
  Value Eval(Frame& fr) const override { return Truth(c_->Eval(fr)) ? t_->Eval(fr) : f_->Eval(fr); }

 private:
  XExprPtr c_, t_, f_;
};

// ---- literals ----

class ListLitNode final : public XExpr {
 public:
  ListLitNode(Pos p, std::vector<XExprPtr> e) : XExpr(p), elems_(std::move(e)) {}
  Value Eval(Frame& fr) const override {
    std::vector<Value> items;
    items.reserve(elems_.size());
    for (const auto& e : elems_) items.push_back(e->Eval(fr));
    return NewList(std::move(items));
  }

 private:
  std::vector<XExprPtr> elems_;
};

class TupleLitNode final : public XExpr {
 public:
  TupleLitNode(Pos p, std::vector<XExprPtr> e) : XExpr(p), elems_(std::move(e)) {}
  Value Eval(Frame& fr) const override {
    if (elems_.empty()) return EmptyTuple();
    TupleObj* t = TupleObj::Alloc(elems_.size());
    // The tuple is put in a Value before any element is evaluated, so it is held by result while
    // element code runs or fails. Script code cannot see the half-filled tuple, as it is returned
    // only after the last slot is set.
    Value result = Value::Obj(t);
    for (size_t i = 0; i < elems_.size(); ++i) t->Items()[i] = elems_[i]->Eval(fr);
    return result;
  }

 private:
  std::vector<XExprPtr> elems_;
};

class DictLitNode final : public XExpr {
 public:
  DictLitNode(Pos p, std::vector<XExprPtr> k, std::vector<XExprPtr> v)
      : XExpr(p), keys_(std::move(k)), values_(std::move(v)) {}
  Value Eval(Frame& fr) const override {
    auto* d = new DictObj();
    Value result = Value::Obj(d);
    d->ht.Reserve(keys_.size());
    for (size_t i = 0; i < keys_.size(); ++i) {
      Value k = keys_[i]->Eval(fr);
      Value v = values_[i]->Eval(fr);
      // Both key and value have been evaluated by now, and either may have moved the position.
      // Pointing at the key makes a failing insert or a duplicate report the exact entry, not the
      // whole literal.
      fr.pos = keys_[i]->GetPos();
      // A false result is treated as a key that is already present, so {"a": 1, "a": 2} is an
      // error. CompNode ignores the same result, so repeated keys are accepted in a dict
      // comprehension.
      if (!d->ht.Insert(k, v)) Failf("duplicate key: {}", Repr(k));
    }
    return result;
  }

 private:
  std::vector<XExprPtr> keys_, values_;
};

// ---- indexing and attributes ----

class IndexNode final : public XExpr {
 public:
  IndexNode(Pos p, XExprPtr x, XExprPtr y) : XExpr(p), x_(std::move(x)), y_(std::move(y)) {}
  Value Eval(Frame& fr) const override {
    Value x = x_->Eval(fr);
    Value y = y_->Eval(fr);
    // Short path for an Int index into a list or string. A negative index counts from the end:
    // with n = 5, -2 becomes 3, and -6 becomes -1 and fails the range test. Only the copy i is
    // adjusted, so GetIndex still receives the index as the script gave it.
    if (y.GetKind() == Kind::Int) {
      int64_t i = y.IntValue();
      if (x.GetKind() == Kind::List) {
        const auto& items = x.As<ListObj>()->items;
        auto n = static_cast<int64_t>(items.size());
        if (i < 0) i += n;
        if (i >= 0 && i < n) return items[static_cast<size_t>(i)];
      } else if (x.GetKind() == Kind::String) {
        auto* s = x.As<StrObj>();
        auto n = static_cast<int64_t>(s->len);
        if (i < 0) i += n;
        // Strings are indexed by byte, not by character. The cast keeps bytes of 0x80 and above
        // from turning negative where char is signed.
        if (i >= 0 && i < n) return ByteString(static_cast<unsigned char>(s->data()[i]));
      }
    }
    fr.pos = pos_;
    return GetIndex(x, y);
  }

 private:
  XExprPtr x_, y_;
};

class SliceNode final : public XExpr {
 public:
  SliceNode(Pos p, XExprPtr x, XExprPtr lo, XExprPtr hi, XExprPtr step)
      : XExpr(p), x_(std::move(x)), lo_(std::move(lo)), hi_(std::move(hi)), step_(std::move(step)) {}
  Value Eval(Frame& fr) const override {
    Value x = x_->Eval(fr);
    // An omitted bound or step is a null node and reaches SliceValue as a default-constructed
    // Value. Those present are evaluated in the order lo, hi, step, after the sliced operand.
    Value lo = lo_ ? lo_->Eval(fr) : Value();
    Value hi = hi_ ? hi_->Eval(fr) : Value();
    Value step = step_ ? step_->Eval(fr) : Value();
    fr.pos = pos_;
    return SliceValue(x, lo, hi, step);
  }

 private:
  XExprPtr x_, lo_, hi_, step_;
};

class DotNode final : public XExpr {
 public:
  DotNode(Pos p, XExprPtr x, StrObj* name) : XExpr(p), x_(std::move(x)), name_(name) {}
  Value Eval(Frame& fr) const override {
    Value x = x_->Eval(fr);
    fr.pos = pos_;
    return GetAttr(*fr.th, x, name_->View());
  }

 private:
  XExprPtr x_;
  StrObj* name_;
};

// ---- calls ----

bool SimpleArgs(const CallArgsX& a) { return a.kwNames.empty() && !a.star && !a.starstar; }

// Handles calls with named, * or ** arguments. The order of evaluation is fixed by the loops:
// positional, named, *, then **, so in f(*a(), k=b()) b runs before a. Names are not merged here:
// f(k=1, **{"k": 2}) passes Call two entries for k.
Value CallGeneral(Frame& fr, const Value& fn, const CallArgsX& a, Pos pos) {
  std::vector<Value> args;
  std::vector<KwArg> kw;
  args.reserve(a.pos.size());
  for (const auto& e : a.pos) args.push_back(e->Eval(fr));
  for (size_t i = 0; i < a.kwNames.size(); ++i) kw.push_back(KwArg{Value::Obj(a.kwNames[i]), a.kwValues[i]->Eval(fr)});
  if (a.star) {
    Value s = a.star->Eval(fr);
    // Checked before collecting so that the message can name the * argument; the position is that
    // of the call, not of the operand.
    if (!IsIterable(s)) {
      fr.pos = pos;
      Failf("argument after * must be iterable, not {}", TypeName(s));
    }
    for (Value& v : CollectIterable(s)) args.push_back(std::move(v));
  }
  if (a.starstar) {
    Value s = a.starstar->Eval(fr);
    fr.pos = pos;
    if (s.GetKind() != Kind::Dict) Failf("argument after ** must be a mapping, not {}", TypeName(s));
    for (const auto& e : s.As<DictObj>()->ht.Entries()) {
      // The entry array can contain slots with an unbound key, which hold no item; InplaceBinary
      // skips them as well.
      if (e.key.IsUnbound()) continue;
      if (e.key.GetKind() != Kind::String) Failf("keywords must be strings, not {}", TypeName(e.key));
      kw.push_back(KwArg{e.key, e.value});
    }
  }
  fr.pos = pos;
  // The view only points into args and kw, so both vectors must be complete before this line and
  // stay unchanged until Call returns.
  Args argsView{args.data(), args.size(), kw.data(), kw.size()};
  return Call(*fr.th, fn, argsView);
}

// Evaluates the callee first, then its arguments. Purely positional calls put them in a ValueBuf
// and skip the keyword handling of CallGeneral; a Function callee then goes straight to
// CallFunction, and other kinds go through Call.
class CallNode final : public XExpr {
 public:
  CallNode(Pos p, XExprPtr fn, CallArgsX a) : XExpr(p), fn_(std::move(fn)), args_(std::move(a)), simple_(SimpleArgs(args_)) {}
  Value Eval(Frame& fr) const override {
    Value fn = fn_->Eval(fr);
    if (!simple_) return CallGeneral(fr, fn, args_, pos_);
    size_t n = args_.pos.size();
    ValueBuf buf(n);
    for (size_t i = 0; i < n; ++i) buf[i] = args_.pos[i]->Eval(fr);
    fr.pos = pos_;
    Args a{buf.data(), n, nullptr, 0};
    if (fn.GetKind() == Kind::Function) return CallFunction(*fr.th, fn.As<FunctionObj>(), a);
    return Call(*fr.th, fn, a);
  }

 private:
  XExprPtr fn_;
  CallArgsX args_;
  // Must stay declared after args_: members are initialised in declaration order, and SimpleArgs
  // reads args_ after the parameter has been moved into it.
  bool simple_;
};

// Calls recv.name(args) without a bound method where possible. A receiver kind with a native
// method and plain arguments goes directly to CallNative. With named or starred arguments a bound
// method is made for CallGeneral, and a kind without such a method has its attribute looked up and
// called as an ordinary value.
class MethodCallNode final : public XExpr {
 public:
  MethodCallNode(Pos p, XExprPtr recv, StrObj* name, CallArgsX a)
      : XExpr(p), recv_(std::move(recv)), name_(name), args_(std::move(a)), simple_(SimpleArgs(args_)) {
    // The lookup by name is done once for each kind when the node is built, so Eval only indexes
    // the table with the receiver's kind. A null entry means that the kind has no native method of
    // this name.
    for (int k = 0; k < kNumKinds; ++k) methods_[k] = FindMethod(static_cast<Kind>(k), name->View());
  }
  Value Eval(Frame& fr) const override {
    Value recv = recv_->Eval(fr);
    const MethodDef* m = methods_[static_cast<int>(recv.GetKind())];
    if (m != nullptr && simple_) {
      size_t n = args_.pos.size();
      ValueBuf buf(n);
      for (size_t i = 0; i < n; ++i) buf[i] = args_.pos[i]->Eval(fr);
      fr.pos = pos_;
      Args a{buf.data(), n, nullptr, 0};
      return CallNative(*fr.th, m->name, m->fn, recv, a);
    }
    Value fn;
    if (m != nullptr) {
      fn = NewBoundMethod(m->name, m->fn, recv);
    } else {
      // The attribute is fetched before any argument is evaluated, so when the lookup fails, the
      // arguments have had no side effects.
      fr.pos = pos_;
      fn = GetAttr(*fr.th, recv, name_->View());
    }
    if (!simple_) return CallGeneral(fr, fn, args_, pos_);
    size_t n = args_.pos.size();
    ValueBuf buf(n);
    for (size_t i = 0; i < n; ++i) buf[i] = args_.pos[i]->Eval(fr);
    fr.pos = pos_;
    return Call(*fr.th, fn, Args{buf.data(), n, nullptr, 0});
  }

 private:
  XExprPtr recv_;
  StrObj* name_;
  CallArgsX args_;
  bool simple_;
  const MethodDef* methods_[kNumKinds];
};

// Creates a new FunctionObj each time the def or lambda is executed, so a def inside a loop gives
// separate functions that share one FuncCode but have their own defaults and captured cells.
class FunctionNode final : public XExpr {
 public:
  FunctionNode(Pos p, const FuncCode* code, std::vector<XExprPtr> defaults)
      : XExpr(p), code_(code), defaults_(std::move(defaults)) {}
  Value Eval(Frame& fr) const override {
    auto* f = new FunctionObj();
    Value result = Value::Obj(f);
    f->code = code_;
    // The code is a raw pointer, so the function also takes a reference to the program it belongs
    // to. shared_from_this requires that program to be owned by a shared_ptr already.
    f->program = code_->program->shared_from_this();
    f->env = Value::Obj(fr.env);
    f->defaults.reserve(defaults_.size());
    // Defaults are evaluated once, when the def runs, and not on each call. A required parameter
    // gets an Unbound entry, so an index into defaults still matches the parameter's index.
    for (const auto& d : defaults_) f->defaults.push_back(d ? d->Eval(fr) : Value::Unbound());
    f->freevars.reserve(code_->freeSources.size());
    // Copies the handle of the cell, not the value in it. A nested function that calls itself
    // depends on this: its cell is still unbound at capture and is filled when the def's name is
    // assigned afterwards. Each source is either a cell local of this frame or a cell this frame
    // captured itself.
    for (const auto& src : code_->freeSources)
      f->freevars.push_back(src.fromCellLocal ? fr.locals[src.index] : fr.freevars[src.index]);
    return result;
  }

 private:
  const FuncCode* code_;
  std::vector<XExprPtr> defaults_;
};

// ---- comprehensions ----

class CompNode final : public XExpr {
 public:
  CompNode(Pos p, bool dict, std::vector<CompClauseX> clauses, XExprPtr body, XExprPtr value)
      : XExpr(p), dict_(dict), clauses_(std::move(clauses)), body_(std::move(body)), value_(std::move(value)) {}
  Value Eval(Frame& fr) const override {
    Value result = dict_ ? NewDict() : NewList();
    Run(fr, 0, result);
    return result;
  }

 private:
  // Adds one result for the current values of the loop variables; Run calls it once all clauses
  // have been passed.
  void Emit(Frame& fr, const Value& result) const {
    if (dict_) {
      Value k = body_->Eval(fr);
      Value v = value_->Eval(fr);
      fr.pos = body_->GetPos();
      result.As<DictObj>()->ht.Insert(k, v);
    } else {
      auto* l = result.As<ListObj>();
      l->items.push_back(body_->Eval(fr));
      // Has to follow a direct change to items; InplaceBinary does the same after growing a list.
      l->Sync();
      // The comparison avoids a call to CheckElements for each element while the list is within
      // the limit.
      if (l->items.size() > kMaxElements) CheckElements(l->items.size());
    }
  }

  // Runs clause i and recurses for those after it; past the last clause it emits. A for clause
  // recurses once per element, an if clause once or not at all. In [x + y for x in a for y in b],
  // the expression b is evaluated again for each x.
  void Run(Frame& fr, size_t i, const Value& result) const {
    if (i == clauses_.size()) {
      Emit(fr, result);
      return;
    }
    const CompClauseX& c = clauses_[i];
    if (!c.isFor) {
      if (Truth(c.x->Eval(fr))) Run(fr, i + 1, result);
      return;
    }
    Value seq = c.x->Eval(fr);
    // Ranges are walked by index, so no ValueIterator is needed; ForNode has the same shortcut.
    if (seq.GetKind() == Kind::Range) {
      auto* r = seq.As<RangeObj>();
      for (int64_t k = 0; k < r->len; ++k) {
        fr.th->Step();
        c.target->Assign(fr, Value::Int(r->At(k)));
        Run(fr, i + 1, result);
      }
      return;
    }
    // Points at the iterable, so that a value that cannot be iterated is reported there and not at
    // the whole comprehension.
    fr.pos = c.x->GetPos();
    ValueIterator it(seq);
    Value v;
    while (it.Next(&v)) {
      fr.th->Step();
      c.target->Assign(fr, v);
      Run(fr, i + 1, result);
    }
  }

  bool dict_;
  std::vector<CompClauseX> clauses_;
  XExprPtr body_, value_;
};

// ---- targets ----

class LocalTarget final : public XTarget {
 public:
  LocalTarget(Pos p, int slot) : XTarget(p), slot_(slot) {}
  void Assign(Frame& fr, const Value& v) const override { fr.locals[slot_] = v; }

 private:
  int slot_;
};

// Stores into the cell and leaves the cell itself in the slot. Overwriting the slot, as
// LocalTarget does, would cut the link to functions that have captured the variable.
class CellTarget final : public XTarget {
 public:
  CellTarget(Pos p, int slot) : XTarget(p), slot_(slot) {}
  void Assign(Frame& fr, const Value& v) const override { fr.locals[slot_].As<CellObj>()->v = v; }

 private:
  int slot_;
};

class GlobalTarget final : public XTarget {
 public:
  GlobalTarget(Pos p, int index) : XTarget(p), index_(index) {}
  void Assign(Frame& fr, const Value& v) const override { fr.globals[index_] = v; }

 private:
  int index_;
};

// The container and index are evaluated on each Assign, after the value to store is known: in
// a[i()] = f(), f runs before i. As a loop target they are evaluated anew for each iteration.
class IndexTarget final : public XTarget {
 public:
  IndexTarget(Pos p, XExprPtr x, XExprPtr y) : XTarget(p), x_(std::move(x)), y_(std::move(y)) {}
  void Assign(Frame& fr, const Value& v) const override {
    Value x = x_->Eval(fr);
    Value y = y_->Eval(fr);
    fr.pos = pos_;
    SetIndex(x, y, v);
  }

 private:
  XExprPtr x_, y_;
};

class DotTarget final : public XTarget {
 public:
  DotTarget(Pos p, XExprPtr x, StrObj* name) : XTarget(p), x_(std::move(x)), name_(name) {}
  void Assign(Frame& fr, const Value& v) const override {
    Value x = x_->Eval(fr);
    fr.pos = pos_;
    SetAttr(*fr.th, x, name_->View(), v);
  }

 private:
  XExprPtr x_;
  StrObj* name_;
};

// Spreads a sequence over several targets, which may themselves be UnpackTargets, as in a, (b, c)
// = v. Strings are not among the accepted kinds, so a, b = "xy" fails.
class UnpackTarget final : public XTarget {
 public:
  UnpackTarget(Pos p, std::vector<XTargetPtr> e) : XTarget(p), elems_(std::move(e)) {}
  void Assign(Frame& fr, const Value& v) const override {
    fr.pos = pos_;
    std::vector<Value> items;
    switch (v.GetKind()) {
      case Kind::List:
      case Kind::Tuple:
      case Kind::Dict:
      case Kind::Set:
      case Kind::Range:
      case Kind::StringIter:
      case Kind::Opaque:
        // A negative Length is rejected with the same message as a kind that cannot be unpacked.
        if (IsIterable(v) && Length(v) >= 0) {
          // Works on a copy, since assigning to one target can change the source. With x = [1, 2],
          // x[1], x[0] = x gives [2, 1]; reading from the live list would give [1, 1].
          items = CollectIterable(v);
          break;
        }
        [[fallthrough]];
      default: Failf("got {} in sequence assignment", TypeName(v));
    }
    // Both counts are checked before the first assignment, so a mismatch leaves the targets
    // unchanged.
    if (items.size() > elems_.size()) Fail("too many values to unpack");
    if (items.size() < elems_.size()) Fail("too few values to unpack");
    for (size_t i = 0; i < items.size(); ++i) elems_[i]->Assign(fr, items[i]);
  }

 private:
  std::vector<XTargetPtr> elems_;
};

// ---- statements ----

class ExprStmtNode final : public XStmt {
 public:
  ExprStmtNode(Pos p, XExprPtr x) : XStmt(p), x_(std::move(x)) {}
  Flow Exec(Frame& fr) const override {
    x_->Eval(fr);
    return Flow::Normal;
  }

 private:
  XExprPtr x_;
};

class AssignNode final : public XStmt {
 public:
  AssignNode(Pos p, XTargetPtr t, XExprPtr rhs) : XStmt(p), target_(std::move(t)), rhs_(std::move(rhs)) {}
  Flow Exec(Frame& fr) const override {
    // The right side is evaluated before any operand of the target, since Assign starts only once
    // its argument is ready.
    target_->Assign(fr, rhs_->Eval(fr));
    return Flow::Normal;
  }

 private:
  XTargetPtr target_;
  XExprPtr rhs_;
};

// x op= y: lists extend in place with +=, dicts update in place with |=.
Value InplaceBinary(BinOp op, const Value& x, const Value& y) {
  // Extends the list itself and returns the same x, so other references to it see the new
  // elements. Callers still store the result back, which covers the operators that go through
  // Binary.
  if (op == BinOp::Add && x.GetKind() == Kind::List && IsIterable(y)) {
    auto* l = x.As<ListObj>();
    if (l->frozen) Fail("cannot apply += to frozen list");
    // itercount is raised by ForNode while it walks the list, so a loop body cannot grow the list
    // it is looping over.
    if (l->itercount > 0) Fail("cannot apply += to list during iteration");
    // The new elements are collected into a separate vector first. For x += x, inserting directly
    // from items into itself would read through iterators that the growth invalidates. The size
    // check comes before the insert, so a failure leaves the list as it was.
    std::vector<Value> more = CollectIterable(y);
    CheckElements(l->items.size() + more.size());
    l->items.insert(l->items.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    l->Sync();
    return x;
  }
  if (op == BinOp::BitOr && x.GetKind() == Kind::Dict && y.GetKind() == Kind::Dict) {
    auto* d = x.As<DictObj>();
    if (d->frozen) Fail("cannot apply |= to frozen hash table");
    if (d->ht.itercount > 0) Fail("cannot apply |= to hash table during iteration");
    // A copy, because y can be the same dict as x in d |= d, and the loop must not walk the table
    // it is inserting into.
    std::vector<HashTable::Entry> entries = y.As<DictObj>()->ht.Entries();
    for (const auto& e : entries)
      if (!e.key.IsUnbound()) d->ht.Insert(e.key, e.value);
    return x;
  }
  return Binary(op, x, y);
}

// Augmented assignment to a variable. The old value is read before the right side runs, so a right
// side that rebinds the variable does not affect the operand used.
class AugVarNode final : public XStmt {
 public:
  AugVarNode(Pos p, BinOp op, XExprPtr read, XTargetPtr write, XExprPtr rhs)
      : XStmt(p), op_(op), read_(std::move(read)), write_(std::move(write)), rhs_(std::move(rhs)) {}
  Flow Exec(Frame& fr) const override {
    Value x = read_->Eval(fr);
    Value y = rhs_->Eval(fr);
    if (x.GetKind() == Kind::Int && y.GetKind() == Kind::Int) {
      int64_t r;
      // Short path for Int addition, such as a counter. On overflow r is ignored and InplaceBinary
      // works from the original operands.
      if (op_ == BinOp::Add && !__builtin_add_overflow(x.IntValue(), y.IntValue(), &r)) {
        write_->Assign(fr, Value::Int(r));
        return Flow::Normal;
      }
    }
    fr.pos = pos_;
    write_->Assign(fr, InplaceBinary(op_, x, y));
    return Flow::Normal;
  }

 private:
  BinOp op_;
  XExprPtr read_;
  XTargetPtr write_;
  XExprPtr rhs_;
};

// Evaluates the container and index once and uses them for both the read and the write, so a[f()]
// += 1 calls f a single time. The old element is fetched before the right side runs.
class AugIndexNode final : public XStmt {
 public:
  AugIndexNode(Pos p, BinOp op, XExprPtr x, XExprPtr y, XExprPtr rhs)
      : XStmt(p), op_(op), x_(std::move(x)), y_(std::move(y)), rhs_(std::move(rhs)) {}
  Flow Exec(Frame& fr) const override {
    Value x = x_->Eval(fr);
    Value y = y_->Eval(fr);
    fr.pos = pos_;
    Value old = GetIndex(x, y);
    Value rhs = rhs_->Eval(fr);
    // Needed again because the right side may have moved the position since GetIndex.
    fr.pos = pos_;
    Value r = InplaceBinary(op_, old, rhs);
    // The store happens even if InplaceBinary returned the same list it was given. If SetIndex
    // fails, that list has already been extended.
    SetIndex(x, y, r);
    return Flow::Normal;
  }

 private:
  BinOp op_;
  XExprPtr x_, y_, rhs_;
};

// Same scheme as AugIndexNode for x.name op= rhs: the object is evaluated once, and the old
// attribute is read before the right side.
class AugDotNode final : public XStmt {
 public:
  AugDotNode(Pos p, BinOp op, XExprPtr x, StrObj* name, XExprPtr rhs)
      : XStmt(p), op_(op), x_(std::move(x)), name_(name), rhs_(std::move(rhs)) {}
  Flow Exec(Frame& fr) const override {
    Value x = x_->Eval(fr);
    fr.pos = pos_;
    Value old = GetAttr(*fr.th, x, name_->View());
    Value rhs = rhs_->Eval(fr);
    fr.pos = pos_;
    Value r = InplaceBinary(op_, old, rhs);
    SetAttr(*fr.th, x, name_->View(), r);
    return Flow::Normal;
  }

 private:
  BinOp op_;
  XExprPtr x_;
  StrObj* name_;
  XExprPtr rhs_;
};

class IfNode final : public XStmt {
 public:
  IfNode(Pos p, std::vector<IfBranchX> b, XBlock e) : XStmt(p), branches_(std::move(b)), else_(std::move(e)) {}
  Flow Exec(Frame& fr) const override {
    // Conditions are tested in order and stop at the first true one, so later conditions are not
    // evaluated. The else block runs only when none holds.
    for (const auto& b : branches_) {
      if (Truth(b.cond->Eval(fr))) return ExecBlock(fr, b.body);
    }
    return ExecBlock(fr, else_);
  }

 private:
  std::vector<IfBranchX> branches_;
  XBlock else_;
};

// Runs the body once per element, with direct loops for ranges and lists and a ValueIterator for
// other kinds. Break ends the loop and becomes Normal for the enclosing block; Return is passed
// up, with the value already in fr.ret. Continue needs no test, since like Normal it just goes on
// to the next element.
class ForNode final : public XStmt {
 public:
  ForNode(Pos p, XTargetPtr t, XExprPtr x, XBlock body)
      : XStmt(p), target_(std::move(t)), x_(std::move(x)), body_(std::move(body)) {}
  Flow Exec(Frame& fr) const override {
    Value x = x_->Eval(fr);
    switch (x.GetKind()) {
      case Kind::Range: {
        auto* r = x.As<RangeObj>();
        for (int64_t k = 0; k < r->len; ++k) {
          Iteration(fr);
          target_->Assign(fr, Value::Int(r->At(k)));
          Flow f = ExecBlock(fr, body_);
          if (f == Flow::Break) break;
          if (f == Flow::Return) return f;
        }
        return Flow::Normal;
      }
      case Kind::List: {
        auto* l = x.As<ListObj>();
        // A counter and not a flag, because nested loops can walk the same list; it is free to
        // change again only when the outermost one ends.
        ++l->itercount;
        // The destructor lowers the count on every way out of this scope: normal end, break,
        // return or a C++ exception from the body.
        struct Unlock {
          ListObj* l;
          ~Unlock() { --l->itercount; }
        } unlock{l};
        for (size_t k = 0; k < l->items.size(); ++k) {
          Iteration(fr);
          target_->Assign(fr, l->items[k]);
          Flow f = ExecBlock(fr, body_);
          if (f == Flow::Break) break;
          if (f == Flow::Return) return f;
        }
        return Flow::Normal;
      }
      default: break;
    }
    // As in CompNode, a value that cannot be iterated is reported at the iterable expression.
    fr.pos = x_->GetPos();
    ValueIterator it(x);
    Value v;
    while (it.Next(&v)) {
      Iteration(fr);
      target_->Assign(fr, v);
      Flow f = ExecBlock(fr, body_);
      if (f == Flow::Break) break;
      if (f == Flow::Return) return f;
    }
    return Flow::Normal;
  }

 private:
  // Called before the target is assigned, so it runs for each element even if the body is empty or
  // ends early with continue.
  static void Iteration(Frame& fr) {
    fr.th->Step();
    MaybeCollect();
  }

  XTargetPtr target_;
  XExprPtr x_;
  XBlock body_;
};

class ReturnNode final : public XStmt {
 public:
  ReturnNode(Pos p, XExprPtr x) : XStmt(p), x_(std::move(x)) {}
  Flow Exec(Frame& fr) const override {
    // A bare return has a null x_ and leaves fr.ret as it was.
    if (x_) fr.ret = x_->Eval(fr);
    return Flow::Return;
  }

 private:
  XExprPtr x_;
};

// Serves break, continue and pass, which differ only in the constant Flow they return; pass is
// Normal.
class FlowNode final : public XStmt {
 public:
  FlowNode(Pos p, Flow f) : XStmt(p), flow_(f) {}
  Flow Exec(Frame&) const override { return flow_; }

 private:
  Flow flow_;
};

// Asks the load callback for a module's members, then binds each requested name to the target at
// the same index. The position stays at the load statement for failures found here.
class LoadNode final : public XStmt {
 public:
  LoadNode(Pos p, std::string module, std::vector<std::string> names, std::vector<XTargetPtr> targets)
      : XStmt(p), module_(std::move(module)), names_(std::move(names)), targets_(std::move(targets)) {}
  Flow Exec(Frame& fr) const override {
    fr.pos = pos_;
    if (fr.th->load == nullptr) Failf("cannot load {}: load is not available", module_);
    std::vector<std::pair<std::string, Value>> members;
    std::string err;
    if (!(*fr.th->load)(module_, &members, &err)) Failf("cannot load {}: {}", module_, err);
    for (size_t i = 0; i < names_.size(); ++i) {
      const Value* found = nullptr;
      std::vector<std::string> exported;
      // Goes through all members even after a match, since the full list of names is needed for
      // the spelling hint. If a name occurs twice, the later member is used.
      for (const auto& m : members) {
        if (m.first == names_[i]) found = &m.second;
        exported.push_back(m.first);
      }
      if (found == nullptr) {
        std::string hint = NearestName(names_[i], exported);
        Failf("load: name {} not found in module {}{}", names_[i], module_,
              hint.empty() ? "" : " (did you mean " + hint + "?)");
      }
      // Targets are assigned one by one, so names that come before a missing one are already bound
      // when the error is raised.
      targets_[i]->Assign(fr, *found);
    }
    return Flow::Normal;
  }

 private:
  std::string module_;
  std::vector<std::string> names_;
  std::vector<XTargetPtr> targets_;
};

}  // namespace

// ---- factories ----

XExprPtr MakeConst(Pos p, Value v) { return std::make_unique<ConstNode>(p, std::move(v)); }
XExprPtr MakeLocal(Pos p, int slot, StrObj* name) { return std::make_unique<LocalNode>(p, slot, name); }
// Must be used for every slot that holds a cell, paired with MakeCellTarget; MakeLocal on such a
// slot would return the cell object instead of the variable's value.
XExprPtr MakeCellLocal(Pos p, int slot, StrObj* name) { return std::make_unique<CellLocalNode>(p, slot, name); }
XExprPtr MakeFree(Pos p, int index, StrObj* name) { return std::make_unique<FreeNode>(p, index, name); }
XExprPtr MakeGlobal(Pos p, int index, StrObj* name) { return std::make_unique<GlobalNode>(p, index, name); }
XExprPtr MakeNot(Pos p, XExprPtr x) { return std::make_unique<NotNode>(p, std::move(x)); }
XExprPtr MakeUnary(Pos p, Tok op, XExprPtr x) { return std::make_unique<UnaryNode>(p, op, std::move(x)); }
XExprPtr MakeBinary(Pos p, BinOp op, XExprPtr x, XExprPtr y) {
  return std::make_unique<BinaryNode>(p, op, std::move(x), std::move(y));
}
XExprPtr MakeAnd(Pos p, XExprPtr x, XExprPtr y) { return std::make_unique<AndNode>(p, std::move(x), std::move(y)); }
XExprPtr MakeOr(Pos p, XExprPtr x, XExprPtr y) { return std::make_unique<OrNode>(p, std::move(x), std::move(y)); }
XExprPtr MakeCond(Pos p, XExprPtr c, XExprPtr t, XExprPtr f) {
  return std::make_unique<CondNode>(p, std::move(c), std::move(t), std::move(f));
}
XExprPtr MakeListLit(Pos p, std::vector<XExprPtr> elems) { return std::make_unique<ListLitNode>(p, std::move(elems)); }
XExprPtr MakeTupleLit(Pos p, std::vector<XExprPtr> elems) { return std::make_unique<TupleLitNode>(p, std::move(elems)); }
// keys and values must have the same length, because the node pairs them by index.
XExprPtr MakeDictLit(Pos p, std::vector<XExprPtr> keys, std::vector<XExprPtr> values) {
  return std::make_unique<DictLitNode>(p, std::move(keys), std::move(values));
}
XExprPtr MakeIndex(Pos p, XExprPtr x, XExprPtr y) { return std::make_unique<IndexNode>(p, std::move(x), std::move(y)); }
// lo, hi and step may be null when omitted; x may not.
XExprPtr MakeSlice(Pos p, XExprPtr x, XExprPtr lo, XExprPtr hi, XExprPtr step) {
  return std::make_unique<SliceNode>(p, std::move(x), std::move(lo), std::move(hi), std::move(step));
}
XExprPtr MakeDot(Pos p, XExprPtr x, StrObj* name) { return std::make_unique<DotNode>(p, std::move(x), name); }
XExprPtr MakeCall(Pos p, XExprPtr fn, CallArgsX args) {
  return std::make_unique<CallNode>(p, std::move(fn), std::move(args));
}
XExprPtr MakeMethodCall(Pos p, XExprPtr recv, StrObj* name, CallArgsX args) {
  return std::make_unique<MethodCallNode>(p, std::move(recv), name, std::move(args));
}
XExprPtr MakeFunction(Pos p, const FuncCode* code, std::vector<XExprPtr> defaults) {
  return std::make_unique<FunctionNode>(p, code, std::move(defaults));
}
// value is evaluated only when dict is true, so a list comprehension can pass null.
XExprPtr MakeComprehension(Pos p, bool dict, std::vector<CompClauseX> clauses, XExprPtr body, XExprPtr value) {
  return std::make_unique<CompNode>(p, dict, std::move(clauses), std::move(body), std::move(value));
}

XTargetPtr MakeLocalTarget(Pos p, int slot) { return std::make_unique<LocalTarget>(p, slot); }
XTargetPtr MakeCellTarget(Pos p, int slot) { return std::make_unique<CellTarget>(p, slot); }
XTargetPtr MakeGlobalTarget(Pos p, int index) { return std::make_unique<GlobalTarget>(p, index); }
XTargetPtr MakeIndexTarget(Pos p, XExprPtr x, XExprPtr y) {
  return std::make_unique<IndexTarget>(p, std::move(x), std::move(y));
}
XTargetPtr MakeDotTarget(Pos p, XExprPtr x, StrObj* name) { return std::make_unique<DotTarget>(p, std::move(x), name); }
XTargetPtr MakeUnpackTarget(Pos p, std::vector<XTargetPtr> elems) {
  return std::make_unique<UnpackTarget>(p, std::move(elems));
}

XStmtPtr MakeExprStmt(Pos p, XExprPtr x) { return std::make_unique<ExprStmtNode>(p, std::move(x)); }
XStmtPtr MakeAssign(Pos p, XTargetPtr target, XExprPtr rhs) {
  return std::make_unique<AssignNode>(p, std::move(target), std::move(rhs));
}
// read and write must refer to the same variable; the node does not check this.
XStmtPtr MakeAugVar(Pos p, BinOp op, XExprPtr read, XTargetPtr write, XExprPtr rhs) {
  return std::make_unique<AugVarNode>(p, op, std::move(read), std::move(write), std::move(rhs));
}
XStmtPtr MakeAugIndex(Pos p, BinOp op, XExprPtr x, XExprPtr y, XExprPtr rhs) {
  return std::make_unique<AugIndexNode>(p, op, std::move(x), std::move(y), std::move(rhs));
}
XStmtPtr MakeAugDot(Pos p, BinOp op, XExprPtr x, StrObj* name, XExprPtr rhs) {
  return std::make_unique<AugDotNode>(p, op, std::move(x), name, std::move(rhs));
}
XStmtPtr MakeIf(Pos p, std::vector<IfBranchX> branches, XBlock elseBody) {
  return std::make_unique<IfNode>(p, std::move(branches), std::move(elseBody));
}
XStmtPtr MakeFor(Pos p, XTargetPtr target, XExprPtr x, XBlock body) {
  return std::make_unique<ForNode>(p, std::move(target), std::move(x), std::move(body));
}
XStmtPtr MakeReturn(Pos p, XExprPtr x) { return std::make_unique<ReturnNode>(p, std::move(x)); }
XStmtPtr MakeBreak(Pos p) { return std::make_unique<FlowNode>(p, Flow::Break); }
XStmtPtr MakeContinue(Pos p) { return std::make_unique<FlowNode>(p, Flow::Continue); }
XStmtPtr MakePass(Pos p) { return std::make_unique<FlowNode>(p, Flow::Normal); }
// names and targets must be equally long, as entry i of one is bound through entry i of the other.
XStmtPtr MakeLoad(Pos p, std::string module, std::vector<std::string> names, std::vector<XTargetPtr> targets) {
  return std::make_unique<LoadNode>(p, std::move(module), std::move(names), std::move(targets));
}

}  // namespace starlark
