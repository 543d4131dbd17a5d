// The math module: the functions and constants of the reference
// implementation's math module.
#include "starlark/builtins.h"
#include "starlark/error.h"
#include "starlark/ops.h"

#include <cmath>

namespace starlark {
namespace {

constexpr double kPi = 3.14159265358979323846264338327950288;
constexpr double kE = 2.71828182845904523536028747135266250;

double Num(const Value& v, const char* param) {
  switch (v.GetKind()) {
    case Kind::Float: return v.FloatValue();
    case Kind::Int:
    case Kind::BigInt: return ToFloat(v);
    default: Failf("for parameter {}: got {}, want float or int", param, TypeName(v));
  }
}

double Arg1(const Args& a) {
  Value x;
  UnpackArgs(a, {"x"}, {&x});
  return Num(x, "x");
}

void Arg2(const Args& a, const char* n1, const char* n2, double* x, double* y) {
  Value vx, vy;
  UnpackArgs(a, {n1, n2}, {&vx, &vy});
  *x = Num(vx, n1);
  *y = Num(vy, n2);
}

template <double (*F)(double)>
Value Unary(Thread&, const Value&, const Args& a) {
  return Value::Float(F(Arg1(a)));
}

double Fabs(double x) { return std::fabs(x); }
double Exp(double x) { return std::exp(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Atan(double x) { return std::atan(x); }
double Cos(double x) { return std::cos(x); }
double Sin(double x) { return std::sin(x); }
double Tan(double x) { return std::tan(x); }
double Acosh(double x) { return std::acosh(x); }
double Asinh(double x) { return std::asinh(x); }
double Atanh(double x) { return std::atanh(x); }
double Cosh(double x) { return std::cosh(x); }
double Sinh(double x) { return std::sinh(x); }
double Tanh(double x) { return std::tanh(x); }
double Degrees(double x) { return x * (180.0 / kPi); }
double Radians(double x) { return x * (kPi / 180.0); }
double Round(double x) { return std::round(x); }
double Gamma(double x) { return std::tgamma(x); }

// ceil and floor return ints; ints pass through unchanged.
Value Ceil(Thread&, const Value&, const Args& a) {
  Value x;
  UnpackArgs(a, {"x"}, {&x});
  if (x.IsAnyInt()) return x;
  return FloatToInt(std::ceil(Num(x, "x")));
}

Value Floor(Thread&, const Value&, const Args& a) {
  Value x;
  UnpackArgs(a, {"x"}, {&x});
  if (x.IsAnyInt()) return x;
  return FloatToInt(std::floor(Num(x, "x")));
}

Value Copysign(Thread&, const Value&, const Args& a) {
  double x, y;
  Arg2(a, "x", "y", &x, &y);
  return Value::Float(std::copysign(x, y));
}

Value Mod(Thread&, const Value&, const Args& a) {
  double x, y;
  Arg2(a, "x", "y", &x, &y);
  return Value::Float(std::fmod(x, y));
}

Value Pow(Thread&, const Value&, const Args& a) {
  double x, y;
  Arg2(a, "x", "y", &x, &y);
  return Value::Float(std::pow(x, y));
}

Value Remainder(Thread&, const Value&, const Args& a) {
  double x, y;
  Arg2(a, "x", "y", &x, &y);
  return Value::Float(std::remainder(x, y));
}

Value Atan2(Thread&, const Value&, const Args& a) {
  double y, x;
  Arg2(a, "y", "x", &y, &x);
  return Value::Float(std::atan2(y, x));
}

Value Hypot(Thread&, const Value&, const Args& a) {
  double x, y;
  Arg2(a, "x", "y", &x, &y);
  return Value::Float(std::hypot(x, y));
}

Value Log(Thread&, const Value&, const Args& a) {
  Value x, base = Value::Unbound();
  UnpackArgs(a, {"x", "base?"}, {&x, &base});
  double v = Num(x, "x");
  if (base.IsUnbound()) return Value::Float(std::log(v));
  double b = Num(base, "base");
  if (b == 1) Fail("division by zero");
  return Value::Float(std::log(v) / std::log(b));
}

}  // namespace

Value MathModule() {
  static const Value* module = [] {
    struct Entry {
      const char* name;
      NativeFn fn;
    };
    static const Entry kFns[] = {
        {"acos", Unary<Acos>},     {"acosh", Unary<Acosh>},     {"asin", Unary<Asin>},   {"asinh", Unary<Asinh>},
        {"atan", Unary<Atan>},     {"atan2", Atan2},            {"atanh", Unary<Atanh>}, {"ceil", Ceil},
        {"copysign", Copysign},    {"cos", Unary<Cos>},         {"cosh", Unary<Cosh>},   {"degrees", Unary<Degrees>},
        {"exp", Unary<Exp>},       {"fabs", Unary<Fabs>},       {"floor", Floor},        {"gamma", Unary<Gamma>},
        {"hypot", Hypot},          {"log", Log},                {"mod", Mod},            {"pow", Pow},
        {"radians", Unary<Radians>}, {"remainder", Remainder},  {"round", Unary<Round>}, {"sin", Unary<Sin>},
        {"sinh", Unary<Sinh>},     {"sqrt", Unary<Sqrt>},       {"tan", Unary<Tan>},     {"tanh", Unary<Tanh>},
    };
    std::vector<std::pair<std::string, Value>> members;
    for (const auto& e : kFns) {
      Value f = NewBuiltin(e.name, e.fn);
      f.Obj()->refs = kImmortalRefs;
      members.emplace_back(e.name, f);
    }
    members.emplace_back("e", Value::Float(kE));
    members.emplace_back("pi", Value::Float(kPi));
    auto* v = new Value(NewModule("math", std::move(members)));
    v->Obj()->refs = kImmortalRefs;
    Freeze(*v);
    return v;
  }();
  return *module;
}

}  // namespace starlark
