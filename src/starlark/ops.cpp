#include "starlark/ops.h"

#include "starlark/builtins.h"
#include "starlark/error.h"
#include "starlark/numfmt.h"
#include "starlark/thread.h"
#include "starlark/unicode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace starlark {
namespace {

// Nesting limit of equality, ordering and hashing of nested containers.
constexpr int kMaxCompareDepth = 200;

[[noreturn]] void DepthError() { Fail("comparison exceeded maximum recursion depth"); }

}  // namespace

const char* BinOpName(BinOp op) {
  switch (op) {
    case BinOp::kAdd: return "+";
    case BinOp::kSub: return "-";
    case BinOp::kMul: return "*";
    case BinOp::kDiv: return "/";
    case BinOp::kFloorDiv: return "//";
    case BinOp::kMod: return "%";
    case BinOp::kBitAnd: return "&";
    case BinOp::kBitOr: return "|";
    case BinOp::kBitXor: return "^";
    case BinOp::kShl: return "<<";
    case BinOp::kShr: return ">>";
    case BinOp::kEq: return "==";
    case BinOp::kNe: return "!=";
    case BinOp::kLt: return "<";
    case BinOp::kGt: return ">";
    case BinOp::kLe: return "<=";
    case BinOp::kGe: return ">=";
    case BinOp::kIn: return "in";
    case BinOp::kNotIn: return "not in";
  }
  return "?";
}

const char* TypeName(const Value& v) {
  switch (v.kind()) {
    case Kind::kUnbound: return "unbound";
    case Kind::kNone: return "NoneType";
    case Kind::kBool: return "bool";
    case Kind::kInt:
    case Kind::kBigInt: return "int";
    case Kind::kFloat: return "float";
    case Kind::kString: return "string";
    case Kind::kList: return "list";
    case Kind::kTuple: return "tuple";
    case Kind::kDict: return "dict";
    case Kind::kSet: return "set";
    case Kind::kFunction: return "function";
    case Kind::kBuiltin: return "builtin_function_or_method";
    case Kind::kRange: return "range";
    case Kind::kModule: return "module";
    case Kind::kStringIter: {
      auto m = v.as<StringIterObj>()->mode;
      return (m == StringIterObj::kElems || m == StringIterObj::kElemOrds) ? "string.elems" : "string.codepoints";
    }
    case Kind::kCell: return "cell";
    case Kind::kEnv: return "env";
    case Kind::kOpaque: return v.as<OpaqueObj>()->TypeName();
  }
  return "?";
}

bool Truth(const Value& v) {
  switch (v.kind()) {
    case Kind::kUnbound:
    case Kind::kNone: return false;
    case Kind::kBool:
    case Kind::kInt: return v.int_value() != 0;
    case Kind::kFloat: return v.float_value() != 0;
    case Kind::kString: return v.as<StrObj>()->len != 0;
    case Kind::kBigInt: return true;
    case Kind::kList: return !v.as<ListObj>()->items.empty();
    case Kind::kTuple: return v.as<TupleObj>()->n != 0;
    case Kind::kDict: return !v.as<DictObj>()->ht.empty();
    case Kind::kSet: return !v.as<SetObj>()->ht.empty();
    case Kind::kRange: return v.as<RangeObj>()->len != 0;
    case Kind::kOpaque: return v.as<OpaqueObj>()->Truth();
    default: return true;
  }
}

// ---- hashing ----

namespace {

uint64_t HashBytes(const char* p, size_t n) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xff51afd7ed558ccdull);
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0xff51afd7ed558ccdull;
    h ^= h >> 32;
    p += 8;
    n -= 8;
  }
  uint64_t w = 0;
  if (n > 0) std::memcpy(&w, p, n);
  h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 29;
  h *= 0x94d049bb133111ebull;
  h ^= h >> 31;
  return h;
}

uint64_t HashFloat(double f) {
  if (std::isnan(f)) return 0x7ff8000000000001ull;
  if (std::trunc(f) == f && std::isfinite(f)) {
    if (f >= -9223372036854775808.0 && f < 9223372036854775808.0) return HashInt64(static_cast<int64_t>(f));
    return BigInt::FromDouble(f).Hash();
  }
  uint64_t bits;
  std::memcpy(&bits, &f, 8);
  return HashInt64(static_cast<int64_t>(bits ^ 0x5bd1e9955bd1e995ull));
}

uint64_t HashDepth(const Value& v, int depth) {
  switch (v.kind()) {
    case Kind::kNone: return 0x1234567;
    case Kind::kBool: return v.bool_value() ? 0x2545F491 : 0x2545F490;
    case Kind::kInt: return HashInt64(v.int_value());
    case Kind::kBigInt: return v.as<BigIntObj>()->v.Hash();
    case Kind::kFloat: return HashFloat(v.float_value());
    case Kind::kString: {
      auto* s = v.as<StrObj>();
      if (s->hash == 0) {
        uint64_t h = HashBytes(s->data(), s->len);
        s->hash = h == 0 ? 1 : h;
      }
      return s->hash;
    }
    case Kind::kTuple: {
      if (depth < 1) Fail("hash: tuple nested too deeply");
      auto* t = v.as<TupleObj>();
      uint64_t h = 0x345678 + t->n;
      for (size_t i = 0; i < t->n; ++i) {
        h = (h ^ HashDepth(t->items()[i], depth - 1)) * 1000003;
        h ^= h >> 29;
      }
      return h;
    }
    case Kind::kFunction:
    case Kind::kBuiltin: {
      auto p = reinterpret_cast<uintptr_t>(v.obj());
      return HashInt64(static_cast<int64_t>(p >> 4));
    }
    case Kind::kOpaque: {
      uint64_t h;
      if (v.as<OpaqueObj>()->Hash(&h)) return h;
      Failf("unhashable type: {}", TypeName(v));
    }
    case Kind::kList:
    case Kind::kDict:
    case Kind::kSet: Failf("unhashable type: {}", TypeName(v));
    default: Failf("unhashable: {}", TypeName(v));
  }
}

}  // namespace

