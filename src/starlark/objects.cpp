/*
 * Creates the heap objects behind script values and defines how containers list and drop the
 * values they refer to. The factory functions check sizes, fill the new object and wrap it in a
 * Value. Strings and tuples keep their contents in the same memory block, right behind the object,
 * so they have their own allocation functions. One-byte and empty strings, interned names and the
 * empty tuple are shared immortal objects. Lists, strings and tuples also report their sizes to
 * the liveValueBytes counter, where additions and subtractions have to match.
 */
#include "starlark/objects.h"

#include "starlark/error.h"

#include <algorithm>
#include <new>
#include <string>
#include <unordered_map>

namespace starlark {

void Fail(std::string msg) { throw EvalError{std::move(msg)}; }

void CheckStringLen(size_t n) {
  if (n > kMaxStringLen) Failf("string too large ({} bytes, limit {})", n, kMaxStringLen);
}

void CheckElements(size_t n) {
  if (n > kMaxElements) Failf("too many elements ({}, limit {})", n, kMaxElements);
}

// ---- strings ----

StrObj* StrObj::Alloc(size_t n) {
  CheckStringLen(n);
  // One block holds the object, n bytes and a terminating zero that `len` does not count. StrObj's
  // own operator delete releases the block as raw memory, matching this call.
  void* mem = ::operator new(sizeof(StrObj) + n + 1);
  auto* s = new (mem) StrObj(n);
  s->data()[n] = '\0';
  return s;
}

namespace {

StrObj* MakeImmortal(std::string_view s) {
  StrObj* o = StrObj::Alloc(s.size());
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!s.empty()) std::memcpy(o->data(), s.data(), s.size());
  o->refs = kImmortalRefs;
  o->frozen = true;
  return o;
}

// Slots 0 to 255 hold the one-byte strings and slot 256 the empty one. The table is built on first
// use and kept for good.
StrObj** ByteStrings() {
  static StrObj** table = [] {
    auto** t = new StrObj*[257];
    for (int c = 0; c < 256; ++c) {
      char ch = static_cast<char>(c);
      t[c] = MakeImmortal(std::string_view(&ch, 1));
    }
    t[256] = MakeImmortal("");
    return t;
  }();
  return table;
}

}  // namespace

Value ByteString(unsigned char c) { return Value::Obj(ByteStrings()[c]); }

Value NewString(const char* s, size_t n) {
  // These results are shared, so their bytes must not be modified. The cast matters where char is
  // signed: byte 0xE9 must index slot 233, not a negative one. `s` is not read when n is 0.
  if (n <= 1) return Value::Obj(ByteStrings()[n == 0 ? 256 : static_cast<unsigned char>(s[0])]);
  StrObj* o = StrObj::Alloc(n);
  std::memcpy(o->data(), s, n);
  return Value::Obj(o);
}

Value NewString(std::string_view s) { return NewString(s.data(), s.size()); }

StrObj* Intern(std::string_view s) {
  static auto* table = new std::unordered_map<std::string_view, StrObj*>();
  auto it = table->find(s);
  if (it != table->end()) return it->second;
  StrObj* o = MakeImmortal(s);
  // The key views the new object's own bytes, not the caller's buffer, so it stays valid after the
  // caller's text is gone.
  table->emplace(o->View(), o);
  return o;
}

Value MakeString(std::string_view s) { return NewString(s); }
Value MakeInt(int64_t v) { return Value::Int(v); }

// ---- numbers ----

Value MakeBigInt(const BigInt& b) {
  // Values that fit in int64_t take the small form here, so a BigIntObj made by this function lies
  // outside that range.
  if (b.FitsInt64()) return Value::Int(b.ToInt64());
  return Value::Obj(new BigIntObj(b));
}

// A coarse filter: passing it does not prove that the number fits. Base 10 needs 4 bits per digit
// rounded up, so floorLog2 is 3 and up to 65536 / 3 + 1 = 21846 digits pass. Base 16 gives exactly
// 4 and allows 16385.
bool IntDigitsFit(size_t ndigits, int base) {
  int bitsPerDigit = 1;
  while ((1 << bitsPerDigit) < base) ++bitsPerDigit;
  // Leading zeros aside, n digits need more than (n - 1) * floor(log2(base)) bits.
  int floorLog2 = (1 << bitsPerDigit) == base ? bitsPerDigit : bitsPerDigit - 1;
  return ndigits <= kMaxIntBits / static_cast<size_t>(floorLog2 < 1 ? 1 : floorLog2) + 1;
}

BigInt ToBigInt(const Value& v) {
  // Any kind other than Int is taken to be a BigIntObj, so callers must pass an integer.
  if (v.GetKind() == Kind::Int) return BigInt(v.IntValue());
  return v.As<BigIntObj>()->v;
}

// ---- containers ----

void ListObj::Traverse(RefVisitor& v) {
  for (const Value& x : items) VisitValue(v, x);
}
void ListObj::ClearRefs() {
  std::vector<Value> old;
  // The list is already empty and its accounting updated by the time the elements are destroyed at
  // the end of the function.
  old.swap(items);
  Sync();
}

TupleObj* TupleObj::Alloc(size_t n) {
  CheckElements(n);
  void* mem = ::operator new(sizeof(TupleObj) + n * sizeof(Value));
  auto* t = new (mem) TupleObj(n);
  liveValueBytes += static_cast<int64_t>(n * sizeof(Value));
  Value* it = t->Items();
  // Every slot must hold a constructed Value, because NewTuple assigns to the slots and the
  // destructor destroys all n of them.
  for (size_t i = 0; i < n; ++i) new (&it[i]) Value();
  return t;
}

