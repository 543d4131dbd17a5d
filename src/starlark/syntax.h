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
  Ident,
  Literal,
  List,
  Dict,
  DictEntry,
  Tuple,
  Paren,
  Unary,
  Binary,
  Cond,
  Call,
  Dot,
  Index,
  Slice,
  Lambda,
  Comp,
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
  Ident(Pos p, std::string n) : Expr(EK::Ident, p), name(std::move(n)) {}
  std::string name;
  Binding* binding = nullptr;
};

struct Literal : Expr {
  explicit Literal(const Token& t) : Expr(EK::Literal, t.pos), tok(t) {}
  Token tok;
};

struct ListExpr : Expr {
  explicit ListExpr(Pos p) : Expr(EK::List, p) {}
  std::vector<ExprPtr> elems;
};

struct DictEntry : Expr {
  DictEntry(Pos p, ExprPtr k, ExprPtr v) : Expr(EK::DictEntry, p), key(std::move(k)), value(std::move(v)) {}
  ExprPtr key, value;
};

struct DictExpr : Expr {
  explicit DictExpr(Pos p) : Expr(EK::Dict, p) {}
  std::vector<ExprPtr> entries;  // DictEntry
};

struct TupleExpr : Expr {
  explicit TupleExpr(Pos p) : Expr(EK::Tuple, p) {}
  std::vector<ExprPtr> elems;
};

struct ParenExpr : Expr {
  ParenExpr(Pos p, ExprPtr e) : Expr(EK::Paren, p), x(std::move(e)) {}
  ExprPtr x;
};

struct UnaryExpr : Expr {
  UnaryExpr(Pos p, Tok o, ExprPtr e) : Expr(EK::Unary, p), op(o), x(std::move(e)) {}
  Tok op;
  ExprPtr x;  // null for a bare `*` parameter
};

struct BinaryExpr : Expr {
  BinaryExpr(Pos p, Tok o, ExprPtr a, ExprPtr b) : Expr(EK::Binary, p), op(o), x(std::move(a)), y(std::move(b)) {}
  Tok op;
  ExprPtr x, y;
};

struct CondExpr : Expr {
  CondExpr(Pos p, ExprPtr c, ExprPtr a, ExprPtr b)
      : Expr(EK::Cond, p), cond(std::move(c)), t(std::move(a)), f(std::move(b)) {}
  ExprPtr cond, t, f;
};

struct CallExpr : Expr {
  CallExpr(Pos lparen, ExprPtr f) : Expr(EK::Call, lparen), fn(std::move(f)) {}
  ExprPtr fn;
  std::vector<ExprPtr> args;  // x, name=x (BinaryExpr kEq), *x, **x (UnaryExpr)
};

struct DotExpr : Expr {
  DotExpr(Pos dot, ExprPtr e, std::string n, Pos npos)
      : Expr(EK::Dot, dot), x(std::move(e)), name(std::move(n)), namePos(npos) {}
  ExprPtr x;
  std::string name;
  Pos namePos;
};

struct IndexExpr : Expr {
  IndexExpr(Pos lbrack, ExprPtr a, ExprPtr b) : Expr(EK::Index, lbrack), x(std::move(a)), y(std::move(b)) {}
  ExprPtr x, y;
};

struct SliceExpr : Expr {
  explicit SliceExpr(Pos lbrack) : Expr(EK::Slice, lbrack) {}
  ExprPtr x, lo, hi, step;
};

struct LambdaExpr : Expr {
  explicit LambdaExpr(Pos p) : Expr(EK::Lambda, p) {}
  ~LambdaExpr() override;
  std::vector<ExprPtr> params;
  ExprPtr body;
  std::unique_ptr<FunctionInfo> fn;  // set by the resolver
};

struct Clause {
  bool isFor = false;
  Pos pos;
  ExprPtr vars;  // for clauses
  ExprPtr x;     // the iterable, or the condition of an if clause
};

struct Comprehension : Expr {
  Comprehension(Pos p, bool c) : Expr(EK::Comp, p), curly(c) {}
  bool curly;    // dict comprehension
  ExprPtr body;  // DictEntry when curly
  std::vector<Clause> clauses;
};

// Position of the first token of e.
Pos Start(const Expr* e);

// ---- statements ----

enum class SK : uint8_t { Expr, Assign, Def, For, While, If, Return, Branch, Load };

struct Stmt {
  Stmt(SK k, Pos p) : kind(k), pos(p) {}
  virtual ~Stmt() = default;
  SK kind;
  Pos pos;
};
using StmtPtr = std::unique_ptr<Stmt>;
using StmtList = std::vector<StmtPtr>;

struct ExprStmt : Stmt {
  ExprStmt(Pos p, ExprPtr e) : Stmt(SK::Expr, p), x(std::move(e)) {}
  ExprPtr x;
};

struct AssignStmt : Stmt {
  AssignStmt(Pos opPos, Tok o, ExprPtr l, ExprPtr r) : Stmt(SK::Assign, opPos), op(o), lhs(std::move(l)), rhs(std::move(r)) {}
  Tok op;  // kEq or an augmented operator
  ExprPtr lhs, rhs;
};

struct DefStmt : Stmt {
  explicit DefStmt(Pos p) : Stmt(SK::Def, p) {}
  ~DefStmt() override;
  std::unique_ptr<Ident> name;
  std::vector<ExprPtr> params;
  StmtList body;
  std::unique_ptr<FunctionInfo> fn;
};

struct ForStmt : Stmt {
  explicit ForStmt(Pos p) : Stmt(SK::For, p) {}
  ExprPtr vars, x;
  StmtList body;
};

struct WhileStmt : Stmt {
  explicit WhileStmt(Pos p) : Stmt(SK::While, p) {}
  ExprPtr cond;
  StmtList body;
};

// if/elif chains are kept flat: one branch per condition.
struct IfStmt : Stmt {
  explicit IfStmt(Pos p) : Stmt(SK::If, p) {}
  struct Branch {
    Pos pos;
    ExprPtr cond;
    StmtList body;
  };
  std::vector<Branch> branches;
  StmtList elseBody;
};

struct ReturnStmt : Stmt {
  ReturnStmt(Pos p, ExprPtr r) : Stmt(SK::Return, p), result(std::move(r)) {}
  ExprPtr result;  // may be null
};

struct BranchStmt : Stmt {  // break, continue, pass
  BranchStmt(Pos p, Tok t) : Stmt(SK::Branch, p), tok(t) {}
  Tok tok;
};

struct LoadStmt : Stmt {
  explicit LoadStmt(Pos p) : Stmt(SK::Load, p) {}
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
