// Methods of lists, dicts and sets.
#include "starlark/builtins.h"
#include "starlark/error.h"
#include "starlark/ops.h"

#include <algorithm>

namespace starlark {
namespace {

// ---- list ----

ListObj* L(const Value& self) { return self.As<ListObj>(); }

void CheckList(ListObj* l, const char* verb) {
  if (l->frozen) Failf("cannot {} frozen list", verb);
  if (l->itercount > 0) Failf("cannot {} list during iteration", verb);
}

Value Append(Thread&, const Value& self, const Args& a) {
  Value x;
  UnpackPositional(a, 1, {&x});
  ListObj* l = L(self);
  CheckList(l, "append to");
  CheckElements(l->items.size() + 1);
  l->items.push_back(std::move(x));
  l->Sync();
  return Value();
}

Value ListClear(Thread&, const Value& self, const Args& a) {
  UnpackPositional(a, 0, {});
  ListObj* l = L(self);
  CheckList(l, "clear");
  std::vector<Value> old;
  old.swap(l->items);
  l->Sync();
  return Value();
}

Value Extend(Thread&, const Value& self, const Args& a) {
  Value x;
  UnpackPositional(a, 1, {&x});
  ListObj* l = L(self);
  CheckList(l, "extend");
  WantIterable(x, "iterable");
  std::vector<Value> more = CollectIterable(x);
  CheckElements(l->items.size() + more.size());
  l->items.insert(l->items.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  l->Sync();
  return Value();
}

Value ListIndex(Thread&, const Value& self, const Args& a) {
  Value x, start = Value::None(), end = Value::None();
  UnpackPositional(a, 1, {&x, &start, &end});
  const auto& items = L(self)->items;
  auto n = static_cast<int64_t>(items.size());
  auto bound = [&](const Value& v, const char* what, int64_t dflt) -> int64_t {
    if (v.IsNone()) return dflt;
    if (v.GetKind() != Kind::Int) Failf("invalid {} index: got {}, want int", what, TypeName(v));
    int64_t i = v.IntValue();
    if (i < 0) i += n;
    return std::clamp<int64_t>(i, 0, n);
  };
  int64_t b = bound(start, "start", 0), e = bound(end, "end", n);
  for (int64_t i = b; i < e; ++i) {
    if (Equal(items[static_cast<size_t>(i)], x)) return Value::Int(i);
  }
  Fail("value not in list");
}

Value Insert(Thread&, const Value& self, const Args& a) {
  Value iv, x;
  UnpackPositional(a, 2, {&iv, &x});
  ListObj* l = L(self);
  CheckList(l, "insert into");
  int64_t i = WantInt(iv, "index");
  auto n = static_cast<int64_t>(l->items.size());
  if (i < 0) i += n;
  i = std::clamp<int64_t>(i, 0, n);
  CheckElements(l->items.size() + 1);
  l->items.insert(l->items.begin() + i, std::move(x));
  l->Sync();
  return Value();
}

Value ListPop(Thread&, const Value& self, const Args& a) {
  ListObj* l = L(self);
  Value iv = Value::Int(static_cast<int64_t>(l->items.size()) - 1);
  UnpackPositional(a, 0, {&iv});
  size_t i = CheckIndex(self, WantInt(iv, "index"), l->items.size());
  CheckList(l, "pop from");
  Value v = std::move(l->items[i]);
  l->items.erase(l->items.begin() + static_cast<std::ptrdiff_t>(i));
  return v;
}

Value ListRemove(Thread&, const Value& self, const Args& a) {
  Value x;
  UnpackPositional(a, 1, {&x});
  ListObj* l = L(self);
  CheckList(l, "remove from");
  for (size_t i = 0; i < l->items.size(); ++i) {
    if (Equal(l->items[i], x)) {
      Value old = std::move(l->items[i]);
      l->items.erase(l->items.begin() + static_cast<std::ptrdiff_t>(i));
      return Value();
    }
  }
  Fail("element not found");
}

// ---- hash tables ----

void CheckTable(const Object* o, const HashTable& ht, const char* verb) {
  if (o->frozen) Failf("cannot {} frozen hash table", verb);
  if (ht.itercount > 0) Failf("cannot {} hash table during iteration", verb);
}

DictObj* D(const Value& self) { return self.As<DictObj>(); }

Value DictClear(Thread&, const Value& self, const Args& a) {
  UnpackPositional(a, 0, {});
  DictObj* d = D(self);
  CheckTable(d, d->ht, "clear");
  d->ht.Clear();
  return Value();
}

Value Get(Thread&, const Value& self, const Args& a) {
  Value k, dflt = Value::None();
  UnpackPositional(a, 1, {&k, &dflt});
  Value* v = D(self)->ht.Find(k);
  return v != nullptr ? *v : dflt;
}

Value Items(Thread&, const Value& self, const Args& a) {
  UnpackPositional(a, 0, {});
  std::vector<Value> out;
  const auto& ht = D(self)->ht;
  out.reserve(ht.size());
  for (const auto& e : ht.Entries())
    if (!e.key.IsUnbound()) out.push_back(NewTuple({e.key, e.value}));
  return NewList(std::move(out));
}

Value Keys(Thread&, const Value& self, const Args& a) {
  UnpackPositional(a, 0, {});
  std::vector<Value> out;
  const auto& ht = D(self)->ht;
  out.reserve(ht.size());
  for (const auto& e : ht.Entries())
    if (!e.key.IsUnbound()) out.push_back(e.key);
  return NewList(std::move(out));
}

Value Values(Thread&, const Value& self, const Args& a) {
  UnpackPositional(a, 0, {});
  std::vector<Value> out;
  const auto& ht = D(self)->ht;
  out.reserve(ht.size());
  for (const auto& e : ht.Entries())
    if (!e.key.IsUnbound()) out.push_back(e.value);
  return NewList(std::move(out));
}

Value DictPop(Thread&, const Value& self, const Args& a) {
  Value k, dflt = Value::Unbound();
  UnpackPositional(a, 1, {&k, &dflt});
  DictObj* d = D(self);
  CheckTable(d, d->ht, "delete from");
  Value old;
  if (d->ht.Erase(k, &old)) return old;
  if (!dflt.IsUnbound()) return dflt;
  Fail("missing key");
}

Value PopItem(Thread&, const Value& self, const Args& a) {
  UnpackPositional(a, 0, {});
  DictObj* d = D(self);
  if (d->ht.empty()) Fail("empty dict");
  CheckTable(d, d->ht, "delete from");
  size_t i = d->ht.FirstLive();
  Value k = d->ht.Entries()[i].key;
  Value v;
  d->ht.Erase(k, &v);
  return NewTuple({k, v});
}

Value SetDefault(Thread&, const Value& self, const Args& a) {
  Value k, dflt = Value::None();
  UnpackPositional(a, 1, {&k, &dflt});
  DictObj* d = D(self);
  if (Value* v = d->ht.Find(k)) return *v;
  CheckTable(d, d->ht, "insert into");
  d->ht.Insert(k, dflt);
  return dflt;
}

Value Update(Thread&, const Value& self, const Args& a) {
  if (a.npos > 1) Failf("got {} arguments, want at most 1", a.npos);
  DictUpdate(D(self), a.npos == 1 ? &a.pos[0] : nullptr, a);
  return Value();
}

// ---- sets ----

SetObj* S(const Value& self) { return self.As<SetObj>(); }

Value NewSetFrom(const HashTable& ht) {
  auto* s = new SetObj();
  Value result = Value::Obj(s);
  for (const auto& e : ht.Entries())
    if (!e.key.IsUnbound()) s->ht.InsertNew(e.key, Value(), e.hash);
  return result;
}

std::vector<Value> IterableArg(const Value& x, size_t argno) {
  if (!IsIterable(x)) Failf("argument #{} is not iterable: {}", argno, TypeName(x));
  return CollectIterable(x);
}

Value Add(Thread&, const Value& self, const Args& a) {
  Value x;
  UnpackPositional(a, 1, {&x});
  SetObj* s = S(self);
  CheckTable(s, s->ht, "insert into");
  s->ht.Insert(x, Value());
  return Value();
}

Value SetClear(Thread&, const Value& self, const Args& a) {
  UnpackPositional(a, 0, {});
  SetObj* s = S(self);
  if (s->ht.empty()) return Value();
  CheckTable(s, s->ht, "clear");
  s->ht.Clear();
  return Value();
}

Value Difference(Thread&, const Value& self, const Args& a) {
  NoKeywords(a);
  Value result = NewSetFrom(S(self)->ht);
  for (size_t i = 0; i < a.npos; ++i) {
    for (const Value& v : IterableArg(a.pos[i], i + 1)) result.As<SetObj>()->ht.Erase(v);
  }
  return result;
}

Value Discard(Thread&, const Value& self, const Args& a) {
  Value x;
  UnpackPositional(a, 1, {&x});
  SetObj* s = S(self);
  CheckTable(s, s->ht, "delete from");
  s->ht.Erase(x);
  return Value();
}

Value Intersection(Thread&, const Value& self, const Args& a) {
  NoKeywords(a);
  Value result = NewSetFrom(S(self)->ht);
  for (size_t i = 0; i < a.npos; ++i) {
    Value other = NewSet();
    for (const Value& v : IterableArg(a.pos[i], i + 1)) other.As<SetObj>()->ht.Insert(v, Value());
    auto* r = new SetObj();
    Value next = Value::Obj(r);
    for (const auto& e : result.As<SetObj>()->ht.Entries())
      if (!e.key.IsUnbound() && other.As<SetObj>()->ht.Contains(e.key)) r->ht.InsertNew(e.key, Value(), e.hash);
    result = next;
  }
  return result;
}

Value IsSubset(Thread&, const Value& self, const Args& a) {
  Value x;
  UnpackPositional(a, 1, {&x});
  Value other = NewSet();
  for (const Value& v : IterableArg(x, 1)) other.As<SetObj>()->ht.Insert(v, Value());
  for (const auto& e : S(self)->ht.Entries())
    if (!e.key.IsUnbound() && !other.As<SetObj>()->ht.Contains(e.key)) return Value::Bool(false);
  return Value::Bool(true);
}

Value IsSuperset(Thread&, const Value& self, const Args& a) {
  Value x;
  UnpackPositional(a, 1, {&x});
  for (const Value& v : IterableArg(x, 1))
    if (!S(self)->ht.Contains(v)) return Value::Bool(false);
  return Value::Bool(true);
}

Value SetPop(Thread&, const Value& self, const Args& a) {
  UnpackPositional(a, 0, {});
  SetObj* s = S(self);
  if (s->ht.empty()) Fail("empty set");
  CheckTable(s, s->ht, "delete from");
  Value k = s->ht.Entries()[s->ht.FirstLive()].key;
  s->ht.Erase(k);
  return k;
}

Value SetRemove(Thread&, const Value& self, const Args& a) {
  Value x;
  UnpackPositional(a, 1, {&x});
  SetObj* s = S(self);
  CheckTable(s, s->ht, "delete from");
  if (!s->ht.Erase(x)) Fail("missing key");
  return Value();
}

Value SymmetricDifference(Thread&, const Value& self, const Args& a) {
  Value x;
  UnpackPositional(a, 1, {&x});
  Value other = NewSet();
  for (const Value& v : IterableArg(x, 1)) other.As<SetObj>()->ht.Insert(v, Value());
  auto* r = new SetObj();
  Value result = Value::Obj(r);
  for (const auto& e : S(self)->ht.Entries())
    if (!e.key.IsUnbound() && !other.As<SetObj>()->ht.Contains(e.key)) r->ht.InsertNew(e.key, Value(), e.hash);
  for (const auto& e : other.As<SetObj>()->ht.Entries())
    if (!e.key.IsUnbound() && !S(self)->ht.Contains(e.key)) r->ht.Insert(e.key, Value());
  return result;
}

Value Union(Thread&, const Value& self, const Args& a) {
  NoKeywords(a);
  Value result = NewSetFrom(S(self)->ht);
  for (size_t i = 0; i < a.npos; ++i) {
    for (const Value& v : IterableArg(a.pos[i], i + 1)) result.As<SetObj>()->ht.Insert(v, Value());
  }
  return result;
}

Value SetUpdate(Thread&, const Value& self, const Args& a) {
  if (a.nkw > 0) Fail("does not accept keyword arguments");
  SetObj* s = S(self);
  for (size_t i = 0; i < a.npos; ++i) {
    std::vector<Value> items = IterableArg(a.pos[i], i + 1);
    for (const Value& v : items) {
      CheckTable(s, s->ht, "insert into");
      s->ht.Insert(v, Value());
    }
  }
  return Value();
}

}  // namespace

const std::vector<MethodDef>& ListMethodTable() {
  static const std::vector<MethodDef> kTable = {
      {"append", Append}, {"clear", ListClear}, {"extend", Extend},     {"index", ListIndex},
      {"insert", Insert}, {"pop", ListPop},     {"remove", ListRemove},
  };
  return kTable;
}

const std::vector<MethodDef>& DictMethodTable() {
  static const std::vector<MethodDef> kTable = {
      {"clear", DictClear}, {"get", Get},       {"items", Items},          {"keys", Keys},     {"pop", DictPop},
      {"popitem", PopItem}, {"setdefault", SetDefault}, {"update", Update}, {"values", Values},
  };
  return kTable;
}

const std::vector<MethodDef>& SetMethodTable() {
  static const std::vector<MethodDef> kTable = {
      {"add", Add},
      {"clear", SetClear},
      {"difference", Difference},
      {"discard", Discard},
      {"intersection", Intersection},
      {"issubset", IsSubset},
      {"issuperset", IsSuperset},
      {"pop", SetPop},
      {"remove", SetRemove},
      {"symmetric_difference", SymmetricDifference},
      {"union", Union},
      {"update", SetUpdate},
  };
  return kTable;
}

}  // namespace starlark
