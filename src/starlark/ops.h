// Operations on values: truth, hashing, equality and ordering, arithmetic,
// indexing, slicing, membership, iteration and attribute access. All of them
// throw EvalError (with the reference interpreter's wording) on failure.
#pragma once

#include "starlark/objects.h"
#include "starlark/value.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace starlark {

struct Thread;

enum class BinOp : uint8_t {
  Add,
  Sub,
  Mul,
  Div,
  FloorDiv,
  Mod,
  BitAnd,
  BitOr,
  BitXor,
  Shl,
  Shr,
  Eq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
  In,
  NotIn,
};
const char* BinOpName(BinOp op);

bool Truth(const Value& v);
// Throws "unhashable type: list" and the like.
uint64_t HashValue(const Value& v);
bool Equal(const Value& a, const Value& b);
// ==, !=, <, >, <=, >=.
bool Compare(BinOp op, const Value& a, const Value& b);
// a < b for sorting and min/max; throws when the values are not ordered.
inline bool Less(const Value& a, const Value& b) { return Compare(BinOp::Lt, a, b); }

Value Binary(BinOp op, const Value& x, const Value& y);
Value Negate(const Value& x);
Value UnaryPlus(const Value& x);
Value Invert(const Value& x);

// x[i]
Value GetIndex(const Value& x, const Value& i);
// x[i] = v
void SetIndex(const Value& x, const Value& i, const Value& v);
// x[lo:hi:step]; absent operands are None.
Value SliceValue(const Value& x, const Value& lo, const Value& hi, const Value& step);
// `needle in haystack`
bool Contains(const Value& haystack, const Value& needle);
// Length, or -1 when the value has none.
int64_t Length(const Value& x);

// ---- iteration ----

// Iterates any iterable value. Lists and hash tables are locked against
// changes while the iteration is alive.
class ValueIterator {
 public:
  // Fails with "<type> value is not iterable" if x cannot be iterated.
  explicit ValueIterator(const Value& x);
  // Returns a null-state iterator when x is not iterable; check ok().
  ValueIterator(const Value& x, std::nothrow_t);
  ~ValueIterator();
  ValueIterator(const ValueIterator&) = delete;
  ValueIterator& operator=(const ValueIterator&) = delete;

  bool Ok() const { return mode_ != None; }
  bool Next(Value* out);

 private:
  void Init(const Value& x);
  enum Mode { None, List, Tuple, Hash, Range, Bytes, ByteOrds, Codepoints, CodepointOrds, Other };
  Mode mode_ = None;
  Value x_;
  size_t i_ = 0;
  size_t n_ = 0;
  std::unique_ptr<Iterator> other_;
};

bool IsIterable(const Value& x);
// All elements of an iterable; fails with "<type> value is not iterable".
std::vector<Value> CollectIterable(const Value& x);

// ---- integers ----

// Integer value of x if it is an int that fits in int64_t.
bool AsInt64(const Value& x, int64_t* out);
// Index conversion: x must be an int; `what` names it in errors.
int64_t IndexArg(const Value& x, const char* what);
// Resolves a possibly negative index against length n; fails if out of range.
size_t CheckIndex(const Value& x, int64_t i, size_t n);
// Converts a float to an int value (truncating); fails for inf/NaN.
Value FloatToInt(double f);
// Value of an int or float as double (ints may fail: "int too large...").
double ToFloat(const Value& x);

// ---- attributes ----

Value GetAttr(Thread& th, const Value& x, std::string_view name);
// False when there is no such attribute (out untouched).
bool TryGetAttr(Thread& th, const Value& x, std::string_view name, Value* out);
void SetAttr(Thread& th, const Value& x, std::string_view name, const Value& v);
std::vector<std::string> AttrNames(const Value& x);

// ---- formatting ----

void WriteValue(std::string& out, const Value& v);  // repr
void WriteStr(std::string& out, const Value& v);    // str
std::string QuoteString(std::string_view s);

// ---- freezing ----

void Freeze(const Value& v);

// Spelling suggestion: the candidate nearest to x, or "" if none is close.
std::string NearestName(std::string_view x, const std::vector<std::string>& candidates);

}  // namespace starlark
