// Built-in functions, the methods of the built-in types, and helpers to
// unpack the arguments of a built-in call.
#pragma once

#include "starlark/objects.h"
#include "starlark/thread.h"
#include "starlark/value.h"

#include <string>
#include <string_view>
#include <vector>

namespace starlark {

struct MethodDef {
  const char* name;
  NativeFn fn;
};

// Methods of string, list, dict and set, sorted by name; nullptr for other
// kinds.
const std::vector<MethodDef>* MethodsOf(Kind k);
const MethodDef* FindMethod(Kind k, std::string_view name);

const std::vector<MethodDef>& StringMethodTable();
const std::vector<MethodDef>& ListMethodTable();
const std::vector<MethodDef>& DictMethodTable();
const std::vector<MethodDef>& SetMethodTable();

// The universal names (None, True, False, len, ...), or nullptr.
const Value* LookupUniversal(std::string_view name);
bool IsUniversal(std::string_view name);

// The value of the math module.
Value MathModule();

// ---- argument unpacking ----
// Errors name no function: the caller of a built-in adds its name.

// Parameters of a built-in: "name" is required, "name?" optional. Arguments
// are matched by position and by name. Outputs of absent optional
// parameters are left untouched (callers preset their defaults).
void UnpackArgs(const Args& args, std::initializer_list<const char*> params, std::initializer_list<Value*> outs);
// Positional arguments only, between min and outs.size() of them.
void UnpackPositional(const Args& args, size_t min, std::initializer_list<Value*> outs);
void NoKeywords(const Args& args);

// Type checks for parameters: fail with "for parameter NAME: got T, want W".
int64_t WantInt(const Value& v, const char* param);
std::string_view WantString(const Value& v, const char* param);
bool WantBool(const Value& v, const char* param);
void WantIterable(const Value& v, const char* param);
void WantCallable(const Value& v, const char* param);

// dict(...) and dict.update(...): adds `updates` (a dict or an iterable of
// pairs, when not null) and the keyword arguments.
void DictUpdate(DictObj* d, const Value* updates, const Args& a);

// str % args
Value Interpolate(std::string_view format, const Value& args);
// str.format(*args, **kwargs)
Value FormatMethod(Thread& th, const Value& self, const Args& args);

// Java's String.hashCode over the UTF-16 form of UTF-8 text.
int32_t JavaStringHash(std::string_view s);

}  // namespace starlark
