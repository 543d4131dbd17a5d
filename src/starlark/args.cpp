// Unpacking the arguments of built-in functions.
#include "starlark/builtins.h"
#include "starlark/error.h"
#include "starlark/ops.h"

#include <cstring>

namespace starlark {

void UnpackArgs(const Args& args, std::initializer_list<const char*> params, std::initializer_list<Value*> outs) {
  size_t n = params.size();
  const char* const* names = params.begin();
  Value* const* out = outs.begin();
  if (args.npos > n) Failf("got {} arguments, want at most {}", args.npos, n);
  bool set[16] = {};
  for (size_t i = 0; i < args.npos; ++i) {
    *out[i] = args.pos[i];
    set[i] = true;
  }
  auto paramName = [&](size_t i) {
    std::string_view p = names[i];
    if (!p.empty() && p.back() == '?') p.remove_suffix(1);
    return p;
  };
  for (size_t k = 0; k < args.nkw; ++k) {
    std::string_view key = StrView(args.kw[k].name);
    size_t i = 0;
    while (i < n && paramName(i) != key) ++i;
    if (i == n) {
      std::vector<std::string> candidates;
      for (size_t j = 0; j < n; ++j) candidates.emplace_back(paramName(j));
      std::string hint = NearestName(key, candidates);
      Failf("unexpected keyword argument {}{}", QuoteString(key), hint.empty() ? "" : " (did you mean " + hint + "?)");
    }
    if (set[i]) Failf("got multiple values for parameter {}", QuoteString(key));
    *out[i] = args.kw[k].value;
    set[i] = true;
  }
  for (size_t i = 0; i < n; ++i) {
    std::string_view p = names[i];
    if (!set[i] && (p.empty() || p.back() != '?')) Failf("missing argument for {}", p);
  }
}

void NoKeywords(const Args& args) {
  if (args.nkw > 0) Fail("unexpected keyword arguments");
}

void UnpackPositional(const Args& args, size_t min, std::initializer_list<Value*> outs) {
  NoKeywords(args);
  size_t max = outs.size();
  if (args.npos < min) {
    if (min == max) Failf("got {} arguments, want {}", args.npos, min);
    Failf("got {} arguments, want at least {}", args.npos, min);
  }
  if (args.npos > max) {
    if (min == max) Failf("got {} arguments, want {}", args.npos, max);
    Failf("got {} arguments, want at most {}", args.npos, max);
  }
  Value* const* out = outs.begin();
  for (size_t i = 0; i < args.npos; ++i) *out[i] = args.pos[i];
}

int64_t WantInt(const Value& v, const char* param) {
  if (v.GetKind() == Kind::Int) return v.IntValue();
  if (v.GetKind() == Kind::BigInt) Failf("for parameter {}: {} out of range", param, Str(v));
  Failf("for parameter {}: got {}, want int", param, TypeName(v));
}

std::string_view WantString(const Value& v, const char* param) {
  if (v.GetKind() == Kind::String) return StrView(v);
  Failf("for parameter {}: got {}, want string", param, TypeName(v));
}

bool WantBool(const Value& v, const char* param) {
  if (v.GetKind() == Kind::Bool) return v.BoolValue();
  Failf("for parameter {}: got {}, want bool", param, TypeName(v));
}

void WantIterable(const Value& v, const char* param) {
  if (!IsIterable(v)) Failf("for parameter {}: got {}, want iterable", param, TypeName(v));
}

void WantCallable(const Value& v, const char* param) {
  if (v.GetKind() != Kind::Function && v.GetKind() != Kind::Builtin)
    Failf("for parameter {}: got {}, want callable", param, TypeName(v));
}

}  // namespace starlark
