/*
 * Implements the operators of Starlark values: arithmetic, comparison, hashing, indexing, slicing,
 * iteration, attribute access and freezing. Binary dispatches on the kinds of both operands and
 * hands the work to helpers for ints, floats, sequences or sets, offering it to Opaque operands
 * when no built-in rule fits. Integers stay in int64 while results fit and move to BigInt on
 * overflow, and both forms share one type name. Equality and hashing must agree, because dicts and
 * sets rely on both. Iterators raise a container's itercount while they live, and SetIndex refuses
 * to write while that count or the frozen flag is set.
 */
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
    case BinOp::Add: return "+";
    case BinOp::Sub: return "-";
    case BinOp::Mul: return "*";
    case BinOp::Div: return "/";
    case BinOp::FloorDiv: return "//";
    case BinOp::Mod: return "%";
    case BinOp::BitAnd: return "&";
    case BinOp::BitOr: return "|";
    case BinOp::BitXor: return "^";
    case BinOp::Shl: return "<<";
    case BinOp::Shr: return ">>";
    case BinOp::Eq: return "==";
    case BinOp::Ne: return "!=";
    case BinOp::Lt: return "<";
    case BinOp::Gt: return ">";
    case BinOp::Le: return "<=";
    case BinOp::Ge: return ">=";
    case BinOp::In: return "in";
    case BinOp::NotIn: return "not in";
  }
  return "?";
}

// Int and BigInt share the name "int", so scripts can't tell which representation a number has.
// Opaque objects supply their own name, which CompareDepth also uses to decide whether two of them
// are comparable.
const char* TypeName(const Value& v) {
  switch (v.GetKind()) {
    case Kind::Unbound: return "unbound";
    case Kind::None: return "NoneType";
    case Kind::Bool: return "bool";
    case Kind::Int:
    case Kind::BigInt: return "int";
    case Kind::Float: return "float";
    case Kind::String: return "string";
    case Kind::List: return "list";
    case Kind::Tuple: return "tuple";
    case Kind::Dict: return "dict";
    case Kind::Set: return "set";
    case Kind::Function: return "function";
    case Kind::Builtin: return "builtin_function_or_method";
    case Kind::Range: return "range";
    case Kind::Module: return "module";
    case Kind::StringIter: {
      auto m = v.As<StringIterObj>()->mode;
      return (m == StringIterObj::Elems || m == StringIterObj::ElemOrds) ? "string.elems" : "string.codepoints";
    }
    case Kind::Cell: return "cell";
    case Kind::Env: return "env";
    case Kind::Opaque: return v.As<OpaqueObj>()->TypeName();
  }
  return "?";
}

// BigInt needs no zero test because zero fits in an Int. NaN is true, since NaN != 0 holds. Kinds
// that reach the default are true whatever they hold, so a StringIter over an empty string is
// still true.
bool Truth(const Value& v) {
  switch (v.GetKind()) {
    case Kind::Unbound:
    case Kind::None: return false;
    case Kind::Bool:
    case Kind::Int: return v.IntValue() != 0;
    case Kind::Float: return v.FloatValue() != 0;
    case Kind::String: return v.As<StrObj>()->len != 0;
    case Kind::BigInt: return true;
    case Kind::List: return !v.As<ListObj>()->items.empty();
    case Kind::Tuple: return v.As<TupleObj>()->n != 0;
    case Kind::Dict: return !v.As<DictObj>()->ht.empty();
    case Kind::Set: return !v.As<SetObj>()->ht.empty();
    case Kind::Range: return v.As<RangeObj>()->len != 0;
    case Kind::Opaque: return v.As<OpaqueObj>()->Truth();
    default: return true;
  }
}

// ---- hashing ----

namespace {

// Consumes eight bytes per round, then the zero-padded tail. The length is mixed into the seed
// because padding alone would make "a" and "a\0" produce the same tail word.
uint64_t HashBytes(const char* p, size_t n) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xff51afd7ed558ccdull);
  while (n >= 8) {
    uint64_t w;
    // memcpy rather than a pointer cast, since p may not be aligned for a uint64_t.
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
    // The upper bound is strict because 2^63 is exactly representable as a double but doesn't fit
    // in int64_t, and casting it would be undefined.
    if (f >= -9223372036854775808.0 && f < 9223372036854775808.0) return HashInt64(static_cast<int64_t>(f));
    return BigInt::FromDouble(f).Hash();
  }
  // What remains is fractional or infinite and equals no integer, so hashing the raw bits can't
  // break agreement with int hashes.
  uint64_t bits;
  std::memcpy(&bits, &f, 8);
  return HashInt64(static_cast<int64_t>(bits ^ 0x5bd1e9955bd1e995ull));
}

// Hashes by content for values and tuples, and by address for functions and builtins, which
// compare by identity. Mutable containers fail even when frozen. The depth budget drops by one per
// tuple level and guards the C++ stack.
uint64_t HashDepth(const Value& v, int depth) {
  switch (v.GetKind()) {
    case Kind::None: return 0x1234567;
    case Kind::Bool: return v.BoolValue() ? 0x2545F491 : 0x2545F490;
    case Kind::Int: return HashInt64(v.IntValue());
    case Kind::BigInt: return v.As<BigIntObj>()->v.Hash();
    case Kind::Float: return HashFloat(v.FloatValue());
    case Kind::String: {
      auto* s = v.As<StrObj>();
      // Zero in the cached field means "not computed yet", so a computed hash of 0 is stored as 1.
      // Without that, such a string would be rehashed on each lookup.
      if (s->hash == 0) {
        uint64_t h = HashBytes(s->data(), s->len);
        s->hash = h == 0 ? 1 : h;
      }
      return s->hash;
    }
    case Kind::Tuple: {
      if (depth < 1) Fail("hash: tuple nested too deeply");
      auto* t = v.As<TupleObj>();
      uint64_t h = 0x345678 + t->n;
      for (size_t i = 0; i < t->n; ++i) {
        h = (h ^ HashDepth(t->Items()[i], depth - 1)) * 1000003;
        h ^= h >> 29;
      }
      return h;
    }
    case Kind::Function:
    case Kind::Builtin: {
      auto p = reinterpret_cast<uintptr_t>(v.Obj());
      return HashInt64(static_cast<int64_t>(p >> 4));
    }
    case Kind::Opaque: {
      uint64_t h;
      if (v.As<OpaqueObj>()->Hash(&h)) return h;
      Failf("unhashable type: {}", TypeName(v));
    }
    case Kind::List:
    case Kind::Dict:
    case Kind::Set: Failf("unhashable type: {}", TypeName(v));
    default: Failf("unhashable: {}", TypeName(v));
  }
}

}  // namespace

// Strings with a cached hash return straight away, which keeps repeated lookups with the same
// string object cheap.
uint64_t HashValue(const Value& v) {
  if (v.GetKind() == Kind::String) {
    auto* s = v.As<StrObj>();
    if (s->hash != 0) return s->hash;
  }
  return HashDepth(v, kMaxCompareDepth);
}

// ---- numbers ----

