// The heap object types behind script values.
#pragma once

#include "starlark/bigint.h"
#include "starlark/hashtable.h"
#include "starlark/heap.h"
#include "starlark/value.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace starlark {

struct Thread;
struct FuncCode;
struct Program;

// ---- strings ----

// An immutable byte string; the bytes follow the object in memory.
struct StrObj final : Object {
  size_t len;
  mutable uint64_t hash = 0;  // 0: not computed yet

  const char* data() const { return reinterpret_cast<const char*>(this + 1); }
  char* data() { return reinterpret_cast<char*>(this + 1); }
  std::string_view View() const { return {data(), len}; }

  // A new string of `n` bytes (content to be filled in), no references yet.
  static StrObj* Alloc(size_t n);
  static void operator delete(void* p) { ::operator delete(p); }
  ~StrObj() override { liveValueBytes -= static_cast<int64_t>(len); }

 private:
  explicit StrObj(size_t n) : Object(Kind::String), len(n) { liveValueBytes += static_cast<int64_t>(n); }
};

// Longest string a script may build (64 MiB); longer results fail.
constexpr size_t kMaxStringLen = size_t{1} << 26;
// Most elements a list, tuple, dict or set may hold (8 Mi).
constexpr size_t kMaxElements = size_t{1} << 23;

void CheckStringLen(size_t n);
void CheckElements(size_t n);

Value NewString(std::string_view s);
Value NewString(const char* s, size_t n);
// The immortal one-byte string for byte c.
Value ByteString(unsigned char c);
// The interned (immortal, unique) string for `s`; used for names.
StrObj* Intern(std::string_view s);

inline std::string_view StrView(const Value& v) { return v.As<StrObj>()->View(); }

// ---- numbers ----

struct BigIntObj final : Object {
  explicit BigIntObj(BigInt b) : Object(Kind::BigInt), v(std::move(b)) { liveValueBytes += Bytes(); }
  ~BigIntObj() override { liveValueBytes -= Bytes(); }
  int64_t Bytes() const { return static_cast<int64_t>(v.BitLength() / 8); }
  BigInt v;
};

// Largest int a script may make, in bits.
constexpr size_t kMaxIntBits = 65536;
// Whether `ndigits` digits in `base` may stay within kMaxIntBits (a cheap
// check before parsing long digit strings).
bool IntDigitsFit(size_t ndigits, int base);

// A script int from `b`: small when it fits in int64_t.
Value MakeBigInt(const BigInt& b);
// Any script int as a BigInt.
BigInt ToBigInt(const Value& v);

// ---- containers ----

struct ListObj final : Container {
  ListObj() : Container(Kind::List) {}
  ~ListObj() override { liveValueBytes -= accounted; }
  void Traverse(RefVisitor& v) override;
  void ClearRefs() override;
  // Brings the memory accounting up to date after items changed capacity.
  void Sync() {
    auto now = static_cast<int64_t>(items.capacity() * sizeof(Value));
    liveValueBytes += now - accounted;
    accounted = now;
  }

  std::vector<Value> items;
  uint32_t itercount = 0;
  int64_t accounted = 0;
};

// An immutable sequence; the elements follow the object in memory.
struct TupleObj final : Container {
  size_t n;

  Value* Items() { return reinterpret_cast<Value*>(this + 1); }
  const Value* Items() const { return reinterpret_cast<const Value*>(this + 1); }

  // A tuple of `n` None values, to be filled in.
  static TupleObj* Alloc(size_t n);
  static void operator delete(void* p) { ::operator delete(p); }
  ~TupleObj() override;
  void Traverse(RefVisitor& v) override;
  void ClearRefs() override;

 private:
  explicit TupleObj(size_t count) : Container(Kind::Tuple), n(count) {}
};

struct DictObj final : Container {
  DictObj() : Container(Kind::Dict) {}
  void Traverse(RefVisitor& v) override;
  void ClearRefs() override;
  HashTable ht;
};

struct SetObj final : Container {
  SetObj() : Container(Kind::Set) {}
  void Traverse(RefVisitor& v) override;
  void ClearRefs() override;
  HashTable ht;  // values unused
};

Value NewList(std::vector<Value> items = {});
Value NewTuple(const Value* items, size_t n);
Value NewTuple(std::initializer_list<Value> items);
Value EmptyTuple();
Value NewDict();
Value NewSet();

struct RangeObj final : Object {
  RangeObj(int64_t a, int64_t b, int64_t s, int64_t n)
      : Object(Kind::Range), start(a), stop(b), step(s), len(n) {}
  int64_t start, stop, step, len;
  int64_t At(int64_t i) const { return start + i * step; }
};