TupleObj::~TupleObj() {
  // The elements lie outside the declared members, so they have to be destroyed by hand.
  Value* it = Items();
  for (size_t i = 0; i < n; ++i) it[i].~Value();
  liveValueBytes -= static_cast<int64_t>(n * sizeof(Value));
}
void TupleObj::Traverse(RefVisitor& v) {
  for (size_t i = 0; i < n; ++i) VisitValue(v, Items()[i]);
}
void TupleObj::ClearRefs() {
  // The slots are reset but not destroyed, and n is unchanged, so the destructor can still run
  // over them.
  for (size_t i = 0; i < n; ++i) Items()[i].Reset();
}

void DictObj::Traverse(RefVisitor& v) {
  for (const auto& e : ht.Entries()) {
    VisitValue(v, e.key);
    VisitValue(v, e.value);
  }
}
void DictObj::ClearRefs() { ht.Clear(); }

void SetObj::Traverse(RefVisitor& v) {
  for (const auto& e : ht.Entries()) VisitValue(v, e.key);
}
void SetObj::ClearRefs() { ht.Clear(); }

Value NewList(std::vector<Value> items) {
  CheckElements(items.size());
  auto* l = new ListObj();
  l->items = std::move(items);
  // Sync has to follow the move, since it counts the capacity of the vector now held.
  l->Sync();
  return Value::Obj(l);
}

Value NewTuple(const Value* items, size_t n) {
  if (n == 0) return EmptyTuple();
  TupleObj* t = TupleObj::Alloc(n);
  for (size_t i = 0; i < n; ++i) t->Items()[i] = items[i];
  return Value::Obj(t);
}

Value NewTuple(std::initializer_list<Value> items) { return NewTuple(items.begin(), items.size()); }

Value EmptyTuple() {
  static TupleObj* empty = [] {
    // Calls Alloc directly because NewTuple with n == 0 would come back here.
    TupleObj* t = TupleObj::Alloc(0);
    t->refs = kImmortalRefs;
    t->frozen = true;
    return t;
  }();
  return Value::Obj(empty);
}

Value NewDict() { return Value::Obj(new DictObj()); }
Value NewSet() { return Value::Obj(new SetObj()); }

// ---- functions ----

void CellObj::Traverse(RefVisitor& rv) { VisitValue(rv, v); }
void CellObj::ClearRefs() { v = Value::Unbound(); }

void EnvObj::Traverse(RefVisitor& v) {
  for (const Value& x : globals) VisitValue(v, x);
}
void EnvObj::ClearRefs() {
  std::vector<Value> old;
  old.swap(globals);
}

void FunctionObj::Traverse(RefVisitor& v) {
  VisitValue(v, env);
  for (const Value& x : defaults) VisitValue(v, x);
  for (const Value& x : freevars) VisitValue(v, x);
}
void FunctionObj::ClearRefs() {
  // `program` is left alone, so `code` stays valid after the references are cleared.
  env.Reset();
  std::vector<Value> d, f;
  d.swap(defaults);
  f.swap(freevars);
}

void BuiltinObj::Traverse(RefVisitor& v) { VisitValue(v, self); }
void BuiltinObj::ClearRefs() { self = Value::Unbound(); }

Value NewBuiltin(const char* name, NativeFn fn) {
  auto* b = new BuiltinObj();
  // Only the pointer is stored, so `name` must outlive the object, as a string literal does.
  b->name = name;
  b->fn = fn;
  return Value::Obj(b);
}

Value NewBoundMethod(const char* name, NativeFn fn, const Value& self) {
  auto* b = new BuiltinObj();
  b->name = name;
  b->fn = fn;
  b->self = self;
  return Value::Obj(b);
}

Value NewHostBuiltin(std::string name, HostFn fn) {
  auto* b = new BuiltinObj();
  b->ownedName = std::move(name);
  // The pointer is taken after the move, from the string inside the object; one taken from the
  // parameter would dangle once this function returns.
  b->name = b->ownedName.c_str();
  b->host = std::move(fn);
  return Value::Obj(b);
}

void ModuleObj::Traverse(RefVisitor& v) {
  for (const auto& m : members) VisitValue(v, m.second);
}
void ModuleObj::ClearRefs() {
  std::vector<std::pair<StrObj*, Value>> old;
  old.swap(members);
}

const Value* ModuleObj::Find(std::string_view member) const {
  // Binary search relies on the order set up by NewModule. The returned pointer refers into
  // `members` and is invalid once ClearRefs has run.
  auto it = std::lower_bound(members.begin(), members.end(), member,
                             [](const std::pair<StrObj*, Value>& m, std::string_view n) { return m.first->View() < n; });
  if (it == members.end() || it->first->View() != member) return nullptr;
  return &it->second;
}

Value NewModule(std::string name, std::vector<std::pair<std::string, Value>> members) {
  auto* m = new ModuleObj(std::move(name));
  for (auto& [n, v] : members) m->members.emplace_back(Intern(n), std::move(v));
  // The sort must use the same byte order as Find. It does not keep equal names in their given
  // order, so names should be distinct.
  std::sort(m->members.begin(), m->members.end(),
            [](const auto& a, const auto& b) { return a.first->View() < b.first->View(); });
  return Value::Obj(m);
}

// ---- opaque ----

std::string OpaqueObj::Repr() const { return std::string("<") + TypeName() + ">"; }
// These defaults return false without writing to the output pointer, so callers must test the
// result before reading it.
bool OpaqueObj::Hash(uint64_t*) const { return false; }
bool OpaqueObj::GetAttr(Thread&, std::string_view, Value*) { return false; }
bool OpaqueObj::SetAttr(Thread&, std::string_view, const Value&) { return false; }
bool OpaqueObj::Binary(BinOp, const Value&, const Value&, bool, Value*) { return false; }

}  // namespace starlark
