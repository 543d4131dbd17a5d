#include "starlark/testing/harness.h"

#include "starlark/builtins.h"
#include "starlark/error.h"
#include "starlark/objects.h"
#include "starlark/ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace starlark::testing {

std::vector<Chunk> SplitChunks(std::string_view file) {
  std::vector<Chunk> chunks;
  size_t start = 0;
  for (;;) {
    size_t sep = file.find("\n---\n", start);
    std::string_view body = file.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
    size_t linesBefore = static_cast<size_t>(std::count(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(start), '\n'));
    Chunk c;
    c.firstLine = static_cast<int>(linesBefore) + 1;
    c.text = std::string(linesBefore, '\n') + std::string(body);
    chunks.push_back(std::move(c));
    if (sep == std::string_view::npos) break;
    start = sep + 5;
  }
  return chunks;
}

std::vector<Expectation> ParseExpectations(std::string_view text, std::vector<std::string>* errors) {
  std::vector<Expectation> exps;
  int line = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view l = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    ++line;
    size_t h = l.find("###");
    if (h != std::string_view::npos) {
      std::string_view lit = l.substr(h + 3);
      while (!lit.empty() && (lit.front() == ' ' || lit.front() == '\t')) lit.remove_prefix(1);
      while (!lit.empty() && (lit.back() == ' ' || lit.back() == '\t' || lit.back() == '\r')) lit.remove_suffix(1);
      std::optional<std::string> pattern = UnquoteGo(lit);
      if (!pattern) {
        errors->push_back(fmt::format("line {}: ### annotation is not a quoted string: {}", line, lit));
      } else {
        Expectation e;
        e.line = line;
        e.pattern = *pattern;
        std::string err;
        e.re = MiniRegex::Compile(*pattern, &err);
        if (!e.re) errors->push_back(fmt::format("line {}: bad pattern {}: {}", line, *pattern, err));
        exps.push_back(std::move(e));
      }
    }
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return exps;
}

std::string MatchError(std::vector<Expectation>* exps, int line, const std::string& msg) {
  for (auto& e : *exps) {
    if (e.line != line || e.used) continue;
    e.used = true;
    if (e.re && e.re->Search(msg)) return "";
    return fmt::format("line {}: error \"{}\" does not match pattern \"{}\"", line, msg, e.pattern);
  }
  return fmt::format("line {}: unexpected error: {}", line, msg);
}

std::vector<std::string> UnusedExpectations(const std::vector<Expectation>& exps) {
  std::vector<std::string> out;
  for (const auto& e : exps) {
    if (!e.used) out.push_back(fmt::format("line {}: expected error matching \"{}\"", e.line, e.pattern));
  }
  return out;
}

// ---- the assert module ----

namespace {

bool FloatsWithinUlp(double x, double y) {
  if (x == y) return true;
  if (std::isnan(x) && std::isnan(y)) return true;
  uint64_t a, b;
  std::memcpy(&a, &x, 8);
  std::memcpy(&b, &y, 8);
  return a - b == 1 || b - a == 1;
}

bool IsNumber(const Value& v) { return v.IsFloat() || v.IsAnyInt(); }

std::string StrOf(const Value& v) { return Str(v); }

}  // namespace