namespace {

// Bool is not a number here, so True + 1 is an unknown operation and True == 1 is false.
inline bool IsNumber(const Value& v) {
  return v.GetKind() == Kind::Int || v.GetKind() == Kind::Float || v.GetKind() == Kind::BigInt;
}

// Gives floats a total order in which NaN equals NaN and lies above everything else, including
// infinity. So nan == nan is true here, unlike in C++, and 1.0 < nan is true.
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
  // The range is tested first because casting a double outside int64 is undefined. Converting a to
  // double instead would lose precision: 9007199254740993 would round to 9007199254740992 and
  // compare equal to that float, whereas here it is correctly larger.
  if (d >= 9223372036854775808.0) return -1;
  if (d < -9223372036854775808.0) return 1;
  double t = std::trunc(d);
  auto ti = static_cast<int64_t>(t);
  if (a < ti) return -1;
  if (a > ti) return 1;
  // The whole parts are equal, so the fraction decides. For 3 against 3.5 the fraction is 0.5 and
  // the int is smaller; for -3 against -3.5 it is -0.5 and the int is larger.
  double frac = d - t;
  if (frac > 0) return -1;
  if (frac < 0) return 1;
  return 0;
}

// Returns -1, 0 or 1 style results for any pair of number kinds without rounding ints to floats.
// Both arguments must satisfy IsNumber, since the last branches assume a BigInt.
int NumCmp(const Value& x, const Value& y) {
  Kind kx = x.GetKind(), ky = y.GetKind();
  if (kx == Kind::Int && ky == Kind::Int) {
    int64_t a = x.IntValue(), b = y.IntValue();
    return a < b ? -1 : (a > b ? 1 : 0);
  }
  if (kx == Kind::Float && ky == Kind::Float) return FloatCmp(x.FloatValue(), y.FloatValue());
  // Swapping the operands leaves only the int-first mixed case to write. NaN keeps its place: for
  // nan against 5, the swapped call returns -1 and the negation makes NaN the larger.
  if (kx == Kind::Float) return -NumCmp(y, x);
  // x is an int of some size.
  if (ky == Kind::Float) {
    double d = y.FloatValue();
    if (std::isnan(d)) return -1;
    if (kx == Kind::Int) return CmpIntDouble(x.IntValue(), d);
    return x.As<BigIntObj>()->v.CompareDouble(d);
  }
  // Relies on a BigIntObj lying outside the int64 range: its sign alone then tells whether it is
  // above or below any Int. A BigIntObj holding a small value would compare wrongly here.
  if (kx == Kind::Int) return -y.As<BigIntObj>()->v.Sign();
  if (ky == Kind::Int) return x.As<BigIntObj>()->v.Sign();
  return x.As<BigIntObj>()->v.Compare(y.As<BigIntObj>()->v);
}

bool CmpResult(BinOp op, int c) {
  switch (op) {
    case BinOp::Eq: return c == 0;
    case BinOp::Ne: return c != 0;
    case BinOp::Lt: return c < 0;
    case BinOp::Gt: return c > 0;
    case BinOp::Le: return c <= 0;
    case BinOp::Ge: return c >= 0;
    default: return false;
  }
}

// Enforces the size limit on integer results that can grow, so a script can't build numbers of
// unbounded size by repeated arithmetic.
Value CheckedBig(const BigInt& b) {
  if (b.BitLength() > kMaxIntBits) Failf("int too large (more than {} bits)", kMaxIntBits);
  return MakeBigInt(b);
}

}  // namespace

// Ints beyond 2^53 may be rounded. A BigInt too large for a double fails instead of turning into
// infinity, so mixed arithmetic such as a huge int plus 1.0 raises an error.
double ToFloat(const Value& x) {
  switch (x.GetKind()) {
    case Kind::Float: return x.FloatValue();
    case Kind::Int: return static_cast<double>(x.IntValue());
    case Kind::BigInt: {
      double d = x.As<BigIntObj>()->v.ToDouble();
      if (std::isinf(d)) Fail("int too large to convert to float");
      return d;
    }
    default: Failf("got {}, want float or int", TypeName(x));
  }
}

// Returns false and leaves *out untouched for anything but an Int, including a BigInt, so a caller
// must not read *out after a false result.
bool AsInt64(const Value& x, int64_t* out) {
  if (x.GetKind() != Kind::Int) return false;
  *out = x.IntValue();
  return true;
}

// Truncates toward zero, so -2.7 becomes -2. NaN and infinity are rejected first because no
// integer represents them.
Value FloatToInt(double f) {
  if (std::isnan(f)) Fail("cannot convert float NaN to integer");
  if (std::isinf(f)) Fail("cannot convert float infinity to integer");
  double t = std::trunc(f);
  if (t >= -9223372036854775808.0 && t < 9223372036854775808.0) return Value::Int(static_cast<int64_t>(t));
  return MakeBigInt(BigInt::FromDouble(t));
}

// A BigInt is an int to the script, so it gets a range error rather than a type error. The result
// is not checked against a length; CheckIndex does that.
int64_t IndexArg(const Value& x, const char* what) {
  if (x.GetKind() == Kind::Int) return x.IntValue();
  if (x.GetKind() == Kind::BigInt) Failf("{}: {} out of range", what, Str(x));
  Failf("{}: got {}, want int", what, TypeName(x));
}

// Maps a possibly negative index to an offset. With n = 3, index -1 becomes 2 and the accepted
// range is -3 to 2. The error quotes the index as the caller gave it, which is why the original is
// kept.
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

// Tries int64 first and falls through to BigInt when the result doesn't fit. Both operands must be
// ints, small or big, and op must not be Div or a shift.
Value IntArith(BinOp op, const Value& x, const Value& y) {
  if (x.GetKind() == Kind::Int && y.GetKind() == Kind::Int) {
    int64_t a = x.IntValue(), b = y.IntValue(), r;
    switch (op) {
      case BinOp::Add:
        if (!__builtin_add_overflow(a, b, &r)) return Value::Int(r);
        break;
      case BinOp::Sub:
        if (!__builtin_sub_overflow(a, b, &r)) return Value::Int(r);
        break;
      case BinOp::Mul:
        if (!__builtin_mul_overflow(a, b, &r)) return Value::Int(r);
        break;
      case BinOp::FloorDiv:
        if (b == 0) Fail("floored division by zero");
        // INT64_MIN / -1 is 2^63, which overflows int64 and is undefined in C++, so that single
        // pair goes to the BigInt path.
        if (!(a == INT64_MIN && b == -1)) {
          int64_t q = a / b;
          // C++ division truncates toward zero, while the language floors. For -7 // 2, a / b is
          // -3 with a remainder and the signs differ, so the result becomes -4.
          if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
          return Value::Int(q);
        }
        break;
      case BinOp::Mod:
        if (b == 0) Fail("integer modulo by zero");
        // Anything modulo -1 is 0. Answering early avoids INT64_MIN % -1, which is undefined in
        // C++.
        if (b == -1) return Value::Int(0);
        r = a % b;
        // The result takes the sign of the divisor. -7 % 2 starts as -1 and becomes 1; 7 % -2
        // starts as 1 and becomes -1. This keeps a == (a // b) * b + a % b true together with the
        // floored quotient.
        if (r != 0 && ((r < 0) != (b < 0))) r += b;
        return Value::Int(r);
      case BinOp::BitAnd: return Value::Int(a & b);
      case BinOp::BitOr: return Value::Int(a | b);
      case BinOp::BitXor: return Value::Int(a ^ b);
      default: break;
    }
  }
  BigInt a = ToBigInt(x), b = ToBigInt(y);
  switch (op) {
    case BinOp::Add: return CheckedBig(a + b);
    case BinOp::Sub: return CheckedBig(a - b);
    case BinOp::Mul:
      // A product has at least the sum of both bit lengths minus one bits, so beyond this bound it
      // is certain to exceed the limit. Testing first avoids doing a huge multiplication only to
      // discard it; CheckedBig settles the borderline case.
      if (a.BitLength() + b.BitLength() > kMaxIntBits + 1) Failf("int too large (more than {} bits)", kMaxIntBits);
      return CheckedBig(a * b);
    case BinOp::FloorDiv:
      if (b.Sign() == 0) Fail("floored division by zero");
      return CheckedBig(BigInt::FloorDiv(a, b));
    case BinOp::Mod:
      if (b.Sign() == 0) Fail("integer modulo by zero");
      return CheckedBig(BigInt::FloorMod(a, b));
    case BinOp::BitAnd: return CheckedBig(a & b);
    case BinOp::BitOr: return CheckedBig(a | b);
    case BinOp::BitXor: return CheckedBig(a ^ b);
    default: break;
  }
  Fail("internal error: bad int operation");
}

