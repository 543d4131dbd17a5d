// The universal built-in functions (len, range, sorted, ...).
#include "starlark/builtins.h"

#include "starlark/error.h"
#include "starlark/numfmt.h"
#include "starlark/ops.h"
#include "starlark/unicode.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace starlark {
namespace {

std::string JoinStr(const Args& a, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < a.npos; ++i) {
    if (i > 0) out += sep;
    WriteStr(out, a.pos[i]);
    CheckStringLen(out.size());
  }
  return out;
}

std::string SepArg(const Args& a) {
  Value sep = NewString(" ");
  UnpackArgs(Args{nullptr, 0, a.kw, a.nkw}, {"sep?"}, {&sep});
  return std::string(WantString(sep, "sep"));
}

Value Abs(Thread&, const Value&, const Args& a) {
  Value x;
  UnpackPositional(a, 1, {&x});
  switch (x.GetKind()) {
    case Kind::Int:
    case Kind::BigInt: return Compare(BinOp::Lt, x, Value::Int(0)) ? Negate(x) : x;
    case Kind::Float: return Value::Float(std::fabs(x.FloatValue()));
    default: Failf("got {}, want int or float", TypeName(x));
  }
}

Value AllAny(const Args& a, bool all) {
  Value x;
  UnpackPositional(a, 1, {&x});
  WantIterable(x, "iterable");
  // Like materialising it, scanning a range is bounded by the element limit.
  if (x.GetKind() == Kind::Range) CheckElements(static_cast<size_t>(Length(x)));
  ValueIterator it(x);
  Value v;
  while (it.Next(&v)) {
    if (Truth(v) != all) return Value::Bool(!all);
  }
  return Value::Bool(all);
}
Value All(Thread&, const Value&, const Args& a) { return AllAny(a, true); }
Value Any(Thread&, const Value&, const Args& a) { return AllAny(a, false); }

Value Bool(Thread&, const Value&, const Args& a) {
  Value x = Value::Bool(false);
  UnpackPositional(a, 0, {&x});
  return Value::Bool(Truth(x));
}

Value Chr(Thread&, const Value&, const Args& a) {
  Value x;
  UnpackPositional(a, 1, {&x});
  if (x.GetKind() == Kind::BigInt) Failf("Unicode code point {} out of range", Str(x));
  int64_t i = WantInt(x, "i");
  if (i < 0) Failf("Unicode code point {} out of range (<0)", i);
  if (i > static_cast<int64_t>(kMaxRune)) Failf("Unicode code point U+{:X} out of range (>0x10FFFF)", i);
  std::string out;
  AppendRune(out, static_cast<uint32_t>(i));
  return NewString(out);
}

// Adds the pairs of `updates` (a dict or an iterable of pairs) and the
// keyword arguments to d.
void UpdateDict(DictObj* d, const Value* updates, const Args& a) {
  auto checkMutable = [&] {
    if (d->frozen) Fail("cannot insert into frozen hash table");
    if (d->ht.itercount > 0) Fail("cannot insert into hash table during iteration");
  };
  if (updates != nullptr) {
    const Value& u = *updates;
    if (u.GetKind() == Kind::Dict) {
      std::vector<HashTable::Entry> entries = u.As<DictObj>()->ht.Entries();
      for (const auto& e : entries) {
        if (e.key.IsUnbound()) continue;
        checkMutable();
        d->ht.Insert(e.key, e.value);
      }
    } else {
      if (!IsIterable(u)) Failf("got {}, want iterable", TypeName(u));
      std::vector<Value> items = CollectIterable(u);
      for (size_t i = 0; i < items.size(); ++i) {
        const Value& pair = items[i];
        if (!IsIterable(pair)) Failf("dictionary update sequence element #{} is not iterable ({})", i, TypeName(pair));
        int64_t n = Length(pair);
        if (n < 0) Failf("dictionary update sequence element #{} has unknown length ({})", i, TypeName(pair));
        if (n != 2) Failf("dictionary update sequence element #{} has length {}, want 2", i, n);
        std::vector<Value> kv = CollectIterable(pair);
        checkMutable();
        d->ht.Insert(kv[0], kv[1]);
      }
    }
  }
  size_t before = d->ht.size();
  for (size_t k = 0; k < a.nkw; ++k) {
    checkMutable();
    d->ht.Insert(a.kw[k].name, a.kw[k].value);
  }
  if (d->ht.size() < before + a.nkw) {
    for (size_t i = 0; i < a.nkw; ++i)
      for (size_t j = 0; j < i; ++j)
        if (StrView(a.kw[i].name) == StrView(a.kw[j].name)) Failf("duplicate keyword arg: {}", Repr(a.kw[i].name));
  }
}