uint64_t HashValue(const Value& v) {
  if (v.kind() == Kind::kString) {
    auto* s = v.as<StrObj>();
    if (s->hash != 0) return s->hash;
  }
  return HashDepth(v, kMaxCompareDepth);
}

// ---- numbers ----

namespace {

inline bool IsNumber(const Value& v) {
  return v.kind() == Kind::kInt || v.kind() == Kind::kFloat || v.kind() == Kind::kBigInt;
}

int FloatCmp(double x, double y) {
  if (x > y) return 1;
  if (x < y) return -1;
  if (x == y) return 0;
  if (x == x) return -1;  // y is NaN
  if (y == y) return 1;   // x is NaN
  return 0;
}

// Exact comparison of an int64 with a non-NaN double.
int CmpIntDouble(int64_t a, double d) {
  if (d >= 9223372036854775808.0) return -1;
  if (d < -9223372036854775808.0) return 1;
  double t = std::trunc(d);
  auto ti = static_cast<int64_t>(t);
  if (a < ti) return -1;
  if (a > ti) return 1;
  double frac = d - t;
  if (frac > 0) return -1;
  if (frac < 0) return 1;
  return 0;
}

int NumCmp(const Value& x, const Value& y) {
  Kind kx = x.kind(), ky = y.kind();
  if (kx == Kind::kInt && ky == Kind::kInt) {
    int64_t a = x.int_value(), b = y.int_value();
    return a < b ? -1 : (a > b ? 1 : 0);
  }
  if (kx == Kind::kFloat && ky == Kind::kFloat) return FloatCmp(x.float_value(), y.float_value());
  if (kx == Kind::kFloat) return -NumCmp(y, x);
  // x is an int of some size.
  if (ky == Kind::kFloat) {
    double d = y.float_value();
    if (std::isnan(d)) return -1;
    if (kx == Kind::kInt) return CmpIntDouble(x.int_value(), d);
    return x.as<BigIntObj>()->v.CompareDouble(d);
  }
  if (kx == Kind::kInt) return -y.as<BigIntObj>()->v.Sign();
  if (ky == Kind::kInt) return x.as<BigIntObj>()->v.Sign();
  return x.as<BigIntObj>()->v.Compare(y.as<BigIntObj>()->v);
}

bool CmpResult(BinOp op, int c) {
  switch (op) {
    case BinOp::kEq: return c == 0;
    case BinOp::kNe: return c != 0;
    case BinOp::kLt: return c < 0;
    case BinOp::kGt: return c > 0;
    case BinOp::kLe: return c <= 0;
    case BinOp::kGe: return c >= 0;
    default: return false;
  }
}

Value CheckedBig(const BigInt& b) {
  if (b.BitLength() > kMaxIntBits) Failf("int too large (more than {} bits)", kMaxIntBits);
  return MakeBigInt(b);
}

}  // namespace

double ToFloat(const Value& x) {
  switch (x.kind()) {
    case Kind::kFloat: return x.float_value();
    case Kind::kInt: return static_cast<double>(x.int_value());
    case Kind::kBigInt: {
      double d = x.as<BigIntObj>()->v.ToDouble();
      if (std::isinf(d)) Fail("int too large to convert to float");
      return d;
    }
    default: Failf("got {}, want float or int", TypeName(x));
  }
}

bool AsInt64(const Value& x, int64_t* out) {
  if (x.kind() != Kind::kInt) return false;
  *out = x.int_value();
  return true;
}

Value FloatToInt(double f) {
  if (std::isnan(f)) Fail("cannot convert float NaN to integer");
  if (std::isinf(f)) Fail("cannot convert float infinity to integer");
  double t = std::trunc(f);
  if (t >= -9223372036854775808.0 && t < 9223372036854775808.0) return Value::Int(static_cast<int64_t>(t));
  return MakeBigInt(BigInt::FromDouble(t));
}

int64_t IndexArg(const Value& x, const char* what) {
  if (x.kind() == Kind::kInt) return x.int_value();
  if (x.kind() == Kind::kBigInt) Failf("{}: {} out of range", what, Str(x));
  Failf("{}: got {}, want int", what, TypeName(x));
}

size_t CheckIndex(const Value& x, int64_t i, size_t n) {
  int64_t orig = i;
  auto sn = static_cast<int64_t>(n);
  if (i < 0) i += sn;
  if (i < 0 || i >= sn) {
    if (n == 0) Failf("index {} out of range: empty {}", orig, TypeName(x));
    Failf("{} index {} out of range [{}:{}]", TypeName(x), orig, -sn, sn - 1);
  }
  return static_cast<size_t>(i);
}