Value FloatArith(BinOp op, double a, double b) {
  switch (op) {
    case BinOp::Add: return Value::Float(a + b);
    case BinOp::Sub: return Value::Float(a - b);
    case BinOp::Mul: return Value::Float(a * b);
    case BinOp::Div:
      if (b == 0) Fail("floating-point division by zero");
      return Value::Float(a / b);
    case BinOp::FloorDiv:
      if (b == 0) Fail("floored division by zero");
      return Value::Float(std::floor(a / b));
    case BinOp::Mod: {
      if (b == 0) Fail("floating-point modulo by zero");
      double z = std::fmod(a, b);
      // fmod gives the sign of the dividend, but the language wants the sign of the divisor: -7.0
      // % 2.0 starts as -1.0 and becomes 1.0. A zero remainder is left alone, or it would turn
      // into b.
      if ((a < 0) != (b < 0) && z != 0) z += b;
      return Value::Float(z);
    }
    default: break;
  }
  Fail("internal error: bad float operation");
}

// Both operands must be ints. Right shifts of any non-negative size succeed, while left shifts are
// limited by the count and by the size of the result.
Value Shift(BinOp op, const Value& x, const Value& y) {
  if (y.GetKind() == Kind::BigInt) {
    if (y.As<BigIntObj>()->v.Sign() < 0) Failf("negative shift count: {}", Str(y));
    if (op == BinOp::Shl) Failf("shift count too large: {}", Str(y));
    // Shifting right by such a count moves out all the value bits and leaves the sign, hence -1
    // for negative numbers and 0 for others.
    bool neg = x.GetKind() == Kind::Int ? x.IntValue() < 0 : x.As<BigIntObj>()->v.Sign() < 0;
    return Value::Int(neg ? -1 : 0);
  }
  int64_t n = y.IntValue();
  if (n < 0) Failf("negative shift count: {}", n);
  if (op == BinOp::Shl) {
    // The count is tested before the operand, so even 0 << 512 fails.
    if (n >= 512) Failf("shift count too large: {}", n);
    if (x.GetKind() == Kind::Int) {
      int64_t a = x.IntValue();
      if (a == 0) return Value::Int(0);
      if (n < 63) {
        // Shifts as unsigned to avoid signed overflow, then shifts back to see whether bits were
        // lost. 1 << 62 returns to 1 and is kept; 3 << 62 comes back as -1, so it is redone with
        // BigInt.
        int64_t r = static_cast<int64_t>(static_cast<uint64_t>(a) << n);
        if ((r >> n) == a) return Value::Int(r);
      }
    }
    BigInt a = ToBigInt(x);
    if (a.BitLength() + static_cast<size_t>(n) > kMaxIntBits) Failf("int too large (more than {} bits)", kMaxIntBits);
    return CheckedBig(a.ShiftLeft(static_cast<size_t>(n)));
  }
  if (x.GetKind() == Kind::Int) {
    int64_t a = x.IntValue();
    // C++ leaves shifts by 64 or more undefined, so the result is spelled out.
    if (n >= 64) return Value::Int(a < 0 ? -1 : 0);
    return Value::Int(a >> n);
  }
  return MakeBigInt(x.As<BigIntObj>()->v.ShiftRight(static_cast<size_t>(n)));
}

// The repeat count of `seq * n`.
int64_t RepeatCount(const Value& n) {
  // Counts outside the 32-bit range fail before the sequence is looked at, so an oversized count
  // is an error even for an empty sequence, and so is a very negative one.
  if (n.GetKind() == Kind::Int && n.IntValue() >= INT32_MIN && n.IntValue() <= INT32_MAX) return n.IntValue();
  Failf("repeat count {} too large", Str(n));
}

// Needs n > 0, since it divides by n; Repeat handles zero and negative counts first. Dividing the
// limit avoids overflow in len * n. With a limit of 10, a length of 3 passes for n = 3 (10 / 3 is
// 3) and fails for n = 4 (10 / 4 is 2).
void CheckRepeat(size_t len, int64_t n, size_t limit) {
  auto un = static_cast<uint64_t>(n);
  if (len > limit / un) Failf("excessive repeat ({} * {} elements)", len, n);
}

// Zero and negative counts give an empty sequence of the same kind. The size is checked before
// allocation, so an excessive repeat fails without claiming the memory.
Value Repeat(const Value& seq, const Value& count) {
  int64_t n = RepeatCount(count);
  switch (seq.GetKind()) {
    case Kind::String: {
      auto* s = seq.As<StrObj>();
      if (n <= 0 || s->len == 0) return NewString("");
      CheckRepeat(s->len, n, kMaxStringLen);
      size_t total = s->len * static_cast<size_t>(n);
      StrObj* r = StrObj::Alloc(total);
      char* p = r->data();
      for (int64_t i = 0; i < n; ++i, p += s->len) std::memcpy(p, s->data(), s->len);
      return Value::Obj(r);
    }
    case Kind::List: {
      const auto& items = seq.As<ListObj>()->items;
      std::vector<Value> out;
      if (n > 0 && !items.empty()) {
        CheckRepeat(items.size(), n, kMaxElements);
        out.reserve(items.size() * static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) out.insert(out.end(), items.begin(), items.end());
      }
      // A list result is a new object even when it is empty, because lists are mutable and must
      // not be shared. The empty tuple needs no such care.
      return NewList(std::move(out));
    }
    case Kind::Tuple: {
      auto* t = seq.As<TupleObj>();
      if (n <= 0 || t->n == 0) return EmptyTuple();
      CheckRepeat(t->n, n, kMaxElements);
      size_t total = t->n * static_cast<size_t>(n);
      TupleObj* r = TupleObj::Alloc(total);
      // The modulo restarts at the first element after each copy: for a two-element tuple repeated
      // twice, i = 0, 1, 2, 3 reads 0, 1, 0, 1.
      for (size_t i = 0; i < total; ++i) r->Items()[i] = t->Items()[i % t->n];
      return Value::Obj(r);
    }
    default: break;
  }
  Fail("internal error: bad repeat");
}