Value Dict(Thread&, const Value&, const Args& a) {
  if (a.npos > 1) Failf("got {} arguments, want at most 1", a.npos);
  auto* d = new DictObj();
  Value result = Value::Obj(d);
  UpdateDict(d, a.npos == 1 ? &a.pos[0] : nullptr, a);
  return result;
}

Value Dir(Thread&, const Value&, const Args& a) {
  Value x;
  UnpackPositional(a, 1, {&x});
  std::vector<std::string> names = AttrNames(x);
  std::sort(names.begin(), names.end());
  std::vector<Value> out;
  for (const auto& n : names) out.push_back(NewString(n));
  return NewList(std::move(out));
}

Value Enumerate(Thread&, const Value&, const Args& a) {
  Value x, start = Value::Int(0);
  UnpackArgs(a, {"iterable", "start?"}, {&x, &start});
  WantIterable(x, "iterable");
  int64_t i = WantInt(start, "start");
  std::vector<Value> out;
  ValueIterator it(x);
  Value v;
  while (it.Next(&v)) {
    out.push_back(NewTuple({Value::Int(i++), v}));
    if (out.size() > kMaxElements) CheckElements(out.size());
  }
  return NewList(std::move(out));
}

Value FailFn(Thread&, const Value&, const Args& a) {
  std::string sep = SepArg(a);
  Fail(JoinStr(a, sep));
}

Value FloatFn(Thread&, const Value&, const Args& a) {
  Value x = Value::Float(0);
  UnpackPositional(a, 0, {&x});
  switch (x.GetKind()) {
    case Kind::Float: return x;
    case Kind::Bool: return Value::Float(x.BoolValue() ? 1 : 0);
    case Kind::Int:
    case Kind::BigInt: return Value::Float(ToFloat(x));
    case Kind::String: {
      std::string_view s = StrView(x);
      FloatParse fp = ParseFloatText(s);
      if (fp.status == FloatParseStatus::TooLarge) Failf("floating-point number too large: {}", s);
      if (fp.status != FloatParseStatus::Ok) Failf("invalid float literal: {}", s);
      return Value::Float(fp.value);
    }
    default: Failf("got {}, want number or string", TypeName(x));
  }
}

Value GetAttrFn(Thread& th, const Value&, const Args& a) {
  Value x, name, dflt = Value::Unbound();
  UnpackPositional(a, 2, {&x, &name, &dflt});
  std::string_view n = WantString(name, "name");
  Value out;
  if (TryGetAttr(th, x, n, &out)) return out;
  if (!dflt.IsUnbound()) return dflt;
  return GetAttr(th, x, n);
}

Value HasAttr(Thread& th, const Value&, const Args& a) {
  Value x, name;
  UnpackPositional(a, 2, {&x, &name});
  Value out;
  return Value::Bool(TryGetAttr(th, x, WantString(name, "name"), &out));
}

Value Hash(Thread&, const Value&, const Args& a) {
  Value x;
  UnpackPositional(a, 1, {&x});
  if (x.GetKind() != Kind::String) Failf("got {}, want string", TypeName(x));
  return Value::Int(JavaStringHash(StrView(x)));
}

bool DigitValue(char c, int base, int* out) {
  int v;
  if (c >= '0' && c <= '9') {
    v = c - '0';
  } else if (c >= 'a' && c <= 'z') {
    v = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'Z') {
    v = c - 'A' + 10;
  } else {
    return false;
  }
  if (v >= base) return false;
  *out = v;
  return true;
}