namespace {

Value IntArith(BinOp op, const Value& x, const Value& y) {
  if (x.kind() == Kind::kInt && y.kind() == Kind::kInt) {
    int64_t a = x.int_value(), b = y.int_value(), r;
    switch (op) {
      case BinOp::kAdd:
        if (!__builtin_add_overflow(a, b, &r)) return Value::Int(r);
        break;
      case BinOp::kSub:
        if (!__builtin_sub_overflow(a, b, &r)) return Value::Int(r);
        break;
      case BinOp::kMul:
        if (!__builtin_mul_overflow(a, b, &r)) return Value::Int(r);
        break;
      case BinOp::kFloorDiv:
        if (b == 0) Fail("floored division by zero");
        if (!(a == INT64_MIN && b == -1)) {
          int64_t q = a / b;
          if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
          return Value::Int(q);
        }
        break;
      case BinOp::kMod:
        if (b == 0) Fail("integer modulo by zero");
        if (b == -1) return Value::Int(0);
        r = a % b;
        if (r != 0 && ((r < 0) != (b < 0))) r += b;
        return Value::Int(r);
      case BinOp::kBitAnd: return Value::Int(a & b);
      case BinOp::kBitOr: return Value::Int(a | b);
      case BinOp::kBitXor: return Value::Int(a ^ b);
      default: break;
    }
  }
  BigInt a = ToBigInt(x), b = ToBigInt(y);
  switch (op) {
    case BinOp::kAdd: return CheckedBig(a + b);
    case BinOp::kSub: return CheckedBig(a - b);
    case BinOp::kMul:
      if (a.BitLength() + b.BitLength() > kMaxIntBits + 1) Failf("int too large (more than {} bits)", kMaxIntBits);
      return CheckedBig(a * b);
    case BinOp::kFloorDiv:
      if (b.Sign() == 0) Fail("floored division by zero");
      return CheckedBig(BigInt::FloorDiv(a, b));
    case BinOp::kMod:
      if (b.Sign() == 0) Fail("integer modulo by zero");
      return CheckedBig(BigInt::FloorMod(a, b));
    case BinOp::kBitAnd: return CheckedBig(a & b);
    case BinOp::kBitOr: return CheckedBig(a | b);
    case BinOp::kBitXor: return CheckedBig(a ^ b);
    default: break;
  }
  Fail("internal error: bad int operation");
}

Value FloatArith(BinOp op, double a, double b) {
  switch (op) {
    case BinOp::kAdd: return Value::Float(a + b);
    case BinOp::kSub: return Value::Float(a - b);
    case BinOp::kMul: return Value::Float(a * b);
    case BinOp::kDiv:
      if (b == 0) Fail("floating-point division by zero");
      return Value::Float(a / b);
    case BinOp::kFloorDiv:
      if (b == 0) Fail("floored division by zero");
      return Value::Float(std::floor(a / b));
    case BinOp::kMod: {
      if (b == 0) Fail("floating-point modulo by zero");
      double z = std::fmod(a, b);
      if ((a < 0) != (b < 0) && z != 0) z += b;
      return Value::Float(z);
    }
    default: break;
  }
  Fail("internal error: bad float operation");
}

Value Shift(BinOp op, const Value& x, const Value& y) {
  if (y.kind() == Kind::kBigInt) {
    if (y.as<BigIntObj>()->v.Sign() < 0) Failf("negative shift count: {}", Str(y));
    if (op == BinOp::kShl) Failf("shift count too large: {}", Str(y));
    bool neg = x.kind() == Kind::kInt ? x.int_value() < 0 : x.as<BigIntObj>()->v.Sign() < 0;
    return Value::Int(neg ? -1 : 0);
  }
  int64_t n = y.int_value();
  if (n < 0) Failf("negative shift count: {}", n);
  if (op == BinOp::kShl) {
    if (n >= 512) Failf("shift count too large: {}", n);
    if (x.kind() == Kind::kInt) {
      int64_t a = x.int_value();
      if (a == 0) return Value::Int(0);
      if (n < 63) {
        int64_t r = static_cast<int64_t>(static_cast<uint64_t>(a) << n);
        if ((r >> n) == a) return Value::Int(r);
      }
    }
    BigInt a = ToBigInt(x);
    if (a.BitLength() + static_cast<size_t>(n) > kMaxIntBits) Failf("int too large (more than {} bits)", kMaxIntBits);
    return CheckedBig(a.ShiftLeft(static_cast<size_t>(n)));
  }
  if (x.kind() == Kind::kInt) {
    int64_t a = x.int_value();
    if (n >= 64) return Value::Int(a < 0 ? -1 : 0);
    return Value::Int(a >> n);
  }
  return MakeBigInt(x.as<BigIntObj>()->v.ShiftRight(static_cast<size_t>(n)));
}

// The repeat count of `seq * n`.
int64_t RepeatCount(const Value& n) {
  if (n.kind() == Kind::kInt && n.int_value() >= INT32_MIN && n.int_value() <= INT32_MAX) return n.int_value();
  Failf("repeat count {} too large", Str(n));
}

void CheckRepeat(size_t len, int64_t n, size_t limit) {
  auto un = static_cast<uint64_t>(n);
  if (len > limit / un) Failf("excessive repeat ({} * {} elements)", len, n);
}

Value Repeat(const Value& seq, const Value& count) {
  int64_t n = RepeatCount(count);
  switch (seq.kind()) {
    case Kind::kString: {
      auto* s = seq.as<StrObj>();
      if (n <= 0 || s->len == 0) return NewString("");
      CheckRepeat(s->len, n, kMaxStringLen);
      size_t total = s->len * static_cast<size_t>(n);
      StrObj* r = StrObj::Alloc(total);
      char* p = r->data();
      for (int64_t i = 0; i < n; ++i, p += s->len) std::memcpy(p, s->data(), s->len);
      return Value::Obj(r);
    }
    case Kind::kList: {
      const auto& items = seq.as<ListObj>()->items;
      std::vector<Value> out;
      if (n > 0 && !items.empty()) {
        CheckRepeat(items.size(), n, kMaxElements);
        out.reserve(items.size() * static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) out.insert(out.end(), items.begin(), items.end());
      }
      return NewList(std::move(out));
    }
    case Kind::kTuple: {
      auto* t = seq.as<TupleObj>();
      if (n <= 0 || t->n == 0) return EmptyTuple();
      CheckRepeat(t->n, n, kMaxElements);
      size_t total = t->n * static_cast<size_t>(n);
      TupleObj* r = TupleObj::Alloc(total);
      for (size_t i = 0; i < total; ++i) r->items()[i] = t->items()[i % t->n];
      return Value::Obj(r);
    }
    default: break;
  }
  Fail("internal error: bad repeat");
}

Value Concat(const Value& x, const Value& y) {
  switch (x.kind()) {
    case Kind::kString: {
      auto* a = x.as<StrObj>();
      auto* b = y.as<StrObj>();
      if (a->len == 0) return y;
      if (b->len == 0) return x;
      StrObj* r = StrObj::Alloc(a->len + b->len);
      std::memcpy(r->data(), a->data(), a->len);
      std::memcpy(r->data() + a->len, b->data(), b->len);
      return Value::Obj(r);
    }
    case Kind::kList: {
      const auto& a = x.as<ListObj>()->items;
      const auto& b = y.as<ListObj>()->items;
      CheckElements(a.size() + b.size());
      std::vector<Value> out;
      out.reserve(a.size() + b.size());
      out.insert(out.end(), a.begin(), a.end());
      out.insert(out.end(), b.begin(), b.end());
      return NewList(std::move(out));
    }
    case Kind::kTuple: {
      auto* a = x.as<TupleObj>();
      auto* b = y.as<TupleObj>();
      if (a->n == 0) return y;
      if (b->n == 0) return x;
      TupleObj* r = TupleObj::Alloc(a->n + b->n);
      for (size_t i = 0; i < a->n; ++i) r->items()[i] = a->items()[i];
      for (size_t i = 0; i < b->n; ++i) r->items()[a->n + i] = b->items()[i];
      return Value::Obj(r);
    }
    default: break;
  }
  Fail("internal error: bad concatenation");
}

Value SetOp(BinOp op, SetObj* a, SetObj* b) {
  auto* r = new SetObj();
  Value result = Value::Obj(r);
  switch (op) {
    case BinOp::kBitOr:
      for (const auto& e : a->ht.entries())
        if (!e.key.IsUnbound()) r->ht.InsertNew(e.key, Value(), e.hash);
      for (const auto& e : b->ht.entries())
        if (!e.key.IsUnbound()) r->ht.Insert(e.key, Value());
      break;
    case BinOp::kBitAnd:
      for (const auto& e : a->ht.entries())
        if (!e.key.IsUnbound() && b->ht.Contains(e.key)) r->ht.InsertNew(e.key, Value(), e.hash);
      break;
    case BinOp::kSub:
      for (const auto& e : a->ht.entries())
        if (!e.key.IsUnbound() && !b->ht.Contains(e.key)) r->ht.InsertNew(e.key, Value(), e.hash);
      break;
    case BinOp::kBitXor:
      for (const auto& e : a->ht.entries())
        if (!e.key.IsUnbound() && !b->ht.Contains(e.key)) r->ht.InsertNew(e.key, Value(), e.hash);
      for (const auto& e : b->ht.entries())
        if (!e.key.IsUnbound() && !a->ht.Contains(e.key)) r->ht.Insert(e.key, Value());
      break;
    default: break;
  }
  return result;
}

[[noreturn]] void UnknownBinary(BinOp op, const Value& x, const Value& y) {
  Failf("unknown binary op: {} {} {}", TypeName(x), BinOpName(op), TypeName(y));
}

bool IsIntKind(Kind k) { return k == Kind::kInt || k == Kind::kBigInt; }

}  // namespace