// elems(), elem_ords(), codepoints(), codepoint_ords() of a string.
struct StringIterObj final : Object {
  enum Mode : uint8_t { Elems, ElemOrds, Codepoints, CodepointOrds };
  StringIterObj(Value s, Mode m) : Object(Kind::StringIter), str(std::move(s)), mode(m) {}
  Value str;
  Mode mode;
  bool Indexable() const { return mode == Elems || mode == ElemOrds; }
};

// ---- functions ----

// A variable shared between a function and the functions nested in it.
struct CellObj final : Container {
  CellObj() : Container(Kind::Cell) {}
  void Traverse(RefVisitor& v) override;
  void ClearRefs() override;
  Value v = Value::Unbound();
};

// The global variables of one executed file.
struct EnvObj final : Container {
  EnvObj() : Container(Kind::Env) {}
  void Traverse(RefVisitor& v) override;
  void ClearRefs() override;
  std::vector<Value> globals;
};

struct FunctionObj final : Container {
  FunctionObj() : Container(Kind::Function) {}
  void Traverse(RefVisitor& v) override;
  void ClearRefs() override;

  const FuncCode* code = nullptr;
  std::shared_ptr<const Program> program;  // owns `code`
  Value env;                               // EnvObj of the defining file
  std::vector<Value> defaults;             // one per parameter; unbound if required
  std::vector<Value> freevars;             // CellObj values
};

struct KwArg {
  Value name;  // a string
  Value value;
};

// Arguments of a call as a built-in function sees them.
struct Args {
  const Value* pos = nullptr;
  size_t npos = 0;
  const KwArg* kw = nullptr;
  size_t nkw = 0;
};

using NativeFn = Value (*)(Thread& th, const Value& self, const Args& args);
using HostFn = std::function<Value(Thread& th, const Args& args)>;

// A built-in function, or a built-in method bound to its receiver `self`.
struct BuiltinObj final : Container {
  BuiltinObj() : Container(Kind::Builtin) {}
  void Traverse(RefVisitor& v) override;
  void ClearRefs() override;

  const char* name = "";  // static storage, or points into `ownedName`
  NativeFn fn = nullptr;
  HostFn host;  // used when fn is null
  Value self = Value::Unbound();  // receiver of a bound method
  std::string ownedName;
};

Value NewBuiltin(const char* name, NativeFn fn);
Value NewBoundMethod(const char* name, NativeFn fn, const Value& self);
// A built-in whose behaviour is a host callback (test harness, embedding).
Value NewHostBuiltin(std::string name, HostFn fn);

// A named collection of values such as `math`.
struct ModuleObj final : Container {
  explicit ModuleObj(std::string n) : Container(Kind::Module), name(std::move(n)) {}
  void Traverse(RefVisitor& v) override;
  void ClearRefs() override;
  const Value* Find(std::string_view member) const;

  std::string name;
  std::vector<std::pair<StrObj*, Value>> members;  // interned names, sorted by name
};

Value NewModule(std::string name, std::vector<std::pair<std::string, Value>> members);

// ---- host-defined types ----

enum class BinOp : uint8_t;

class Iterator;

// Base of value types defined outside the core language. Each hook has a
// default that makes the operation unsupported.
struct OpaqueObj : Container {
  OpaqueObj() : Container(Kind::Opaque) {}
  virtual const char* TypeName() const = 0;
  virtual std::string Repr() const;
  virtual bool Truth() const { return true; }
  // False when unhashable.
  virtual bool Hash(uint64_t* h) const;
  // False when there is no such attribute.
  virtual bool GetAttr(Thread& th, std::string_view name, Value* out);
  // False when there is no such field; throws on other failures.
  virtual bool SetAttr(Thread& th, std::string_view name, const Value& v);
  virtual std::vector<std::string> AttrNames() const { return {}; }
  // nullptr when not iterable.
  virtual std::unique_ptr<Iterator> Iterate() { return nullptr; }
  // `x op y` where this object is x (right == false) or y; false when the
  // operation is not defined here.
  virtual bool Binary(BinOp op, const Value& x, const Value& y, bool right, Value* out);
  void Traverse(RefVisitor&) override {}
  void ClearRefs() override {}
};

// Sequential access to the elements of an iterable value.
class Iterator {
 public:
  virtual ~Iterator() = default;
  virtual bool Next(Value* out) = 0;
};

}  // namespace starlark
