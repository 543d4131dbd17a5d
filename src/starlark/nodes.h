// Constructors of the executable nodes the compiler builds.
#pragma once

#include "starlark/code.h"
#include "starlark/ops.h"
#include "starlark/token.h"

#include <memory>
#include <string>
#include <vector>

namespace starlark {

// ---- expressions ----

XExprPtr MakeConst(Pos p, Value v);
XExprPtr MakeLocal(Pos p, int slot, StrObj* name);
XExprPtr MakeCellLocal(Pos p, int slot, StrObj* name);
XExprPtr MakeFree(Pos p, int index, StrObj* name);
XExprPtr MakeGlobal(Pos p, int index, StrObj* name);
XExprPtr MakeNot(Pos p, XExprPtr x);
XExprPtr MakeUnary(Pos p, Tok op, XExprPtr x);  // -, +, ~
XExprPtr MakeBinary(Pos p, BinOp op, XExprPtr x, XExprPtr y);
XExprPtr MakeAnd(Pos p, XExprPtr x, XExprPtr y);
XExprPtr MakeOr(Pos p, XExprPtr x, XExprPtr y);
XExprPtr MakeCond(Pos p, XExprPtr cond, XExprPtr t, XExprPtr f);
XExprPtr MakeListLit(Pos p, std::vector<XExprPtr> elems);
XExprPtr MakeTupleLit(Pos p, std::vector<XExprPtr> elems);
XExprPtr MakeDictLit(Pos p, std::vector<XExprPtr> keys, std::vector<XExprPtr> values);
XExprPtr MakeIndex(Pos p, XExprPtr x, XExprPtr y);
XExprPtr MakeSlice(Pos p, XExprPtr x, XExprPtr lo, XExprPtr hi, XExprPtr step);
XExprPtr MakeDot(Pos p, XExprPtr x, StrObj* name);

struct CallArgsX {
  std::vector<XExprPtr> pos;
  std::vector<StrObj*> kwNames;
  std::vector<XExprPtr> kwValues;
  XExprPtr star;      // *args
  XExprPtr starstar;  // **kwargs
};
XExprPtr MakeCall(Pos p, XExprPtr fn, CallArgsX args);
// recv.name(args)
XExprPtr MakeMethodCall(Pos p, XExprPtr recv, StrObj* name, CallArgsX args);
// A def or lambda: `defaults` has one entry per named parameter (null when
// the parameter is required).
XExprPtr MakeFunction(Pos p, const FuncCode* code, std::vector<XExprPtr> defaults);

struct CompClauseX {
  bool isFor = false;
  Pos pos;
  XExprPtr x;          // iterable or condition
  XTargetPtr target;   // for clauses
};
// [body for ...] or {body: value for ...}
XExprPtr MakeComprehension(Pos p, bool dict, std::vector<CompClauseX> clauses, XExprPtr body, XExprPtr value);

// ---- assignment targets ----

XTargetPtr MakeLocalTarget(Pos p, int slot);
XTargetPtr MakeCellTarget(Pos p, int slot);
XTargetPtr MakeGlobalTarget(Pos p, int index);
XTargetPtr MakeIndexTarget(Pos p, XExprPtr x, XExprPtr y);
XTargetPtr MakeDotTarget(Pos p, XExprPtr x, StrObj* name);
XTargetPtr MakeUnpackTarget(Pos p, std::vector<XTargetPtr> elems);

// ---- statements ----

XStmtPtr MakeExprStmt(Pos p, XExprPtr x);
XStmtPtr MakeAssign(Pos p, XTargetPtr target, XExprPtr rhs);
// x op= rhs for a variable: `read` reads it, `write` stores it.
XStmtPtr MakeAugVar(Pos p, BinOp op, XExprPtr read, XTargetPtr write, XExprPtr rhs);
XStmtPtr MakeAugIndex(Pos p, BinOp op, XExprPtr x, XExprPtr y, XExprPtr rhs);
XStmtPtr MakeAugDot(Pos p, BinOp op, XExprPtr x, StrObj* name, XExprPtr rhs);

struct IfBranchX {
  XExprPtr cond;
  XBlock body;
};
XStmtPtr MakeIf(Pos p, std::vector<IfBranchX> branches, XBlock elseBody);
XStmtPtr MakeFor(Pos p, XTargetPtr target, XExprPtr x, XBlock body);
XStmtPtr MakeReturn(Pos p, XExprPtr x);  // x may be null
XStmtPtr MakeBreak(Pos p);
XStmtPtr MakeContinue(Pos p);
XStmtPtr MakePass(Pos p);
XStmtPtr MakeLoad(Pos p, std::string module, std::vector<std::string> names, std::vector<XTargetPtr> targets);

}  // namespace starlark