Value Binary(BinOp op, const Value& x, const Value& y) {
  Kind kx = x.kind(), ky = y.kind();
  switch (op) {
    case BinOp::kAdd:
    case BinOp::kSub:
    case BinOp::kMul:
    case BinOp::kFloorDiv:
    case BinOp::kMod:
      if (IsIntKind(kx) && IsIntKind(ky)) return IntArith(op, x, y);
      if (IsNumber(x) && IsNumber(y)) return FloatArith(op, ToFloat(x), ToFloat(y));
      if (op == BinOp::kAdd && kx == ky && (kx == Kind::kString || kx == Kind::kList || kx == Kind::kTuple))
        return Concat(x, y);
      if (op == BinOp::kMul) {
        if (IsIntKind(kx) && (ky == Kind::kString || ky == Kind::kList || ky == Kind::kTuple)) return Repeat(y, x);
        if (IsIntKind(ky) && (kx == Kind::kString || kx == Kind::kList || kx == Kind::kTuple)) return Repeat(x, y);
      }
      if (op == BinOp::kMod && kx == Kind::kString) return Interpolate(StrView(x), y);
      if (op == BinOp::kSub && kx == Kind::kSet && ky == Kind::kSet) return SetOp(op, x.as<SetObj>(), y.as<SetObj>());
      break;
    case BinOp::kDiv:
      if (IsNumber(x) && IsNumber(y)) return FloatArith(op, ToFloat(x), ToFloat(y));
      break;
    case BinOp::kBitAnd:
    case BinOp::kBitOr:
    case BinOp::kBitXor:
      if (IsIntKind(kx) && IsIntKind(ky)) return IntArith(op, x, y);
      if (kx == Kind::kSet && ky == Kind::kSet) return SetOp(op, x.as<SetObj>(), y.as<SetObj>());
      if (op == BinOp::kBitOr && kx == Kind::kDict && ky == Kind::kDict) {
        auto* r = new DictObj();
        Value result = Value::Obj(r);
        for (const auto& e : x.as<DictObj>()->ht.entries())
          if (!e.key.IsUnbound()) r->ht.InsertNew(e.key, e.value, e.hash);
        for (const auto& e : y.as<DictObj>()->ht.entries())
          if (!e.key.IsUnbound()) r->ht.Insert(e.key, e.value);
        return result;
      }
      break;
    case BinOp::kShl:
    case BinOp::kShr:
      if (IsIntKind(kx) && IsIntKind(ky)) return Shift(op, x, y);
      break;
    case BinOp::kEq:
    case BinOp::kNe:
    case BinOp::kLt:
    case BinOp::kGt:
    case BinOp::kLe:
    case BinOp::kGe: return Value::Bool(Compare(op, x, y));
    case BinOp::kIn: return Value::Bool(Contains(y, x));
    case BinOp::kNotIn: return Value::Bool(!Contains(y, x));
  }
  Value out;
  if (kx == Kind::kOpaque && x.as<OpaqueObj>()->Binary(op, x, y, false, &out)) return out;
  if (ky == Kind::kOpaque && y.as<OpaqueObj>()->Binary(op, x, y, true, &out)) return out;
  UnknownBinary(op, x, y);
}