// Both operands must have the same kind, which Binary checks; y is cast on the strength of x's
// kind alone. Strings and tuples may return an operand unchanged when the other is empty, but a
// list is copied regardless, so that changing the result doesn't affect an operand.
Value Concat(const Value& x, const Value& y) {
  switch (x.GetKind()) {
    case Kind::String: {
      auto* a = x.As<StrObj>();
      auto* b = y.As<StrObj>();
      if (a->len == 0) return y;
      if (b->len == 0) return x;
      StrObj* r = StrObj::Alloc(a->len + b->len);
      std::memcpy(r->data(), a->data(), a->len);
      std::memcpy(r->data() + a->len, b->data(), b->len);
      return Value::Obj(r);
    }
    case Kind::List: {
      const auto& a = x.As<ListObj>()->items;
      const auto& b = y.As<ListObj>()->items;
      CheckElements(a.size() + b.size());
      std::vector<Value> out;
      out.reserve(a.size() + b.size());
      out.insert(out.end(), a.begin(), a.end());
      out.insert(out.end(), b.begin(), b.end());
      return NewList(std::move(out));
    }
    case Kind::Tuple: {
      auto* a = x.As<TupleObj>();
      auto* b = y.As<TupleObj>();
      if (a->n == 0) return y;
      if (b->n == 0) return x;
      TupleObj* r = TupleObj::Alloc(a->n + b->n);
      for (size_t i = 0; i < a->n; ++i) r->Items()[i] = a->Items()[i];
      for (size_t i = 0; i < b->n; ++i) r->Items()[a->n + i] = b->Items()[i];
      return Value::Obj(r);
    }
    default: break;
  }
  Fail("internal error: bad concatenation");
}

// Builds a new set and leaves both operands alone. Entries with an unbound key are holes in the
// table and must be skipped. Keys from a are distinct and go into an empty result, so they use
// InsertNew with their stored hash; keys from b go through Insert. For example, {1, 2} ^ {2, 3}
// adds 1 from the first loop and 3 from the second.
Value SetOp(BinOp op, SetObj* a, SetObj* b) {
  auto* r = new SetObj();
  Value result = Value::Obj(r);
  switch (op) {
    case BinOp::BitOr:
      for (const auto& e : a->ht.Entries())
        if (!e.key.IsUnbound()) r->ht.InsertNew(e.key, Value(), e.hash);
      for (const auto& e : b->ht.Entries())
        if (!e.key.IsUnbound()) r->ht.Insert(e.key, Value());
      break;
    case BinOp::BitAnd:
      for (const auto& e : a->ht.Entries())
        if (!e.key.IsUnbound() && b->ht.Contains(e.key)) r->ht.InsertNew(e.key, Value(), e.hash);
      break;
    case BinOp::Sub:
      for (const auto& e : a->ht.Entries())
        if (!e.key.IsUnbound() && !b->ht.Contains(e.key)) r->ht.InsertNew(e.key, Value(), e.hash);
      break;
    case BinOp::BitXor:
      for (const auto& e : a->ht.Entries())
        if (!e.key.IsUnbound() && !b->ht.Contains(e.key)) r->ht.InsertNew(e.key, Value(), e.hash);
      for (const auto& e : b->ht.Entries())
        if (!e.key.IsUnbound() && !a->ht.Contains(e.key)) r->ht.Insert(e.key, Value());
      break;
    default: break;
  }
  return result;
}

[[noreturn]] void UnknownBinary(BinOp op, const Value& x, const Value& y) {
  Failf("unknown binary op: {} {} {}", TypeName(x), BinOpName(op), TypeName(y));
}

bool IsIntKind(Kind k) { return k == Kind::Int || k == Kind::BigInt; }

}  // namespace

// Tries the built-in rules in order and returns from the first that matches; a case that breaks
// out of the switch goes on to the Opaque hooks and then to the error. Comparisons and membership
// tests return from the switch, so Opaque objects don't get to handle those through their Binary
// hook.
Value Binary(BinOp op, const Value& x, const Value& y) {
  Kind kx = x.GetKind(), ky = y.GetKind();
  switch (op) {
    case BinOp::Add:
    case BinOp::Sub:
    case BinOp::Mul:
    case BinOp::FloorDiv:
    case BinOp::Mod:
      // Two ints stay exact. Only if one side is a float are both converted, so 1 + 2 is an int
      // and 1 + 2.0 is a float.
      if (IsIntKind(kx) && IsIntKind(ky)) return IntArith(op, x, y);
      if (IsNumber(x) && IsNumber(y)) return FloatArith(op, ToFloat(x), ToFloat(y));
      if (op == BinOp::Add && kx == ky && (kx == Kind::String || kx == Kind::List || kx == Kind::Tuple))
        return Concat(x, y);
      if (op == BinOp::Mul) {
        // The count may stand on either side, so 3 * "ab" and "ab" * 3 both end up as Repeat("ab",
        // 3).
        if (IsIntKind(kx) && (ky == Kind::String || ky == Kind::List || ky == Kind::Tuple)) return Repeat(y, x);
        if (IsIntKind(ky) && (kx == Kind::String || kx == Kind::List || kx == Kind::Tuple)) return Repeat(x, y);
      }
      if (op == BinOp::Mod && kx == Kind::String) return Interpolate(StrView(x), y);
      if (op == BinOp::Sub && kx == Kind::Set && ky == Kind::Set) return SetOp(op, x.As<SetObj>(), y.As<SetObj>());
      break;
    case BinOp::Div:
      // True division yields a float even for two ints: 4 / 2 is 2.0.
      if (IsNumber(x) && IsNumber(y)) return FloatArith(op, ToFloat(x), ToFloat(y));
      break;
    case BinOp::BitAnd:
    case BinOp::BitOr:
    case BinOp::BitXor:
      if (IsIntKind(kx) && IsIntKind(ky)) return IntArith(op, x, y);
      if (kx == Kind::Set && ky == Kind::Set) return SetOp(op, x.As<SetObj>(), y.As<SetObj>());
      if (op == BinOp::BitOr && kx == Kind::Dict && ky == Kind::Dict) {
        auto* r = new DictObj();
        Value result = Value::Obj(r);
        for (const auto& e : x.As<DictObj>()->ht.Entries())
          if (!e.key.IsUnbound()) r->ht.InsertNew(e.key, e.value, e.hash);
        // The right operand is inserted second, so its value wins for a shared key: {"a": 1} |
        // {"a": 2} gives {"a": 2}.
        for (const auto& e : y.As<DictObj>()->ht.Entries())
          if (!e.key.IsUnbound()) r->ht.Insert(e.key, e.value);
        return result;
      }
      break;
    case BinOp::Shl:
    case BinOp::Shr:
      if (IsIntKind(kx) && IsIntKind(ky)) return Shift(op, x, y);
      break;
    case BinOp::Eq:
    case BinOp::Ne:
    case BinOp::Lt:
    case BinOp::Gt:
    case BinOp::Le:
    case BinOp::Ge: return Value::Bool(Compare(op, x, y));
    case BinOp::In: return Value::Bool(Contains(y, x));
    case BinOp::NotIn: return Value::Bool(!Contains(y, x));
  }
  Value out;
  // The left operand is asked first. The boolean is true when the object being asked is the right
  // operand, and a false return means that it doesn't support the operation.
  if (kx == Kind::Opaque && x.As<OpaqueObj>()->Binary(op, x, y, false, &out)) return out;
  if (ky == Kind::Opaque && y.As<OpaqueObj>()->Binary(op, x, y, true, &out)) return out;
  UnknownBinary(op, x, y);
}