Value ParseIntString(std::string_view orig, int64_t base) {
  auto invalid = [&]() -> Value { Failf("invalid literal with base {}: {}", base, orig); };
  std::string_view s = orig;
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  int b = static_cast<int>(base);
  if (s.size() >= 2 && s[0] == '0') {
    char p = static_cast<char>(s[1] | 0x20);
    int pb = p == 'x' ? 16 : (p == 'o' ? 8 : (p == 'b' ? 2 : 0));
    if (pb != 0 && (b == 0 || b == pb)) {
      b = pb;
      s.remove_prefix(2);
    } else if (b == 0) {
      // A decimal literal with a leading zero is not allowed with base 0.
      if (s.find_first_not_of('0') != std::string_view::npos) return invalid();
      b = 10;
    }
  }
  if (b == 0) b = 10;
  if (s.empty()) return invalid();
  int d;
  for (char c : s)
    if (!DigitValue(c, b, &d)) return invalid();
  if (!IntDigitsFit(s.size(), b)) Failf("int too large (more than {} bits)", kMaxIntBits);
  std::optional<BigInt> v = BigInt::Parse(s, b);
  if (!v) return invalid();
  if (v->BitLength() > kMaxIntBits) Failf("int too large (more than {} bits)", kMaxIntBits);
  return MakeBigInt(neg ? -*v : *v);
}

Value IntFn(Thread&, const Value&, const Args& a) {
  Value x, base = Value::Unbound();
  UnpackArgs(a, {"x", "base?"}, {&x, &base});
  if (x.GetKind() == Kind::String) {
    int64_t b = 10;
    if (!base.IsUnbound()) {
      b = WantInt(base, "base");
      if (b != 0 && (b < 2 || b > 36)) Fail("base must be an integer >= 2 && <= 36");
    }
    return ParseIntString(StrView(x), b);
  }
  if (!base.IsUnbound()) Fail("can't convert non-string with explicit base");
  switch (x.GetKind()) {
    case Kind::Bool: return Value::Int(x.BoolValue() ? 1 : 0);
    case Kind::Int:
    case Kind::BigInt: return x;
    case Kind::Float: return FloatToInt(x.FloatValue());
    default: Failf("got {}, want int, float, bool or string", TypeName(x));
  }
}

Value Len(Thread&, const Value&, const Args& a) {
  Value x;
  UnpackPositional(a, 1, {&x});
  int64_t n = Length(x);
  if (n < 0) Failf("value of type {} has no len", TypeName(x));
  return Value::Int(n);
}

Value ListFn(Thread&, const Value&, const Args& a) {
  Value x = Value::Unbound();
  UnpackPositional(a, 0, {&x});
  if (x.IsUnbound()) return NewList();
  WantIterable(x, "iterable");
  return NewList(CollectIterable(x));
}

Value MinMax(Thread& th, const Args& a, bool max) {
  const char* name = max ? "max" : "min";
  if (a.npos == 0) Failf("{} requires at least one positional argument", name);
  Value key = Value::Unbound();
  UnpackArgs(Args{nullptr, 0, a.kw, a.nkw}, {"key?"}, {&key});
  if (!key.IsUnbound()) WantCallable(key, "key");
  std::vector<Value> items;
  if (a.npos == 1) {
    if (!IsIterable(a.pos[0])) Failf("{} value is not iterable", TypeName(a.pos[0]));
    items = CollectIterable(a.pos[0]);
  } else {
    items.assign(a.pos, a.pos + a.npos);
  }
  if (items.empty()) Fail("argument is an empty sequence");
  BinOp op = max ? BinOp::Gt : BinOp::Lt;
  Value best = items[0];
  Value bestKey = key.IsUnbound() ? best : Call(th, key, {best});
  for (size_t i = 1; i < items.size(); ++i) {
    Value k = key.IsUnbound() ? items[i] : Call(th, key, {items[i]});
    if (Compare(op, k, bestKey)) {
      best = items[i];
      bestKey = k;
    }
  }
  return best;
}
Value Max(Thread& th, const Value&, const Args& a) { return MinMax(th, a, true); }
Value Min(Thread& th, const Value&, const Args& a) { return MinMax(th, a, false); }

Value Ord(Thread&, const Value&, const Args& a) {
  Value x;
  UnpackPositional(a, 1, {&x});
  std::string_view s = WantString(x, "s");
  size_t n = CountRunes(s);
  if (n != 1) Failf("string encodes {} Unicode code points, want 1", n);
  uint32_t cp;
  DecodeRune(s, 0, &cp);
  return Value::Int(cp);
}