Value Negate(const Value& x) {
  switch (x.kind()) {
    case Kind::kInt:
      if (x.int_value() != INT64_MIN) return Value::Int(-x.int_value());
      return MakeBigInt(-BigInt(x.int_value()));
    case Kind::kBigInt: return MakeBigInt(-x.as<BigIntObj>()->v);
    case Kind::kFloat: return Value::Float(-x.float_value());
    default: Failf("unknown unary op: - {}", TypeName(x));
  }
}

Value UnaryPlus(const Value& x) {
  if (IsNumber(x)) return x;
  Failf("unknown unary op: + {}", TypeName(x));
}

Value Invert(const Value& x) {
  if (x.kind() == Kind::kInt) return Value::Int(~x.int_value());
  if (x.kind() == Kind::kBigInt) return MakeBigInt(~x.as<BigIntObj>()->v);
  Failf("unknown unary op: ~ {}", TypeName(x));
}

// ---- equality and ordering ----

namespace {

bool CompareDepth(BinOp op, const Value& x, const Value& y, int depth);

bool EqualDepth(const Value& x, const Value& y, int depth) { return CompareDepth(BinOp::kEq, x, y, depth); }

bool SeqCompare(BinOp op, const Value* a, size_t na, const Value* b, size_t nb, int depth) {
  if (na != nb && (op == BinOp::kEq || op == BinOp::kNe)) return op == BinOp::kNe;
  for (size_t i = 0; i < na && i < nb; ++i) {
    if (!EqualDepth(a[i], b[i], depth - 1)) {
      if (op == BinOp::kEq) return false;
      if (op == BinOp::kNe) return true;
      return CompareDepth(op, a[i], b[i], depth - 1);
    }
  }
  return CmpResult(op, na < nb ? -1 : (na > nb ? 1 : 0));
}

bool DictsEqual(DictObj* a, DictObj* b, int depth) {
  if (a->ht.size() != b->ht.size()) return false;
  for (const auto& e : a->ht.entries()) {
    if (e.key.IsUnbound()) continue;
    Value* v = b->ht.Find(e.key);
    if (v == nullptr || !EqualDepth(e.value, *v, depth - 1)) return false;
  }
  return true;
}

bool SubsetOf(SetObj* a, SetObj* b) {
  for (const auto& e : a->ht.entries())
    if (!e.key.IsUnbound() && !b->ht.Contains(e.key)) return false;
  return true;
}

bool RangesEqual(RangeObj* a, RangeObj* b) {
  if (a->len != b->len) return false;
  if (a->len == 0) return true;
  if (a->start != b->start) return false;
  return a->len == 1 || a->step == b->step;
}

bool CompareDepth(BinOp op, const Value& x, const Value& y, int depth) {
  Kind kx = x.kind(), ky = y.kind();
  if (IsNumber(x) && IsNumber(y)) return CmpResult(op, NumCmp(x, y));
  if (kx == ky) {
    switch (kx) {
      case Kind::kString: {
        std::string_view a = StrView(x), b = StrView(y);
        if (op == BinOp::kEq) return a == b;
        if (op == BinOp::kNe) return a != b;
        int c = a.compare(b);
        return CmpResult(op, c < 0 ? -1 : (c > 0 ? 1 : 0));
      }
      case Kind::kBool: return CmpResult(op, static_cast<int>(x.bool_value()) - static_cast<int>(y.bool_value()));
      case Kind::kNone:
        if (op == BinOp::kEq) return true;
        if (op == BinOp::kNe) return false;
        break;
      case Kind::kList: {
        if (depth < 1) DepthError();
        const auto& a = x.as<ListObj>()->items;
        const auto& b = y.as<ListObj>()->items;
        return SeqCompare(op, a.data(), a.size(), b.data(), b.size(), depth);
      }
      case Kind::kTuple: {
        if (depth < 1) DepthError();
        auto* a = x.as<TupleObj>();
        auto* b = y.as<TupleObj>();
        return SeqCompare(op, a->items(), a->n, b->items(), b->n, depth);
      }
      case Kind::kDict:
        if (op == BinOp::kEq || op == BinOp::kNe) {
          if (depth < 1) DepthError();
          return DictsEqual(x.as<DictObj>(), y.as<DictObj>(), depth) == (op == BinOp::kEq);
        }
        break;
      case Kind::kSet: {
        auto* a = x.as<SetObj>();
        auto* b = y.as<SetObj>();
        switch (op) {
          case BinOp::kEq: return a->ht.size() == b->ht.size() && SubsetOf(a, b);
          case BinOp::kNe: return !(a->ht.size() == b->ht.size() && SubsetOf(a, b));
          case BinOp::kLe: return SubsetOf(a, b);
          case BinOp::kGe: return SubsetOf(b, a);
          case BinOp::kLt: return a->ht.size() < b->ht.size() && SubsetOf(a, b);
          case BinOp::kGt: return a->ht.size() > b->ht.size() && SubsetOf(b, a);
          default: break;
        }
        break;
      }
      case Kind::kRange:
        if (op == BinOp::kEq || op == BinOp::kNe) return RangesEqual(x.as<RangeObj>(), y.as<RangeObj>()) == (op == BinOp::kEq);
        break;
      default:
        if (kx == Kind::kOpaque && std::strcmp(TypeName(x), TypeName(y)) != 0) break;
        if (op == BinOp::kEq) return x.SameAs(y);
        if (op == BinOp::kNe) return !x.SameAs(y);
        break;
    }
  }
  if (op == BinOp::kEq) return false;
  if (op == BinOp::kNe) return true;
  Failf("{} {} {} not implemented", TypeName(x), BinOpName(op), TypeName(y));
}

}  // namespace

bool Equal(const Value& a, const Value& b) { return CompareDepth(BinOp::kEq, a, b, kMaxCompareDepth); }

bool Compare(BinOp op, const Value& a, const Value& b) { return CompareDepth(op, a, b, kMaxCompareDepth); }

