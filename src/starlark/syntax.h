// The syntax tree of a script file, and the parser that builds it. The
// resolver (resolve.h) fills in the name bindings.
#pragma once

#include "starlark/error.h"
#include "starlark/token.h"

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace starlark {

struct Binding;
struct FunctionInfo;

// ---- expressions ----

enum class EK : uint8_t {
  kIdent,
  kLiteral,
  kList,
  kDict,
  kDictEntry,
  kTuple,
  kParen,
  kUnary,
  kBinary,
  kCond,
  kCall,
  kDot,
  kIndex,
  kSlice,
  kLambda,
  kComp,
};

struct Expr {
  Expr(EK k, Pos p) : kind(k), pos(p) {}
  virtual ~Expr() = default;
  EK kind;
  Pos pos;  // the position run-time errors of this expression point at
  uint32_t depth = 1;  // height of the subtree
};
using ExprPtr = std::unique_ptr<Expr>;

struct Ident : Expr {
  Ident(Pos p, std::string n) : Expr(EK::kIdent, p), name(std::move(n)) {}
  std::string name;
  Binding* binding = nullptr;
};

struct Literal : Expr {
  explicit Literal(const Token& t) : Expr(EK::kLiteral, t.pos), tok(t) {}
  Token tok;
};

struct ListExpr : Expr {
  explicit ListExpr(Pos p) : Expr(EK::kList, p) {}
  std::vector<ExprPtr> elems;
};

struct DictEntry : Expr {
  DictEntry(Pos p, ExprPtr k, ExprPtr v) : Expr(EK::kDictEntry, p), key(std::move(k)), value(std::move(v)) {}
  ExprPtr key, value;
};

struct DictExpr : Expr {
  explicit DictExpr(Pos p) : Expr(EK::kDict, p) {}
  std::vector<ExprPtr> entries;  // DictEntry
};

struct TupleExpr : Expr {
  explicit TupleExpr(Pos p) : Expr(EK::kTuple, p) {}
  std::vector<ExprPtr> elems;
};

struct ParenExpr : Expr {
  ParenExpr(Pos p, ExprPtr e) : Expr(EK::kParen, p), x(std::move(e)) {}
  ExprPtr x;
};

struct UnaryExpr : Expr {
  UnaryExpr(Pos p, Tok o, ExprPtr e) : Expr(EK::kUnary, p), op(o), x(std::move(e)) {}
  Tok op;
  ExprPtr x;  // null for a bare `*` parameter
};

struct BinaryExpr : Expr {
  BinaryExpr(Pos p, Tok o, ExprPtr a, ExprPtr b) : Expr(EK::kBinary, p), op(o), x(std::move(a)), y(std::move(b)) {}
  Tok op;
  ExprPtr x, y;
};

struct CondExpr : Expr {
  CondExpr(Pos p, ExprPtr c, ExprPtr a, ExprPtr b)
      : Expr(EK::kCond, p), cond(std::move(c)), t(std::move(a)), f(std::move(b)) {}
  ExprPtr cond, t, f;
};

struct CallExpr : Expr {
  CallExpr(Pos lparen, ExprPtr f) : Expr(EK::kCall, lparen), fn(std::move(f)) {}
  ExprPtr fn;
  std::vector<ExprPtr> args;  // x, name=x (BinaryExpr kEq), *x, **x (UnaryExpr)
};

struct DotExpr : Expr {
  DotExpr(Pos dot, ExprPtr e, std::string n, Pos npos)
      : Expr(EK::kDot, dot), x(std::move(e)), name(std::move(n)), name_pos(npos) {}
  ExprPtr x;
  std::string name;
  Pos name_pos;
};

struct IndexExpr : Expr {
  IndexExpr(Pos lbrack, ExprPtr a, ExprPtr b) : Expr(EK::kIndex, lbrack), x(std::move(a)), y(std::move(b)) {}
  ExprPtr x, y;
};

struct SliceExpr : Expr {
  explicit SliceExpr(Pos lbrack) : Expr(EK::kSlice, lbrack) {}
  ExprPtr x, lo, hi, step;
};

struct LambdaExpr : Expr {
  explicit LambdaExpr(Pos p) : Expr(EK::kLambda, p) {}
  ~LambdaExpr() override;
  std::vector<ExprPtr> params;
  ExprPtr body;
  std::unique_ptr<FunctionInfo> fn;  // set by the resolver
};

struct Clause {
  bool is_for = false;
  Pos pos;
  ExprPtr vars;  // for clauses
  ExprPtr x;     // the iterable, or the condition of an if clause
};

struct Comprehension : Expr {
  Comprehension(Pos p, bool c) : Expr(EK::kComp, p), curly(c) {}
  bool curly;    // dict comprehension
  ExprPtr body;  // DictEntry when curly
  std::vector<Clause> clauses;
};

// Position of the first token of e.
Pos Start(const Expr* e);

// ---- statements ----

enum class SK : uint8_t { kExpr, kAssign, kDef, kFor, kWhile, kIf, kReturn, kBranch, kLoad };

struct Stmt {
  Stmt(SK k, Pos p) : kind(k), pos(p) {}
  virtual ~Stmt() = default;
  SK kind;
  Pos pos;
};
using StmtPtr = std::unique_ptr<Stmt>;
using StmtList = std::vector<StmtPtr>;

struct ExprStmt : Stmt {
  ExprStmt(Pos p, ExprPtr e) : Stmt(SK::kExpr, p), x(std::move(e)) {}
  ExprPtr x;
};

struct AssignStmt : Stmt {
  AssignStmt(Pos op_pos, Tok o, ExprPtr l, ExprPtr r) : Stmt(SK::kAssign, op_pos), op(o), lhs(std::move(l)), rhs(std::move(r)) {}
  Tok op;  // kEq or an augmented operator
  ExprPtr lhs, rhs;
};

struct DefStmt : Stmt {
  explicit DefStmt(Pos p) : Stmt(SK::kDef, p) {}
  ~DefStmt() override;
  std::unique_ptr<Ident> name;
  std::vector<ExprPtr> params;
  StmtList body;
  std::unique_ptr<FunctionInfo> fn;
};

struct ForStmt : Stmt {
  explicit ForStmt(Pos p) : Stmt(SK::kFor, p) {}
  ExprPtr vars, x;
  StmtList body;
};

struct WhileStmt : Stmt {
  explicit WhileStmt(Pos p) : Stmt(SK::kWhile, p) {}
  ExprPtr cond;
  StmtList body;
};

// if/elif chains are kept flat: one branch per condition.
struct IfStmt : Stmt {
  explicit IfStmt(Pos p) : Stmt(SK::kIf, p) {}
  struct Branch {
    Pos pos;
    ExprPtr cond;
    StmtList body;
  };
  std::vector<Branch> branches;
  StmtList else_body;
};

struct ReturnStmt : Stmt {
  ReturnStmt(Pos p, ExprPtr r) : Stmt(SK::kReturn, p), result(std::move(r)) {}
  ExprPtr result;  // may be null
};

struct BranchStmt : Stmt {  // break, continue, pass
  BranchStmt(Pos p, Tok t) : Stmt(SK::kBranch, p), tok(t) {}
  Tok tok;
};

struct LoadStmt : Stmt {
  explicit LoadStmt(Pos p) : Stmt(SK::kLoad, p) {}
  std::string module;
  std::vector<std::unique_ptr<Ident>> from;  // names in the module
  std::vector<std::unique_ptr<Ident>> to;    // local names
};

struct File {
  File();
  ~File();
  std::string name;
  StmtList stmts;
  // Set by the resolver.
  std::unique_ptr<FunctionInfo> toplevel;
  std::deque<Binding> bindings;  // storage
  std::vector<Binding*> globals;  // in slot order
};

// Deepest nesting the parser accepts (brackets, blocks, operator chains).
constexpr int kMaxNesting = 200;
constexpr uint32_t kMaxExprDepth = 1000;

// Parses a file; throws SyntaxError.
std::unique_ptr<File> Parse(std::string_view filename, std::string_view src);

}  // namespace starlark