Value Print(Thread& th, const Value&, const Args& a) {
  std::string sep = SepArg(a);
  std::string msg = JoinStr(a, sep);
  if (th.print != nullptr && *th.print) (*th.print)(msg);
  return Value();
}

int64_t RangeArg(const Value& v, const char* param) {
  if (v.GetKind() == Kind::BigInt)
    Failf("for parameter {}: {} out of range (want value in signed 64-bit range)", param, Str(v));
  return WantInt(v, param);
}

Value Range(Thread&, const Value&, const Args& a) {
  NoKeywords(a);
  if (a.npos < 1 || a.npos > 3) Failf("got {} arguments, want 1 to 3", a.npos);
  int64_t start = 0, stop, step = 1;
  if (a.npos == 1) {
    stop = RangeArg(a.pos[0], "stop");
  } else {
    start = RangeArg(a.pos[0], "start");
    stop = RangeArg(a.pos[1], "stop");
    if (a.npos == 3) step = RangeArg(a.pos[2], "step");
  }
  if (step == 0) Fail("step argument must not be zero");
  __int128 n = 0;
  if (step > 0 && start < stop) {
    n = (static_cast<__int128>(stop) - start - 1) / step + 1;
  } else if (step < 0 && start > stop) {
    n = (static_cast<__int128>(start) - stop - 1) / (-static_cast<__int128>(step)) + 1;
  }
  if (n > INT64_MAX) Fail("range has too many elements");
  return Value::Obj(new RangeObj(start, stop, step, static_cast<int64_t>(n)));
}

Value ReprFn(Thread&, const Value&, const Args& a) {
  Value x;
  UnpackPositional(a, 1, {&x});
  return NewString(Repr(x));
}

Value Reversed(Thread&, const Value&, const Args& a) {
  Value x;
  UnpackPositional(a, 1, {&x});
  WantIterable(x, "iterable");
  std::vector<Value> items = CollectIterable(x);
  std::reverse(items.begin(), items.end());
  return NewList(std::move(items));
}

Value SetFn(Thread&, const Value&, const Args& a) {
  Value x = Value::Unbound();
  UnpackPositional(a, 0, {&x});
  auto* s = new SetObj();
  Value result = Value::Obj(s);
  if (!x.IsUnbound()) {
    WantIterable(x, "iterable");
    if (x.GetKind() == Kind::Range) CheckElements(static_cast<size_t>(Length(x)));
    ValueIterator it(x);
    Value v;
    while (it.Next(&v)) s->ht.Insert(v, Value());
  }
  return result;
}

Value Sorted(Thread& th, const Value&, const Args& a) {
  Value x, key = Value::Unbound(), reverse = Value::Bool(false);
  UnpackArgs(a, {"iterable", "key?", "reverse?"}, {&x, &key, &reverse});
  WantIterable(x, "iterable");
  bool hasKey = !key.IsUnbound();
  if (hasKey) WantCallable(key, "key");
  bool rev = WantBool(reverse, "reverse");
  std::vector<Value> items = CollectIterable(x);
  std::vector<Value> keys;
  if (hasKey) {
    keys.reserve(items.size());
    for (const Value& v : items) keys.push_back(Call(th, key, {v}));
  }
  const std::vector<Value>& k = hasKey ? keys : items;
  std::vector<size_t> order(items.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t i, size_t j) {
    return rev ? Less(k[j], k[i]) : Less(k[i], k[j]);
  });
  std::vector<Value> out;
  out.reserve(items.size());
  for (size_t i : order) out.push_back(std::move(items[i]));
  return NewList(std::move(out));
}

Value StrFn(Thread&, const Value&, const Args& a) {
  Value x = NewString("");
  UnpackPositional(a, 0, {&x});
  if (x.GetKind() == Kind::String) return x;
  return NewString(Str(x));
}

Value TupleFn(Thread&, const Value&, const Args& a) {
  Value x = Value::Unbound();
  UnpackPositional(a, 0, {&x});
  if (x.IsUnbound()) return EmptyTuple();
  if (x.GetKind() == Kind::Tuple) return x;
  WantIterable(x, "iterable");
  std::vector<Value> items = CollectIterable(x);
  return NewTuple(items.data(), items.size());
}

