// Static name resolution: decides for every identifier whether it denotes a
// local variable (possibly shared with nested functions through a cell), a
// free variable of a nested function, a global, a predeclared or a
// universal name, and assigns slots. It also enforces the dialect: no
// top-level if/for, no while, no rebinding of globals, and load only where
// the host allows it.
#pragma once

#include "starlark/syntax.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace starlark {

enum class Scope : uint8_t {
  Undefined,
  Local,        // a local slot of the enclosing function
  Cell,         // a local slot holding a cell shared with nested functions
  Free,         // a variable of an enclosing function, through a cell
  Global,       // a global of the file
  Predeclared,  // supplied by the host
  Universal,    // a built-in name
};
const char* ScopeName(Scope s);

struct Binding {
  Scope scope = Scope::Undefined;
  int index = 0;  // slot of locals, cells, free variables and globals
  Pos first;      // where the name is first bound
  std::string name;
};

// One def, lambda, or the top level of the file.
struct FunctionInfo {
  std::string name;
  Pos pos;
  const std::vector<ExprPtr>* params = nullptr;
  int numParams = 0;  // named parameters, keyword-only ones included
  int numKwonly = 0;
  bool hasVarargs = false;
  bool hasKwargs = false;
  std::vector<Binding*> locals;    // parameters first, then *args, **kwargs, then the rest
  std::vector<Binding*> freevars;  // bindings of the enclosing function, in order
};

struct ResolveOptions {
  std::function<bool(std::string_view)> isPredeclared;
  std::function<bool(std::string_view)> isUniversal;
  bool allowLoad = false;
};

struct ResolveError {
  Pos pos;
  std::string msg;
};

// Resolves every name of the file; returns all errors found (none on success).
std::vector<ResolveError> Resolve(File* file, const ResolveOptions& opts);

}  // namespace starlark