Value Negate(const Value& x) {
  switch (x.GetKind()) {
    case Kind::Int:
      // INT64_MIN has no int64 negation, so its negative, 2^63, is computed as a BigInt.
      if (x.IntValue() != INT64_MIN) return Value::Int(-x.IntValue());
      return MakeBigInt(-BigInt(x.IntValue()));
    case Kind::BigInt: return MakeBigInt(-x.As<BigIntObj>()->v);
    case Kind::Float: return Value::Float(-x.FloatValue());
    default: Failf("unknown unary op: - {}", TypeName(x));
  }
}

Value UnaryPlus(const Value& x) {
  if (IsNumber(x)) return x;
  Failf("unknown unary op: + {}", TypeName(x));
}

Value Invert(const Value& x) {
  if (x.GetKind() == Kind::Int) return Value::Int(~x.IntValue());
  if (x.GetKind() == Kind::BigInt) return MakeBigInt(~x.As<BigIntObj>()->v);
  Failf("unknown unary op: ~ {}", TypeName(x));
}

// ---- equality and ordering ----

namespace {

bool CompareDepth(BinOp op, const Value& x, const Value& y, int depth);

bool EqualDepth(const Value& x, const Value& y, int depth) { return CompareDepth(BinOp::Eq, x, y, depth); }

// Finds the first unequal pair and lets it decide. [1, 2, 5] < [1, 3] compares 2 < 3 and is true.
// If the common part is equal, the shorter one is smaller, so [1, 2] < [1, 2, 0]. Equal elements
// are skipped without being ordered, so [None, 1] < [None, 2] works although None has no order.
bool SeqCompare(BinOp op, const Value* a, size_t na, const Value* b, size_t nb, int depth) {
  // Different lengths already settle equality, which saves comparing the elements.
  if (na != nb && (op == BinOp::Eq || op == BinOp::Ne)) return op == BinOp::Ne;
  for (size_t i = 0; i < na && i < nb; ++i) {
    if (!EqualDepth(a[i], b[i], depth - 1)) {
      if (op == BinOp::Eq) return false;
      if (op == BinOp::Ne) return true;
      return CompareDepth(op, a[i], b[i], depth - 1);
    }
  }
  return CmpResult(op, na < nb ? -1 : (na > nb ? 1 : 0));
}

// With equal sizes and unique keys, finding each key of a in b is enough; b can't hold an extra
// one. Order of entries plays no part.
bool DictsEqual(DictObj* a, DictObj* b, int depth) {
  if (a->ht.size() != b->ht.size()) return false;
  for (const auto& e : a->ht.Entries()) {
    if (e.key.IsUnbound()) continue;
    Value* v = b->ht.Find(e.key);
    if (v == nullptr || !EqualDepth(e.value, *v, depth - 1)) return false;
  }
  return true;
}

bool SubsetOf(SetObj* a, SetObj* b) {
  for (const auto& e : a->ht.Entries())
    if (!e.key.IsUnbound() && !b->ht.Contains(e.key)) return false;
  return true;
}

// Compares the sequences produced, not the arguments. The stop is ignored, so range(0, 5, 2)
// equals range(0, 6, 2), both being 0, 2, 4. The step doesn't matter for a single element, and all
// empty ranges are equal.
bool RangesEqual(RangeObj* a, RangeObj* b) {
  if (a->len != b->len) return false;
  if (a->len == 0) return true;
  if (a->start != b->start) return false;
  return a->len == 1 || a->step == b->step;
}

// Numbers are compared across kinds; otherwise different kinds are unequal and ordering them is an
// error. The depth budget falls by one per container level, so a list that contains itself ends in
// DepthError instead of overflowing the C++ stack.
bool CompareDepth(BinOp op, const Value& x, const Value& y, int depth) {
  Kind kx = x.GetKind(), ky = y.GetKind();
  if (IsNumber(x) && IsNumber(y)) return CmpResult(op, NumCmp(x, y));
  if (kx == ky) {
    switch (kx) {
      case Kind::String: {
        std::string_view a = StrView(x), b = StrView(y);
        if (op == BinOp::Eq) return a == b;
        if (op == BinOp::Ne) return a != b;
        // Orders strings by their bytes. compare may return any magnitude, so the sign is
        // normalised for CmpResult.
        int c = a.compare(b);
        return CmpResult(op, c < 0 ? -1 : (c > 0 ? 1 : 0));
      }
      case Kind::Bool: return CmpResult(op, static_cast<int>(x.BoolValue()) - static_cast<int>(y.BoolValue()));
      case Kind::None:
        if (op == BinOp::Eq) return true;
        if (op == BinOp::Ne) return false;
        break;
      case Kind::List: {
        if (depth < 1) DepthError();
        const auto& a = x.As<ListObj>()->items;
        const auto& b = y.As<ListObj>()->items;
        return SeqCompare(op, a.data(), a.size(), b.data(), b.size(), depth);
      }
      case Kind::Tuple: {
        if (depth < 1) DepthError();
        auto* a = x.As<TupleObj>();
        auto* b = y.As<TupleObj>();
        return SeqCompare(op, a->Items(), a->n, b->Items(), b->n, depth);
      }
      case Kind::Dict:
        if (op == BinOp::Eq || op == BinOp::Ne) {
          if (depth < 1) DepthError();
          return DictsEqual(x.As<DictObj>(), y.As<DictObj>(), depth) == (op == BinOp::Eq);
        }
        break;
      case Kind::Set: {
        auto* a = x.As<SetObj>();
        auto* b = y.As<SetObj>();
        // Set ordering means inclusion and is only partial: for {1} and {2}, each of <, >, <= and
        // >= is false. So a >= b must not be computed as !(a < b).
        switch (op) {
          case BinOp::Eq: return a->ht.size() == b->ht.size() && SubsetOf(a, b);
          case BinOp::Ne: return !(a->ht.size() == b->ht.size() && SubsetOf(a, b));
          case BinOp::Le: return SubsetOf(a, b);
          case BinOp::Ge: return SubsetOf(b, a);
          case BinOp::Lt: return a->ht.size() < b->ht.size() && SubsetOf(a, b);
          case BinOp::Gt: return a->ht.size() > b->ht.size() && SubsetOf(b, a);
          default: break;
        }
        break;
      }
      case Kind::Range:
        if (op == BinOp::Eq || op == BinOp::Ne) return RangesEqual(x.As<RangeObj>(), y.As<RangeObj>()) == (op == BinOp::Eq);
        break;
      default:
        // Opaque objects of different type names break out to the shared ending, where they are
        // unequal and can't be ordered. Other kinds that land here compare by SameAs.
        if (kx == Kind::Opaque && std::strcmp(TypeName(x), TypeName(y)) != 0) break;
        if (op == BinOp::Eq) return x.SameAs(y);
        if (op == BinOp::Ne) return !x.SameAs(y);
        break;
    }
  }
  if (op == BinOp::Eq) return false;
  if (op == BinOp::Ne) return true;
  Failf("{} {} {} not implemented", TypeName(x), BinOpName(op), TypeName(y));
}

}  // namespace