NamedValues AssertExports(std::shared_ptr<AssertLog> log) {
  // Failures are recorded with the line of the assert call.
  auto fail = [log](Thread& th, std::string msg) {
    int line = th.pos != nullptr ? static_cast<int>(th.pos->line) : 0;
    log->failures.push_back(fmt::format("line {}: {}", line, msg));
  };
  std::vector<std::pair<std::string, Value>> members;
  members.emplace_back("eq", NewHostBuiltin("eq", [fail](Thread& th, const Args& a) {
    Value x, y;
    UnpackPositional(a, 2, {&x, &y});
    if (Equal(x, y)) return Value();
    if ((x.IsFloat() && IsNumber(y)) || (y.IsFloat() && IsNumber(x))) {
      if (!FloatsWithinUlp(ToFloat(x), ToFloat(y))) {
        fail(th, fmt::format("floats: {} != {} (delta > 1 ulp)", Repr(x), Repr(y)));
      }
    } else {
      fail(th, fmt::format("{} != {}", Repr(x), Repr(y)));
    }
    return Value();
  }));
  members.emplace_back("ne", NewHostBuiltin("ne", [fail](Thread& th, const Args& a) {
    Value x, y;
    UnpackPositional(a, 2, {&x, &y});
    if (Equal(x, y)) fail(th, fmt::format("{} == {}", Repr(x), Repr(y)));
    return Value();
  }));
  members.emplace_back("true", NewHostBuiltin("true", [fail](Thread& th, const Args& a) {
    Value cond, msg = NewString("assertion failed");
    UnpackArgs(a, {"cond", "msg?"}, {&cond, &msg});
    if (!Truth(cond)) fail(th, StrOf(msg));
    return Value();
  }));
  members.emplace_back("lt", NewHostBuiltin("lt", [fail](Thread& th, const Args& a) {
    Value x, y;
    UnpackPositional(a, 2, {&x, &y});
    if (!Less(x, y)) fail(th, fmt::format("{} is not less than {}", StrOf(x), StrOf(y)));
    return Value();
  }));
  members.emplace_back("contains", NewHostBuiltin("contains", [fail](Thread& th, const Args& a) {
    Value x, y;
    UnpackPositional(a, 2, {&x, &y});
    if (!Contains(x, y)) fail(th, fmt::format("{} does not contain {}", StrOf(x), StrOf(y)));
    return Value();
  }));
  members.emplace_back("fails", NewHostBuiltin("fails", [fail](Thread& th, const Args& a) {
    Value f, pattern;
    UnpackPositional(a, 2, {&f, &pattern});
    std::string pat(WantString(pattern, "pattern"));
    std::string msg;
    bool failed = false;
    try {
      Call(th, f, {});
    } catch (const EvalError& e) {
      if (e.cancelled) throw;
      failed = true;
      msg = e.msg;
    }
    if (!failed) {
      fail(th, fmt::format("evaluation succeeded unexpectedly (want error matching {})", Repr(pattern)));
      return Value();
    }
    std::string err;
    std::optional<MiniRegex> re = MiniRegex::Compile(pat, &err);
    if (!re) {
      fail(th, fmt::format("bad pattern {}: {}", pat, err));
    } else if (!re->Search(msg)) {
      fail(th, fmt::format("regular expression ({}) did not match error ({})", pat, msg));
    }
    return Value();
  }));
  members.emplace_back("fail", NewHostBuiltin("fail", [fail](Thread& th, const Args& a) {
    Value msg;
    UnpackPositional(a, 1, {&msg});
    fail(th, StrOf(msg));
    return Value();
  }));
  NamedValues exports;
  exports.emplace_back("assert", NewModule("assert", std::move(members)));
  exports.emplace_back("freeze", NewHostBuiltin("freeze", [](Thread&, const Args& a) {
    if (a.nkw > 0) Fail("freeze does not accept keyword arguments");
    if (a.npos != 1) Failf("freeze got {} arguments, wants 1", a.npos);
    Freeze(a.pos[0]);
    return a.pos[0];
  }));
  return exports;
}

// ---- test-only types ----

namespace {

// A value whose fields can be set and read back.
struct HasFields final : OpaqueObj {
  const char* TypeName() const override { return "hasfields"; }
  bool Hash(uint64_t* h) const override {
    *h = 42;
    return true;
  }
  bool GetAttr(Thread&, std::string_view name, Value* out) override {
    for (const auto& f : fields) {
      if (f.first == name) {
        *out = f.second;
        return true;
      }
    }
    return false;
  }
  bool SetAttr(Thread&, std::string_view name, const Value& v) override {
    if (frozen) Fail("cannot set field on a frozen hasfields");
    if (name.substr(0, 2) == "no") return false;
    for (auto& f : fields) {
      if (f.first == name) {
        f.second = v;
        return true;
      }
    }
    fields.emplace_back(std::string(name), v);
    return true;
  }
  std::vector<std::string> AttrNames() const override {
    std::vector<std::string> names;
    for (const auto& f : fields) names.push_back(f.first);
    return names;
  }
  bool Binary(BinOp op, const Value& x, const Value&, bool right, Value* out) override {
    if (op == BinOp::Add && right && x.GetKind() == Kind::List) {
      *out = Value::Int(42);
      return true;
    }
    return false;
  }
  void Traverse(RefVisitor& v) override {
    for (const auto& f : fields) VisitValue(v, f.second);
  }
  void ClearRefs() override {
    std::vector<std::pair<std::string, Value>> old;
    old.swap(fields);
  }

  std::vector<std::pair<std::string, Value>> fields;
};

class FibIterator final : public Iterator {
 public:
  bool Next(Value* out) override {
    *out = Value::Int(a_);
    int64_t next = a_ + b_;
    a_ = b_;
    b_ = next;
    return true;
  }

 private:
  int64_t a_ = 0, b_ = 1;
};

// An infinite iterable of the Fibonacci numbers.
struct Fibonacci final : OpaqueObj {
  const char* TypeName() const override { return "fib"; }
  std::unique_ptr<Iterator> Iterate() override { return std::make_unique<FibIterator>(); }
};

}  // namespace

Value HasFieldsBuiltin() {
  return NewHostBuiltin("hasfields", [](Thread&, const Args& a) {
    UnpackPositional(a, 0, {});
    return Value::Obj(new HasFields());
  });
}

Value FibonacciValue() { return Value::Obj(new Fibonacci()); }

}  // namespace starlark::testing