// ---- indexing and slicing ----

int64_t Length(const Value& x) {
  switch (x.kind()) {
    case Kind::kString: return static_cast<int64_t>(x.as<StrObj>()->len);
    case Kind::kList: return static_cast<int64_t>(x.as<ListObj>()->items.size());
    case Kind::kTuple: return static_cast<int64_t>(x.as<TupleObj>()->n);
    case Kind::kDict: return static_cast<int64_t>(x.as<DictObj>()->ht.size());
    case Kind::kSet: return static_cast<int64_t>(x.as<SetObj>()->ht.size());
    case Kind::kRange: return x.as<RangeObj>()->len;
    case Kind::kStringIter: {
      auto* it = x.as<StringIterObj>();
      if (it->Indexable()) return static_cast<int64_t>(it->str.as<StrObj>()->len);
      return -1;
    }
    default: return -1;
  }
}

Value GetIndex(const Value& x, const Value& i) {
  switch (x.kind()) {
    case Kind::kList: {
      const auto& items = x.as<ListObj>()->items;
      return items[CheckIndex(x, IndexArg(i, "list index"), items.size())];
    }
    case Kind::kTuple: {
      auto* t = x.as<TupleObj>();
      return t->items()[CheckIndex(x, IndexArg(i, "tuple index"), t->n)];
    }
    case Kind::kString: {
      auto* s = x.as<StrObj>();
      return ByteString(static_cast<unsigned char>(s->data()[CheckIndex(x, IndexArg(i, "string index"), s->len)]));
    }
    case Kind::kRange: {
      auto* r = x.as<RangeObj>();
      size_t k = CheckIndex(x, IndexArg(i, "range index"), static_cast<size_t>(r->len));
      return Value::Int(r->At(static_cast<int64_t>(k)));
    }
    case Kind::kStringIter: {
      auto* it = x.as<StringIterObj>();
      if (!it->Indexable()) break;
      auto* s = it->str.as<StrObj>();
      size_t k = CheckIndex(x, IndexArg(i, "index"), s->len);
      auto c = static_cast<unsigned char>(s->data()[k]);
      return it->mode == StringIterObj::kElems ? ByteString(c) : Value::Int(c);
    }
    case Kind::kDict: {
      Value* v = x.as<DictObj>()->ht.Find(i);
      if (v == nullptr) Failf("key {} not in dict", Repr(i));
      return *v;
    }
    default: break;
  }
  Failf("unhandled index operation {}[{}]", TypeName(x), TypeName(i));
}

void SetIndex(const Value& x, const Value& i, const Value& v) {
  switch (x.kind()) {
    case Kind::kList: {
      auto* l = x.as<ListObj>();
      size_t k = CheckIndex(x, IndexArg(i, "list index"), l->items.size());
      if (l->frozen) Fail("cannot assign to element of frozen list");
      if (l->itercount > 0) Fail("cannot assign to element of list during iteration");
      l->items[k] = v;
      return;
    }
    case Kind::kDict: {
      auto* d = x.as<DictObj>();
      if (d->frozen) Fail("cannot insert into frozen hash table");
      if (d->ht.itercount > 0) Fail("cannot insert into hash table during iteration");
      d->ht.Insert(i, v);
      return;
    }
    default: Failf("{} value does not support item assignment", TypeName(x));
  }
}

namespace {

// Slice bounds per the language: clamps into range for the given step.
void SliceIndices(const Value& lo, const Value& hi, int64_t step, int64_t n, int64_t* start, int64_t* end) {
  auto get = [&](const Value& v, const char* what, int64_t* out) {
    if (v.IsNone()) return;
    if (v.kind() == Kind::kInt) {
      *out = v.int_value();
    } else if (v.kind() == Kind::kBigInt) {
      *out = v.as<BigIntObj>()->v.Sign() < 0 ? INT64_MIN / 2 : INT64_MAX / 2;
      return;
    } else {
      Failf("invalid {} index: got {}, want int", what, TypeName(v));
    }
    if (*out < 0) *out += n;
  };
  if (step > 0) {
    *start = 0;
    *end = n;
    get(lo, "start", start);
    get(hi, "end", end);
    *start = std::clamp<int64_t>(*start, 0, n);
    *end = std::clamp<int64_t>(*end, 0, n);
    if (*end < *start) *end = *start;
  } else {
    *start = n - 1;
    *end = -1;
    get(lo, "start", start);
    get(hi, "end", end);
    *start = std::clamp<int64_t>(*start, -1, n - 1);
    *end = std::clamp<int64_t>(*end, -1, n - 1);
    if (*start < *end) *start = *end;
  }
}

}  // namespace