bool Equal(const Value& a, const Value& b) { return CompareDepth(BinOp::Eq, a, b, kMaxCompareDepth); }

bool Compare(BinOp op, const Value& a, const Value& b) { return CompareDepth(op, a, b, kMaxCompareDepth); }

// ---- indexing and slicing ----

int64_t Length(const Value& x) {
  // Returns -1 for values without a length, so callers must not treat the result as a size before
  // testing it. A codepoint iterator has none because its string would have to be decoded to
  // count.
  switch (x.GetKind()) {
    case Kind::String: return static_cast<int64_t>(x.As<StrObj>()->len);
    case Kind::List: return static_cast<int64_t>(x.As<ListObj>()->items.size());
    case Kind::Tuple: return static_cast<int64_t>(x.As<TupleObj>()->n);
    case Kind::Dict: return static_cast<int64_t>(x.As<DictObj>()->ht.size());
    case Kind::Set: return static_cast<int64_t>(x.As<SetObj>()->ht.size());
    case Kind::Range: return x.As<RangeObj>()->len;
    case Kind::StringIter: {
      auto* it = x.As<StringIterObj>();
      if (it->Indexable()) return static_cast<int64_t>(it->str.As<StrObj>()->len);
      return -1;
    }
    default: return -1;
  }
}

Value GetIndex(const Value& x, const Value& i) {
  switch (x.GetKind()) {
    case Kind::List: {
      const auto& items = x.As<ListObj>()->items;
      return items[CheckIndex(x, IndexArg(i, "list index"), items.size())];
    }
    case Kind::Tuple: {
      auto* t = x.As<TupleObj>();
      return t->Items()[CheckIndex(x, IndexArg(i, "tuple index"), t->n)];
    }
    case Kind::String: {
      auto* s = x.As<StrObj>();
      // Indexing works on bytes, not characters, so an index into a multi-byte character yields
      // one of its bytes.
      return ByteString(static_cast<unsigned char>(s->data()[CheckIndex(x, IndexArg(i, "string index"), s->len)]));
    }
    case Kind::Range: {
      auto* r = x.As<RangeObj>();
      size_t k = CheckIndex(x, IndexArg(i, "range index"), static_cast<size_t>(r->len));
      return Value::Int(r->At(static_cast<int64_t>(k)));
    }
    case Kind::StringIter: {
      auto* it = x.As<StringIterObj>();
      // Codepoint views can't be indexed by position and fall through to the error. The byte views
      // give a one-byte string or the byte's number, according to their mode.
      if (!it->Indexable()) break;
      auto* s = it->str.As<StrObj>();
      size_t k = CheckIndex(x, IndexArg(i, "index"), s->len);
      auto c = static_cast<unsigned char>(s->data()[k]);
      return it->mode == StringIterObj::Elems ? ByteString(c) : Value::Int(c);
    }
    case Kind::Dict: {
      Value* v = x.As<DictObj>()->ht.Find(i);
      if (v == nullptr) Failf("key {} not in dict", Repr(i));
      return *v;
    }
    default: break;
  }
  Failf("unhandled index operation {}[{}]", TypeName(x), TypeName(i));
}

