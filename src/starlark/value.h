// Script values: a 16-byte handle holding None, a bool, a small int or a
// float inline, or a reference-counted pointer to a heap object (strings,
// big ints, containers, functions, ...).
//
// Objects are freed when their count drops to zero. Freeing never recurses:
// an object whose last reference goes away is queued and the queue is drained
// in a loop, so dropping a million-deep nested list is safe. Containers are
// additionally tracked by the cycle collector in heap.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace starlark {

enum class Kind : uint8_t {
  kUnbound,  // internal: a variable slot that holds no value yet
  kNone,
  kBool,
  kInt,    // fits in int64_t
  kFloat,
  // Heap kinds from here on.
  kString,
  kBigInt,  // outside the int64_t range
  kList,
  kTuple,
  kDict,
  kSet,
  kFunction,
  kBuiltin,
  kRange,
  kModule,
  kStringIter,
  kCell,     // internal: a captured variable
  kEnv,      // internal: the global variables of one executed file
  kOpaque,   // host-defined types
};
constexpr Kind kFirstHeapKind = Kind::kString;
constexpr int kNumKinds = static_cast<int>(Kind::kOpaque) + 1;

// Approximate bytes held by all live script values (see heap.h).
extern int64_t live_value_bytes;
// What an object costs besides its payload (header, allocator overhead).
constexpr int64_t kObjectOverhead = 48;

struct Object {
  explicit Object(Kind k) : kind(k) { live_value_bytes += kObjectOverhead; }
  virtual ~Object() { live_value_bytes -= kObjectOverhead; }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  uint32_t refs = 0;
  Kind kind;
  bool frozen = false;
  uint8_t gc_flags = 0;  // owned by the collector
  bool tracked = false;  // in the collector's list (containers only)
};

// Called when an object's count reaches zero.
void ReleaseObject(Object* o);

inline void IncRef(Object* o) { ++o->refs; }
inline void DecRef(Object* o) {
  if (--o->refs == 0) ReleaseObject(o);
}

// Objects that must never be freed (interned names, the empty string, the
// single-byte strings, the built-in functions) get this many references.
constexpr uint32_t kImmortalRefs = 1u << 30;

class Value {
 public:
  Value() noexcept : kind_(Kind::kNone) { u_.i = 0; }
  Value(const Value& o) noexcept : kind_(o.kind_), u_(o.u_) {
    if (IsHeap()) IncRef(u_.o);
  }
  Value(Value&& o) noexcept : kind_(o.kind_), u_(o.u_) { o.kind_ = Kind::kNone; }
  ~Value() {
    if (IsHeap()) DecRef(u_.o);
  }
  Value& operator=(const Value& o) noexcept {
    if (o.IsHeap()) IncRef(o.u_.o);
    Reset();
    kind_ = o.kind_;
    u_ = o.u_;
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      Reset();
      kind_ = o.kind_;
      u_ = o.u_;
      o.kind_ = Kind::kNone;
    }
    return *this;
  }

  static Value None() { return Value(); }
  static Value Unbound() {
    Value v;
    v.kind_ = Kind::kUnbound;
    return v;
  }
  static Value Bool(bool b) {
    Value v;
    v.kind_ = Kind::kBool;
    v.u_.i = b ? 1 : 0;
    return v;
  }
  static Value Int(int64_t i) {
    Value v;
    v.kind_ = Kind::kInt;
    v.u_.i = i;
    return v;
  }
  static Value Float(double f) {
    Value v;
    v.kind_ = Kind::kFloat;
    v.u_.f = f;
    return v;
  }
  // Wraps `o`, adding a reference.
  static Value Obj(Object* o) {
    Value v;
    v.kind_ = o->kind;
    v.u_.o = o;
    IncRef(o);
    return v;
  }

  Kind kind() const { return kind_; }
  bool IsHeap() const { return kind_ >= kFirstHeapKind; }
  bool IsNone() const { return kind_ == Kind::kNone; }
  bool IsUnbound() const { return kind_ == Kind::kUnbound; }
  bool IsInt() const { return kind_ == Kind::kInt; }
  bool IsFloat() const { return kind_ == Kind::kFloat; }
  bool IsBool() const { return kind_ == Kind::kBool; }
  bool IsString() const { return kind_ == Kind::kString; }
  bool IsAnyInt() const { return kind_ == Kind::kInt || kind_ == Kind::kBigInt; }

  int64_t int_value() const { return u_.i; }
  double float_value() const { return u_.f; }
  bool bool_value() const { return u_.i != 0; }
  Object* obj() const { return u_.o; }
  template <typename T>
  T* as() const {
    return static_cast<T*>(u_.o);
  }

  // Identity of heap objects; equal bits for inline values.
  bool SameAs(const Value& o) const { return kind_ == o.kind_ && u_.i == o.u_.i; }

  void Reset() {
    if (IsHeap()) {
      Object* o = u_.o;
      kind_ = Kind::kNone;
      DecRef(o);
    }
    kind_ = Kind::kNone;
  }

 private:
  Kind kind_;
  union {
    int64_t i;
    double f;
    Object* o;
  } u_;
};

static_assert(sizeof(Value) == 16);

// Constructors for the values a host passes in.
Value MakeInt(int64_t v);
Value MakeString(std::string_view s);

// Text forms and type names as scripts see them.
std::string Repr(const Value& v);
std::string Str(const Value& v);  // a string's own text, else Repr
const char* TypeName(const Value& v);

}  // namespace starlark