Value SliceValue(const Value& x, const Value& lo, const Value& hi, const Value& step_v) {
  int64_t step = 1;
  if (!step_v.IsNone()) {
    if (step_v.kind() != Kind::kInt) Failf("invalid slice step: got {}, want int", TypeName(step_v));
    step = step_v.int_value();
    if (step == 0) Fail("zero is not a valid slice step");
  }
  int64_t n = 0;
  switch (x.kind()) {
    case Kind::kString:
    case Kind::kList:
    case Kind::kTuple:
    case Kind::kRange: n = Length(x); break;
    default: Failf("invalid slice operand {}", TypeName(x));
  }
  int64_t start, end;
  SliceIndices(lo, hi, step, n, &start, &end);
  // Indices start, start+step, ... up to (not including) end.
  int64_t count = step > 0 ? (end - start + step - 1) / step : (start - end + (-step) - 1) / (-step);
  if (count < 0) count = 0;
  switch (x.kind()) {
    case Kind::kString: {
      auto* s = x.as<StrObj>();
      if (step == 1) return NewString(s->data() + start, static_cast<size_t>(end - start));
      std::string out;
      out.reserve(static_cast<size_t>(count));
      for (int64_t i = 0, k = start; i < count; ++i, k += step) out += s->data()[k];
      return NewString(out);
    }
    case Kind::kList: {
      const auto& items = x.as<ListObj>()->items;
      std::vector<Value> out;
      out.reserve(static_cast<size_t>(count));
      for (int64_t i = 0, k = start; i < count; ++i, k += step) out.push_back(items[static_cast<size_t>(k)]);
      return NewList(std::move(out));
    }
    case Kind::kTuple: {
      auto* t = x.as<TupleObj>();
      if (count == 0) return EmptyTuple();
      if (step == 1 && count == static_cast<int64_t>(t->n)) return x;
      TupleObj* r = TupleObj::Alloc(static_cast<size_t>(count));
      for (int64_t i = 0, k = start; i < count; ++i, k += step) r->items()[i] = t->items()[k];
      return Value::Obj(r);
    }
    case Kind::kRange: {
      auto* r = x.as<RangeObj>();
      int64_t nstart = r->start + start * r->step;
      int64_t nstep = r->step * step;
      // The stop is the slice's end index mapped through the range, so
      // range(10)[::-3] reads range(9, -1, -3), not range(9, -3, -3).
      int64_t nstop = r->start + end * r->step;
      return Value::Obj(new RangeObj(nstart, nstop, nstep, count));
    }
    default: break;
  }
  Fail("internal error: bad slice");
}

bool Contains(const Value& y, const Value& x) {
  switch (y.kind()) {
    case Kind::kList:
      for (const Value& e : y.as<ListObj>()->items)
        if (Equal(e, x)) return true;
      return false;
    case Kind::kTuple: {
      auto* t = y.as<TupleObj>();
      for (size_t i = 0; i < t->n; ++i)
        if (Equal(t->items()[i], x)) return true;
      return false;
    }
    case Kind::kDict:
      try {
        return y.as<DictObj>()->ht.Contains(x);
      } catch (const EvalError&) {
        return false;
      }
    case Kind::kSet: return y.as<SetObj>()->ht.Contains(x);
    case Kind::kString:
      if (x.kind() != Kind::kString) Failf("'in <string>' requires string as left operand, not {}", TypeName(x));
      return StrView(y).find(StrView(x)) != std::string_view::npos;
    case Kind::kRange: {
      auto* r = y.as<RangeObj>();
      int64_t v;
      if (x.kind() == Kind::kInt) {
        v = x.int_value();
      } else if (x.kind() == Kind::kFloat) {
        double f = x.float_value();
        if (std::isnan(f) || std::isinf(f)) return false;
        if (std::trunc(f) != f || f < -9.2e18 || f > 9.2e18) return false;
        v = static_cast<int64_t>(f);
      } else if (x.kind() == Kind::kBigInt) {
        return false;
      } else {
        Failf("'in <range>' requires integer as left operand, not {}", TypeName(x));
      }
      if (r->len == 0) return false;
      if (r->step > 0 ? (v < r->start || v >= r->stop) : (v > r->start || v <= r->stop)) return false;
      __int128 d = static_cast<__int128>(v) - r->start;
      return d % r->step == 0;
    }
    default: break;
  }
  Failf("unknown binary op: {} in {}", TypeName(x), TypeName(y));
}

// ---- iteration ----

ValueIterator::ValueIterator(const Value& x) {
  Init(x);
  if (mode_ == kNone) Failf("{} value is not iterable", TypeName(x));
}

ValueIterator::ValueIterator(const Value& x, std::nothrow_t) { Init(x); }

void ValueIterator::Init(const Value& x) {
  x_ = x;
  switch (x.kind()) {
    case Kind::kList:
      mode_ = kList;
      ++x.as<ListObj>()->itercount;
      break;
    case Kind::kTuple:
      mode_ = kTuple;
      n_ = x.as<TupleObj>()->n;
      break;
    case Kind::kDict:
      mode_ = kHash;
      ++x.as<DictObj>()->ht.itercount;
      break;
    case Kind::kSet:
      mode_ = kHash;
      ++x.as<SetObj>()->ht.itercount;
      break;
    case Kind::kRange:
      mode_ = kRange;
      n_ = static_cast<size_t>(x.as<RangeObj>()->len);
      break;
    case Kind::kStringIter: {
      auto* it = x.as<StringIterObj>();
      n_ = it->str.as<StrObj>()->len;
      switch (it->mode) {
        case StringIterObj::kElems: mode_ = kBytes; break;
        case StringIterObj::kElemOrds: mode_ = kByteOrds; break;
        case StringIterObj::kCodepoints: mode_ = kCodepoints; break;
        case StringIterObj::kCodepointOrds: mode_ = kCodepointOrds; break;
      }
      break;
    }
    case Kind::kOpaque:
      other_ = x.as<OpaqueObj>()->Iterate();
      if (other_) mode_ = kOther;
      break;
    default: break;
  }
}

ValueIterator::~ValueIterator() {
  switch (mode_) {
    case kList: --x_.as<ListObj>()->itercount; break;
    case kHash:
      if (x_.kind() == Kind::kDict) {
        --x_.as<DictObj>()->ht.itercount;
      } else {
        --x_.as<SetObj>()->ht.itercount;
      }
      break;
    default: break;
  }
}

