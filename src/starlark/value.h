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
  Unbound,  // internal: a variable slot that holds no value yet
  None,
  Bool,
  Int,    // fits in int64_t
  Float,
  // Heap kinds from here on.
  String,
  BigInt,  // outside the int64_t range
  List,
  Tuple,
  Dict,
  Set,
  Function,
  Builtin,
  Range,
  Module,
  StringIter,
  Cell,     // internal: a captured variable
  Env,      // internal: the global variables of one executed file
  Opaque,   // host-defined types
};
constexpr Kind kFirstHeapKind = Kind::String;
constexpr int kNumKinds = static_cast<int>(Kind::Opaque) + 1;

// Approximate bytes held by all live script values (see heap.h).
extern int64_t liveValueBytes;
// What an object costs besides its payload (header, allocator overhead).
constexpr int64_t kObjectOverhead = 48;

struct Object {
  explicit Object(Kind k) : kind(k) { liveValueBytes += kObjectOverhead; }
  virtual ~Object() { liveValueBytes -= kObjectOverhead; }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  uint32_t refs = 0;
  Kind kind;
  bool frozen = false;
  uint8_t gcFlags = 0;  // owned by the collector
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
  Value() noexcept : kind_(Kind::None) { u_.i = 0; }
  Value(const Value& o) noexcept : kind_(o.kind_), u_(o.u_) {
    if (IsHeap()) IncRef(u_.o);
  }
  Value(Value&& o) noexcept : kind_(o.kind_), u_(o.u_) { o.kind_ = Kind::None; }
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
      o.kind_ = Kind::None;
    }
    return *this;
  }

  static Value None() { return Value(); }
  static Value Unbound() {
    Value v;
    v.kind_ = Kind::Unbound;
    return v;
  }
  static Value Bool(bool b) {
    Value v;
    v.kind_ = Kind::Bool;
    v.u_.i = b ? 1 : 0;
    return v;
  }
  static Value Int(int64_t i) {
    Value v;
    v.kind_ = Kind::Int;
    v.u_.i = i;
    return v;
  }
  static Value Float(double f) {
    Value v;
    v.kind_ = Kind::Float;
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

  Kind GetKind() const { return kind_; }
  bool IsHeap() const { return kind_ >= kFirstHeapKind; }
  bool IsNone() const { return kind_ == Kind::None; }
  bool IsUnbound() const { return kind_ == Kind::Unbound; }
  bool IsInt() const { return kind_ == Kind::Int; }
  bool IsFloat() const { return kind_ == Kind::Float; }
  bool IsBool() const { return kind_ == Kind::Bool; }
  bool IsString() const { return kind_ == Kind::String; }
  bool IsAnyInt() const { return kind_ == Kind::Int || kind_ == Kind::BigInt; }

  int64_t IntValue() const { return u_.i; }
  double FloatValue() const { return u_.f; }
  bool BoolValue() const { return u_.i != 0; }
  Object* Obj() const { return u_.o; }
  template <typename T>
  T* As() const {
    return static_cast<T*>(u_.o);
  }

  // Identity of heap objects; equal bits for inline values.
  bool SameAs(const Value& o) const { return kind_ == o.kind_ && u_.i == o.u_.i; }

  void Reset() {
    if (IsHeap()) {
      Object* o = u_.o;
      kind_ = Kind::None;
      DecRef(o);
    }
    kind_ = Kind::None;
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