Value Type(Thread&, const Value&, const Args& a) {
  Value x;
  UnpackPositional(a, 1, {&x});
  return NewString(TypeName(x));
}

Value Zip(Thread&, const Value&, const Args& a) {
  NoKeywords(a);
  std::vector<std::vector<Value>> cols;
  size_t n = SIZE_MAX;
  for (size_t i = 0; i < a.npos; ++i) {
    if (!IsIterable(a.pos[i])) Failf("argument #{} is not iterable: {}", i + 1, TypeName(a.pos[i]));
    cols.push_back(CollectIterable(a.pos[i]));
    n = std::min(n, cols.back().size());
  }
  std::vector<Value> out;
  if (cols.empty()) return NewList();
  out.reserve(n);
  for (size_t r = 0; r < n; ++r) {
    TupleObj* t = TupleObj::Alloc(cols.size());
    Value tv = Value::Obj(t);
    for (size_t c = 0; c < cols.size(); ++c) t->Items()[c] = cols[c][r];
    out.push_back(std::move(tv));
  }
  return NewList(std::move(out));
}

struct UniverseTable {
  std::unordered_map<std::string, Value> names;
};

const UniverseTable& Universe() {
  static const UniverseTable* table = [] {
    auto* t = new UniverseTable();
    t->names["None"] = Value::None();
    t->names["True"] = Value::Bool(true);
    t->names["False"] = Value::Bool(false);
    struct Entry {
      const char* name;
      NativeFn fn;
    };
    static const Entry kFns[] = {
        {"abs", Abs},       {"all", All},           {"any", Any},         {"bool", Bool},       {"chr", Chr},
        {"dict", Dict},     {"dir", Dir},           {"enumerate", Enumerate}, {"fail", FailFn}, {"float", FloatFn},
        {"getattr", GetAttrFn}, {"hasattr", HasAttr}, {"hash", Hash},     {"int", IntFn},       {"len", Len},
        {"list", ListFn},   {"max", Max},           {"min", Min},         {"ord", Ord},         {"print", Print},
        {"range", Range},   {"repr", ReprFn},       {"reversed", Reversed}, {"set", SetFn},     {"sorted", Sorted},
        {"str", StrFn},     {"tuple", TupleFn},     {"type", Type},       {"zip", Zip},
    };
    for (const auto& e : kFns) {
      Value v = NewBuiltin(e.name, e.fn);
      v.Obj()->refs = kImmortalRefs;
      v.Obj()->frozen = true;
      t->names[e.name] = v;
    }
    return t;
  }();
  return *table;
}

}  // namespace

void DictUpdate(DictObj* d, const Value* updates, const Args& a) { UpdateDict(d, updates, a); }

const Value* LookupUniversal(std::string_view name) {
  const auto& names = Universe().names;
  auto it = names.find(std::string(name));
  return it == names.end() ? nullptr : &it->second;
}

bool IsUniversal(std::string_view name) { return LookupUniversal(name) != nullptr; }

const std::vector<MethodDef>* MethodsOf(Kind k) {
  switch (k) {
    case Kind::String: return &StringMethodTable();
    case Kind::List: return &ListMethodTable();
    case Kind::Dict: return &DictMethodTable();
    case Kind::Set: return &SetMethodTable();
    default: return nullptr;
  }
}

const MethodDef* FindMethod(Kind k, std::string_view name) {
  const std::vector<MethodDef>* methods = MethodsOf(k);
  if (methods == nullptr) return nullptr;
  auto it = std::lower_bound(methods->begin(), methods->end(), name,
                             [](const MethodDef& m, std::string_view n) { return std::string_view(m.name) < n; });
  if (it == methods->end() || std::string_view(it->name) != name) return nullptr;
  return &*it;
}

int32_t JavaStringHash(std::string_view s) {
  uint32_t h = 0;
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      h = h * 31 + c;
      ++i;
      continue;
    }
    uint32_t cp;
    i += DecodeRune(s, i, &cp);
    if (cp >= 0x10000) {
      uint32_t v = cp - 0x10000;
      h = h * 31 + (0xD800 + (v >> 10));
      h = h * 31 + (0xDC00 + (v & 0x3FF));
    } else {
      h = h * 31 + cp;
    }
  }
  return static_cast<int32_t>(h);
}

}  // namespace starlark