void SetIndex(const Value& x, const Value& i, const Value& v) {
  switch (x.GetKind()) {
    case Kind::List: {
      auto* l = x.As<ListObj>();
      // The index is checked before the frozen and iteration tests, so a bad index is the error
      // reported when several apply.
      size_t k = CheckIndex(x, IndexArg(i, "list index"), l->items.size());
      if (l->frozen) Fail("cannot assign to element of frozen list");
      if (l->itercount > 0) Fail("cannot assign to element of list during iteration");
      l->items[k] = v;
      return;
    }
    case Kind::Dict: {
      auto* d = x.As<DictObj>();
      if (d->frozen) Fail("cannot insert into frozen hash table");
      // Refused during iteration even if the key already exists, since the test comes before any
      // lookup. ValueIterator walks the entry array by position and depends on it staying put.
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
  // None leaves the default in *out. A BigInt becomes a far-off value of the right sign that the
  // later clamp pulls in, and it returns early so that n is not added. Other negative values count
  // from the end.
  auto get = [&](const Value& v, const char* what, int64_t* out) {
    if (v.IsNone()) return;
    if (v.GetKind() == Kind::Int) {
      *out = v.IntValue();
    } else if (v.GetKind() == Kind::BigInt) {
      *out = v.As<BigIntObj>()->v.Sign() < 0 ? INT64_MIN / 2 : INT64_MAX / 2;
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
    // An inverted range becomes empty. SliceValue depends on this, since it casts end - start to
    // an unsigned length.
    if (*end < *start) *end = *start;
  } else {
    *start = n - 1;
    *end = -1;
    get(lo, "start", start);
    get(hi, "end", end);
    *start = std::clamp<int64_t>(*start, -1, n - 1);
    *end = std::clamp<int64_t>(*end, -1, n - 1);
    // For a negative step, -1 is a valid end meaning "before the first element"; it comes from the
    // default or the clamp. A written -1 has had n added and means the last element instead.
    if (*start < *end) *start = *end;
  }
}

}  // namespace

// Works in three stages: validate the step, resolve the bounds, then copy count elements. Bounds
// out of range are clamped and raise no error, unlike in GetIndex.
Value SliceValue(const Value& x, const Value& lo, const Value& hi, const Value& stepV) {
  int64_t step = 1;
  if (!stepV.IsNone()) {
    if (stepV.GetKind() != Kind::Int) Failf("invalid slice step: got {}, want int", TypeName(stepV));
    step = stepV.IntValue();
    if (step == 0) Fail("zero is not a valid slice step");
  }
  int64_t n = 0;
  switch (x.GetKind()) {
    case Kind::String:
    case Kind::List:
    case Kind::Tuple:
    case Kind::Range: n = Length(x); break;
    default: Failf("invalid slice operand {}", TypeName(x));
  }
  int64_t start, end;
  SliceIndices(lo, hi, step, n, &start, &end);
  // Indices start, start+step, ... up to (not including) end.
  int64_t count = step > 0 ? (end - start + step - 1) / step : (start - end + (-step) - 1) / (-step);
  // The division above rounds up. With length 5, [1:4:2] gives (3 + 1) / 2 = 2 elements at 1 and
  // 3, and [::-2] has start 4 and end -1, so (5 + 1) / 2 = 3 elements at 4, 2 and 0.
  if (count < 0) count = 0;
  switch (x.GetKind()) {
    case Kind::String: {
      auto* s = x.As<StrObj>();
      if (step == 1) return NewString(s->data() + start, static_cast<size_t>(end - start));
      std::string out;
      out.reserve(static_cast<size_t>(count));
      for (int64_t i = 0, k = start; i < count; ++i, k += step) out += s->data()[k];
      return NewString(out);
    }
    case Kind::List: {
      const auto& items = x.As<ListObj>()->items;
      std::vector<Value> out;
      out.reserve(static_cast<size_t>(count));
      for (int64_t i = 0, k = start; i < count; ++i, k += step) out.push_back(items[static_cast<size_t>(k)]);
      return NewList(std::move(out));
    }
    case Kind::Tuple: {
      auto* t = x.As<TupleObj>();
      if (count == 0) return EmptyTuple();
      // A full slice of a tuple returns the same object. A list slice copies even then, so that it
      // can be changed independently.
      if (step == 1 && count == static_cast<int64_t>(t->n)) return x;
      TupleObj* r = TupleObj::Alloc(static_cast<size_t>(count));
      for (int64_t i = 0, k = start; i < count; ++i, k += step) r->Items()[i] = t->Items()[k];
      return Value::Obj(r);
    }
    case Kind::Range: {
      auto* r = x.As<RangeObj>();
      // Element k of the slice is element start + k * step of the range, so the two steps
      // multiply. The known count is passed as the length; for range(10)[::-3] it is 4, giving 9,
      // 6, 3, 0.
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

// Takes the container first, the reverse of how `x in y` reads. Lists and tuples are searched with
// Equal, so elements of another kind simply don't match, and a NaN is found.
bool Contains(const Value& y, const Value& x) {
  switch (y.GetKind()) {
    case Kind::List:
      for (const Value& e : y.As<ListObj>()->items)
        if (Equal(e, x)) return true;
      return false;
    case Kind::Tuple: {
      auto* t = y.As<TupleObj>();
      for (size_t i = 0; i < t->n; ++i)
        if (Equal(t->Items()[i], x)) return true;
      return false;
    }
    case Kind::Dict:
      // An EvalError from the lookup counts as "not present" for a dict, while the Set case below
      // lets it reach the caller.
      try {
        return y.As<DictObj>()->ht.Contains(x);
      } catch (const EvalError&) {
        return false;
      }
    case Kind::Set: return y.As<SetObj>()->ht.Contains(x);
    case Kind::String:
      // For strings this is a substring test, so the empty string is in every string.
      if (x.GetKind() != Kind::String) Failf("'in <string>' requires string as left operand, not {}", TypeName(x));
      return StrView(y).find(StrView(x)) != std::string_view::npos;
    case Kind::Range: {
      auto* r = y.As<RangeObj>();
      int64_t v;
      if (x.GetKind() == Kind::Int) {
        v = x.IntValue();
      } else if (x.GetKind() == Kind::Float) {
        double f = x.FloatValue();
        if (std::isnan(f) || std::isinf(f)) return false;
        // A float can only be in a range if it is whole: 3.0 is tested as 3, while 3.5 is
        // rejected. The magnitude limit keeps the cast below defined.
        if (std::trunc(f) != f || f < -9.2e18 || f > 9.2e18) return false;
        v = static_cast<int64_t>(f);
      } else if (x.GetKind() == Kind::BigInt) {
        return false;
      } else {
        Failf("'in <range>' requires integer as left operand, not {}", TypeName(x));
      }
      if (r->len == 0) return false;
      if (r->step > 0 ? (v < r->start || v >= r->stop) : (v > r->start || v <= r->stop)) return false;
      // Inside the bounds, v belongs if it is a whole number of steps from start: in range(1, 10,
      // 3), 7 gives 6 % 3 == 0 and 8 gives 7 % 3 == 1. The difference of two int64 values can
      // overflow, hence 128 bits.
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
  // The destructor doesn't run when a constructor throws, but nothing needs undoing: in mode None,
  // Init has raised no itercount.
  if (mode_ == None) Failf("{} value is not iterable", TypeName(x));
}

// The non-throwing form; the caller must ask Ok() whether the value can be iterated.
ValueIterator::ValueIterator(const Value& x, std::nothrow_t) { Init(x); }

// Picks the mode that drives Next and the destructor. Lists, dicts and sets get their itercount
// raised, which blocks changes for the iterator's lifetime. Tuples, ranges and strings can't
// change, so their length is read once into n_.
void ValueIterator::Init(const Value& x) {
  x_ = x;
  switch (x.GetKind()) {
    case Kind::List:
      mode_ = List;
      ++x.As<ListObj>()->itercount;
      break;
    case Kind::Tuple:
      mode_ = Tuple;
      n_ = x.As<TupleObj>()->n;
      break;
    case Kind::Dict:
      mode_ = Hash;
      ++x.As<DictObj>()->ht.itercount;
      break;
    case Kind::Set:
      mode_ = Hash;
      ++x.As<SetObj>()->ht.itercount;
      break;
    case Kind::Range:
      mode_ = Range;
      n_ = static_cast<size_t>(x.As<RangeObj>()->len);
      break;
    case Kind::StringIter: {
      auto* it = x.As<StringIterObj>();
      n_ = it->str.As<StrObj>()->len;
      switch (it->mode) {
        case StringIterObj::Elems: mode_ = Bytes; break;
        case StringIterObj::ElemOrds: mode_ = ByteOrds; break;
        case StringIterObj::Codepoints: mode_ = Codepoints; break;
        case StringIterObj::CodepointOrds: mode_ = CodepointOrds; break;
      }
      break;
    }
    case Kind::Opaque:
      // A null result from Iterate leaves the mode at None, which marks the object as not
      // iterable.
      other_ = x.As<OpaqueObj>()->Iterate();
      if (other_) mode_ = Other;
      break;
    default: break;
  }
}

// Undoes exactly the increment made in Init. Counts rather than flags allow nested loops over one
// container: it becomes writable again only when the last iterator is gone.
ValueIterator::~ValueIterator() {
  switch (mode_) {
    case List: --x_.As<ListObj>()->itercount; break;
    case Hash:
      if (x_.GetKind() == Kind::Dict) {
        --x_.As<DictObj>()->ht.itercount;
      } else {
        --x_.As<SetObj>()->ht.itercount;
      }
      break;
    default: break;
  }
}

// Writes the next element and returns true, or returns false at the end. Iterating a dict yields
// its keys.
bool ValueIterator::Next(Value* out) {
  switch (mode_) {
    case None: return false;
    case List: {
      const auto& items = x_.As<ListObj>()->items;
      if (i_ >= items.size()) return false;
      *out = items[i_++];
      return true;
    }
    case Tuple:
      if (i_ >= n_) return false;
      *out = x_.As<TupleObj>()->Items()[i_++];
      return true;
    case Hash: {
      // Dicts and sets share this path. Holes left in the entry array have an unbound key and are
      // skipped; without that, a script could see an unbound value.
      const auto& entries = x_.GetKind() == Kind::Dict ? x_.As<DictObj>()->ht.Entries() : x_.As<SetObj>()->ht.Entries();
      while (i_ < entries.size() && entries[i_].key.IsUnbound()) ++i_;
      if (i_ >= entries.size()) return false;
      *out = entries[i_++].key;
      return true;
    }
    case Range:
      if (i_ >= n_) return false;
      *out = Value::Int(x_.As<RangeObj>()->At(static_cast<int64_t>(i_++)));
      return true;
    case Bytes:
    case ByteOrds: {
      if (i_ >= n_) return false;
      auto c = static_cast<unsigned char>(x_.As<StringIterObj>()->str.As<StrObj>()->data()[i_++]);
      *out = mode_ == Bytes ? ByteString(c) : Value::Int(c);
      return true;
    }
    case Codepoints:
    case CodepointOrds: {
      if (i_ >= n_) return false;
      std::string_view s = x_.As<StringIterObj>()->str.As<StrObj>()->View();
      uint32_t cp;
      // DecodeRune reports the width w in bytes, which moves the position forward. A replacement
      // character of width 1 marks a malformed byte, which is returned as a proper U+FFFD string
      // rather than as the raw byte. A genuine U+FFFD takes three bytes and is copied like any
      // other character.
      size_t w = DecodeRune(s, i_, &cp);
      if (mode_ == CodepointOrds) {
        *out = Value::Int(cp);
      } else if (cp == kReplacementChar && w == 1) {
        *out = NewString("\xEF\xBF\xBD");
      } else {
        *out = NewString(s.substr(i_, w));
      }
      i_ += w;
      return true;
    }
    case Other: return other_->Next(out);
  }
  return false;
}

// Builds a real iterator and drops it, so itercount rises and falls again, and for an Opaque
// object its Iterate method runs.
bool IsIterable(const Value& x) {
  ValueIterator it(x, std::nothrow);
  return it.Ok();
}

// Returns an independent snapshot, so the source may be changed while the caller walks the result.
std::vector<Value> CollectIterable(const Value& x) {
  std::vector<Value> out;
  switch (x.GetKind()) {
    case Kind::List: return x.As<ListObj>()->items;
    case Kind::Tuple: {
      auto* t = x.As<TupleObj>();
      out.assign(t->Items(), t->Items() + t->n);
      return out;
    }
    default: break;
  }
  // The length is just a hint for reserving. It is -1 for codepoint iterators and Opaque objects,
  // so the loop below also checks the limit as the vector grows.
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
  // Returns false if there is no such attribute and leaves the error message to GetAttr. Methods
  // of built-in kinds are bound to x on each access, so `f = s.method` keeps its receiver.
  switch (x.GetKind()) {
    case Kind::String:
    case Kind::List:
    case Kind::Dict:
    case Kind::Set: {
      const MethodDef* m = FindMethod(x.GetKind(), name);
      if (m == nullptr) return false;
      *out = NewBoundMethod(m->name, m->fn, x);
      return true;
    }
    case Kind::Module: {
      const Value* v = x.As<ModuleObj>()->Find(name);
      if (v == nullptr) return false;
      *out = *v;
      return true;
    }
    case Kind::Opaque: return x.As<OpaqueObj>()->GetAttr(th, name, out);
    default: return false;
  }
}

Value GetAttr(Thread& th, const Value& x, std::string_view name) {
  Value out;
  if (TryGetAttr(th, x, name, &out)) return out;
  std::string msg = fmt::format("{} has no .{} field or method", TypeName(x), name);
  // The hint is the closest existing name, or empty if nothing is near enough.
  std::string hint = NearestName(name, AttrNames(x));
  if (!hint.empty()) msg += fmt::format(" (did you mean .{}?)", hint);
  Fail(std::move(msg));
}

void SetAttr(Thread& th, const Value& x, std::string_view name, const Value& v) {
  if (x.GetKind() == Kind::Opaque) {
    if (x.As<OpaqueObj>()->SetAttr(th, name, v)) return;
    std::string msg = fmt::format("{} has no .{} field", TypeName(x), name);
    std::string hint = NearestName(name, AttrNames(x));
    if (!hint.empty()) msg += fmt::format(" (did you mean .{}?)", hint);
    Fail(std::move(msg));
  }
  Failf("can't assign to .{} field of {}", name, TypeName(x));
}

// Lists the names used for suggestions. Only an Opaque object's names are sorted here; the others
// keep the order of their tables. Kinds without attributes give an empty list.
std::vector<std::string> AttrNames(const Value& x) {
  std::vector<std::string> names;
  if (const auto* methods = MethodsOf(x.GetKind())) {
    for (const auto& m : *methods) names.emplace_back(m.name);
  } else if (x.GetKind() == Kind::Module) {
    for (const auto& m : x.As<ModuleObj>()->members) names.emplace_back(m.first->View());
  } else if (x.GetKind() == Kind::Opaque) {
    names = x.As<OpaqueObj>()->AttrNames();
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
    // The flag is set before the push, so cycles end and a shared object is visited once. An
    // object already frozen is not descended into, so code that sets the flag elsewhere must also
    // take care of the contents.
    if (o->frozen) return;
    o->frozen = true;
    stack_->push_back(o);
  }

 private:
  std::vector<Object*>* stack_;
};

}  // namespace

// Freezes everything reachable from v. It uses an explicit stack instead of recursion, so deep
// nesting can't exhaust the C++ stack.
void Freeze(const Value& v) {
  if (!v.IsHeap()) return;
  std::vector<Object*> stack;
  FreezePusher pusher(&stack);
  pusher.Push(v.Obj());
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    if (o->kind == Kind::Function) {
      // Defaults and captured variables, not the defining file's globals.
      auto* f = static_cast<FunctionObj*>(o);
      for (const Value& d : f->defaults) VisitValue(pusher, d);
      for (const Value& c : f->freevars) VisitValue(pusher, c);
    } else if (o->tracked && o->kind != Kind::Env) {
      static_cast<Container*>(o)->Traverse(pusher);
    }
  }
}

// ---- spelling ----

namespace {

// Drops underscores and lowers ASCII letters, so "startsWith" and "starts_with" both become
// "startswith" and count as identical.
std::string Fold(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '_') continue;
    out += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  }
  return out;
}

// Computes the edit distance with two rows instead of a full table. Before each round, prev[j] is
// the cost of turning the first i - 1 characters of a into the first j of b.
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
  // The last swap left the finished row in prev. If a is empty the loop didn't run, and the
  // initial row correctly gives b's length.
  return prev[b.size()];
}

}  // namespace

std::string NearestName(std::string_view x, const std::vector<std::string>& candidates) {
  std::string fx = Fold(x);
  std::string best;
  // Only a distance strictly below half the folded length, rounded up, is accepted. "apend" has 5
  // letters and a bound of 3, so "append" at distance 1 is suggested. A two-letter name has a
  // bound of 1 and matches only when identical after folding, and an empty name matches nothing.
  size_t bestD = (fx.size() + 1) / 2;
  for (const auto& c : candidates) {
    size_t d = Levenshtein(fx, Fold(c));
    // The strict test keeps the first candidate on a tie, so the order of the candidates decides
    // between equally close names.
    if (d < bestD) {
      bestD = d;
      best = c;
    }
  }
  return best;
}

}  // namespace starlark