bool ValueIterator::Next(Value* out) {
  switch (mode_) {
    case kNone: return false;
    case kList: {
      const auto& items = x_.as<ListObj>()->items;
      if (i_ >= items.size()) return false;
      *out = items[i_++];
      return true;
    }
    case kTuple:
      if (i_ >= n_) return false;
      *out = x_.as<TupleObj>()->items()[i_++];
      return true;
    case kHash: {
      const auto& entries = x_.kind() == Kind::kDict ? x_.as<DictObj>()->ht.entries() : x_.as<SetObj>()->ht.entries();
      while (i_ < entries.size() && entries[i_].key.IsUnbound()) ++i_;
      if (i_ >= entries.size()) return false;
      *out = entries[i_++].key;
      return true;
    }
    case kRange:
      if (i_ >= n_) return false;
      *out = Value::Int(x_.as<RangeObj>()->At(static_cast<int64_t>(i_++)));
      return true;
    case kBytes:
    case kByteOrds: {
      if (i_ >= n_) return false;
      auto c = static_cast<unsigned char>(x_.as<StringIterObj>()->str.as<StrObj>()->data()[i_++]);
      *out = mode_ == kBytes ? ByteString(c) : Value::Int(c);
      return true;
    }
    case kCodepoints:
    case kCodepointOrds: {
      if (i_ >= n_) return false;
      std::string_view s = x_.as<StringIterObj>()->str.as<StrObj>()->view();
      uint32_t cp;
      size_t w = DecodeRune(s, i_, &cp);
      if (mode_ == kCodepointOrds) {
        *out = Value::Int(cp);
      } else if (cp == kReplacementChar && w == 1) {
        *out = NewString("\xEF\xBF\xBD");
      } else {
        *out = NewString(s.substr(i_, w));
      }
      i_ += w;
      return true;
    }
    case kOther: return other_->Next(out);
  }
  return false;
}

bool IsIterable(const Value& x) {
  ValueIterator it(x, std::nothrow);
  return it.ok();
}

std::vector<Value> CollectIterable(const Value& x) {
  std::vector<Value> out;
  switch (x.kind()) {
    case Kind::kList: return x.as<ListObj>()->items;
    case Kind::kTuple: {
      auto* t = x.as<TupleObj>();
      out.assign(t->items(), t->items() + t->n);
      return out;
    }
    default: break;
  }
  int64_t n = Length(x);
  if (n > 0) {
    CheckElements(static_cast<size_t>(n));
    out.reserve(static_cast<size_t>(n));
  }
  ValueIterator it(x);
  Value v;
  while (it.Next(&v)) {
    out.push_back(std::move(v));
    if (out.size() > kMaxElements) CheckElements(out.size());
  }
  return out;
}

// ---- attributes ----

bool TryGetAttr(Thread& th, const Value& x, std::string_view name, Value* out) {
  switch (x.kind()) {
    case Kind::kString:
    case Kind::kList:
    case Kind::kDict:
    case Kind::kSet: {
      const MethodDef* m = FindMethod(x.kind(), name);
      if (m == nullptr) return false;
      *out = NewBoundMethod(m->name, m->fn, x);
      return true;
    }
    case Kind::kModule: {
      const Value* v = x.as<ModuleObj>()->Find(name);
      if (v == nullptr) return false;
      *out = *v;
      return true;
    }
    case Kind::kOpaque: return x.as<OpaqueObj>()->GetAttr(th, name, out);
    default: return false;
  }
}

Value GetAttr(Thread& th, const Value& x, std::string_view name) {
  Value out;
  if (TryGetAttr(th, x, name, &out)) return out;
  std::string msg = fmt::format("{} has no .{} field or method", TypeName(x), name);
  std::string hint = NearestName(name, AttrNames(x));
  if (!hint.empty()) msg += fmt::format(" (did you mean .{}?)", hint);
  Fail(std::move(msg));
}

void SetAttr(Thread& th, const Value& x, std::string_view name, const Value& v) {
  if (x.kind() == Kind::kOpaque) {
    if (x.as<OpaqueObj>()->SetAttr(th, name, v)) return;
    std::string msg = fmt::format("{} has no .{} field", TypeName(x), name);
    std::string hint = NearestName(name, AttrNames(x));
    if (!hint.empty()) msg += fmt::format(" (did you mean .{}?)", hint);
    Fail(std::move(msg));
  }
  Failf("can't assign to .{} field of {}", name, TypeName(x));
}

std::vector<std::string> AttrNames(const Value& x) {
  std::vector<std::string> names;
  if (const auto* methods = MethodsOf(x.kind())) {
    for (const auto& m : *methods) names.emplace_back(m.name);
  } else if (x.kind() == Kind::kModule) {
    for (const auto& m : x.as<ModuleObj>()->members) names.emplace_back(m.first->view());
  } else if (x.kind() == Kind::kOpaque) {
    names = x.as<OpaqueObj>()->AttrNames();
    std::sort(names.begin(), names.end());
  }
  return names;
}

// ---- freezing ----

namespace {

class FreezePusher final : public RefVisitor {
 public:
  explicit FreezePusher(std::vector<Object*>* stack) : stack_(stack) {}
  void Visit(Object* o) override { Push(o); }
  void Push(Object* o) {
    if (o->frozen) return;
    o->frozen = true;
    stack_->push_back(o);
  }

 private:
  std::vector<Object*>* stack_;
};

}  // namespace

void Freeze(const Value& v) {
  if (!v.IsHeap()) return;
  std::vector<Object*> stack;
  FreezePusher pusher(&stack);
  pusher.Push(v.obj());
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    if (o->kind == Kind::kFunction) {
      // Defaults and captured variables, not the defining file's globals.
      auto* f = static_cast<FunctionObj*>(o);
      for (const Value& d : f->defaults) VisitValue(pusher, d);
      for (const Value& c : f->freevars) VisitValue(pusher, c);
    } else if (o->tracked && o->kind != Kind::kEnv) {
      static_cast<Container*>(o)->Traverse(pusher);
    }
  }
}

// ---- spelling ----

namespace {

std::string Fold(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '_') continue;
    out += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  }
  return out;
}

size_t Levenshtein(const std::string& a, const std::string& b) {
  std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
    }
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

}  // namespace

std::string NearestName(std::string_view x, const std::vector<std::string>& candidates) {
  std::string fx = Fold(x);
  std::string best;
  size_t best_d = (fx.size() + 1) / 2;
  for (const auto& c : candidates) {
    size_t d = Levenshtein(fx, Fold(c));
    if (d < best_d) {
      best_d = d;
      best = c;
    }
  }
  return best;
}

}  // namespace starlark
