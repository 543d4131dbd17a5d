// Recursive-descent parser. Its grammar, error messages and error positions
// follow the reference implementation so that scripts and their expected
// errors carry over unchanged.
#include "starlark/resolve.h"
#include "starlark/stack.h"
#include "starlark/syntax.h"

#include <algorithm>

namespace starlark {

LambdaExpr::~LambdaExpr() = default;
DefStmt::~DefStmt() = default;
File::File() = default;
File::~File() = default;

// Walks down the leftmost operand, since a node such as a call or binary holds the position of its
// own bracket or operator. For `a.b(c)` it goes from the call to the dot to `a` and returns the
// position of `a`. Being a loop, it uses no extra stack on long chains.
Pos Start(const Expr* e) {
  for (;;) {
    switch (e->kind) {
      case EK::Binary: e = static_cast<const BinaryExpr*>(e)->x.get(); break;
      case EK::Call: e = static_cast<const CallExpr*>(e)->fn.get(); break;
      case EK::Dot: e = static_cast<const DotExpr*>(e)->x.get(); break;
      case EK::Index: e = static_cast<const IndexExpr*>(e)->x.get(); break;
      case EK::Slice: e = static_cast<const SliceExpr*>(e)->x.get(); break;
      case EK::Cond: e = static_cast<const CondExpr*>(e)->t.get(); break;
      case EK::DictEntry: e = static_cast<const DictEntry*>(e)->key.get(); break;
      default: return e->pos;
    }
  }
}

namespace {

// Depth of an optional child. Null counts as 0, so absent slice bounds, an `if` clause's missing
// vars and similar gaps need no test at the caller.
uint32_t D(const ExprPtr& e) { return e ? e->depth : 0; }

// Binding strength of a binary operator, higher binding tighter. The -1 for other tokens is below
// any level ParseTestPrec is called with, which is what ends its loop. `not` has a level just for
// its prefix form; the infix form reaches here as NotIn.
int Precedence(Tok t) {
  switch (t) {
    case Tok::Or: return 0;
    case Tok::And: return 1;
    case Tok::Not: return 2;
    case Tok::Eql:
    case Tok::Neq:
    case Tok::Lt:
    case Tok::Gt:
    case Tok::Le:
    case Tok::Ge:
    case Tok::In:
    case Tok::NotIn: return 3;
    case Tok::Pipe: return 4;
    case Tok::Caret: return 5;
    case Tok::Amp: return 6;
    case Tok::LtLt:
    case Tok::GtGt: return 7;
    case Tok::Minus:
    case Tok::Plus: return 8;
    case Tok::Star:
    case Tok::Percent:
    case Tok::Slash:
    case Tok::SlashSlash: return 9;
    default: return -1;
  }
}
// Must equal the level Precedence gives the comparison operators; ParseTestPrec uses it to reject
// chains such as `a < b < c`.
constexpr int kCmpPrec = 3;

// Tokens that can follow a trailing comma. Seeing one after a comma means the list has ended and
// no further element should be parsed.
bool TerminatesExprList(Tok t) {
  switch (t) {
    case Tok::Eof:
    case Tok::Newline:
    case Tok::Eq:
    case Tok::RBrace:
    case Tok::RBrack:
    case Tok::RParen:
    case Tok::Semi: return true;
    default: return false;
  }
}

// Stack left free below the parser's deepest frame.
constexpr uintptr_t kParseStackReserve = 256 * 1024;

// Builds the tree by recursive descent with one token of lookahead, tok_. A method is entered with
// tok_ on the first token of its construct and leaves it just past what it consumed. Errors are
// thrown as SyntaxError, and the partly built tree is freed as the owning pointers unwind. Two
// limits apply: Nest bounds the recursion of the parser itself, Check bounds the height of the
// tree it produces.
class Parser {
 public:
  // Loads the first token, so that tok_ is valid before a parse method looks at it.
  explicit Parser(std::string_view src) : sc_(src) { Next(); }

  // Skips blank lines between statements. The loop is sure to advance, because ParseStmt either
  // consumes a token or throws.
  std::unique_ptr<File> ParseFile() {
    auto f = std::make_unique<File>();
    while (tok_.kind != Tok::Eof) {
      if (tok_.kind == Tok::Newline) {
        Next();
        continue;
      }
      ParseStmt(&f->stmts);
    }
    return f;
  }

 private:
  // Guards every recursive path of the parser: each cycle of its functions
  // passes through one of these.
  class Nest {
   public:
    Nest(Parser* p, Pos pos) : p_(p) {
      // Exactly kMaxNesting levels are accepted; the next one fails. If this constructor throws,
      // the destructor does not run and nest_ stays raised, which is harmless because Parse
      // discards the parser with the exception.
      if (++p_->nest_ > kMaxNesting) p_->Error(pos, fmt::format("code nested too deeply (more than {} levels)", kMaxNesting));
      // The count alone does not bound the bytes used per level, so the real stack is checked as
      // well.
      if (StackExhausted(p_->stackLimit_)) p_->Error(pos, "code nested too deeply (machine stack exhausted)");
    }
    ~Nest() { --p_->nest_; }

   private:
    Parser* p_;
  };

  // Being noreturn lets ParsePrimary end in a call to it and lets switch cases end in one without
  // a break.
  [[noreturn]] void Error(Pos p, std::string msg) { throw SyntaxError{p, std::move(msg)}; }

  void Next() { tok_ = sc_.Next(); }
  // Steps past the current token and returns where it was, which is how nodes get the position of
  // their keyword, operator or bracket.
  Pos NextTok() {
    Pos p = tok_.pos;
    Next();
    return p;
  }
  // Requires the current token to be t; on a mismatch the error points at the token found, not at
  // the place where t was expected.
  Pos Consume(Tok t) {
    if (tok_.kind != t) Error(tok_.pos, "got " + TokDesc(tok_.kind) + ", want " + TokDesc(t));
    return NextTok();
  }

  template <typename T>
  std::unique_ptr<T> Check(std::unique_ptr<T> e) {
    // Needed beside Nest because loops build tall trees without recursing: `a+b+c+d` adds one
    // level per operator while nest_ stays flat. Set e->depth before calling. The bound protects
    // code that later recurses over the tree, including the destruction of nested nodes.
    if (e->depth > kMaxExprDepth) Error(e->pos, fmt::format("expression nested too deeply (more than {} levels)", kMaxExprDepth));
    return e;
  }

  // ---- statements ----

  void ParseStmt(StmtList* stmts) {
    // Statements go into the caller's list instead of being returned, because one simple line such
    // as `a; b` yields several.
    switch (tok_.kind) {
      case Tok::Def: stmts->push_back(ParseDefStmt()); return;
      case Tok::If: stmts->push_back(ParseIfStmt()); return;
      case Tok::For: stmts->push_back(ParseForStmt()); return;
      case Tok::While: stmts->push_back(ParseWhileStmt()); return;
      default: ParseSimpleStmt(stmts, true);
    }
  }

  StmtPtr ParseDefStmt() {
    auto def = std::make_unique<DefStmt>(NextTok());
    def->name = ParseIdent();
    Consume(Tok::LParen);
    def->params = ParseParams();
    Consume(Tok::RParen);
    Consume(Tok::Colon);
    def->body = ParseSuite();
    return def;
  }

  StmtPtr ParseIfStmt() {
    // Reads the position without consuming `if`, since the first pass of the loop below consumes
    // it as it will each `elif`.
    auto s = std::make_unique<IfStmt>(tok_.pos);
    // An elif chain becomes a flat list of branches, so its length adds no nesting.
    do {
      IfStmt::Branch b;
      b.pos = NextTok();  // if or elif
      b.cond = ParseTest();
      Consume(Tok::Colon);
      b.body = ParseSuite();
      s->branches.push_back(std::move(b));
    } while (tok_.kind == Tok::Elif);
    if (tok_.kind == Tok::Else) {
      Next();
      Consume(Tok::Colon);
      s->elseBody = ParseSuite();
    }
    return s;
  }

  StmtPtr ParseForStmt() {
    auto s = std::make_unique<ForStmt>(NextTok());
    s->vars = ParseForLoopVariables();
    Consume(Tok::In);
    s->x = ParseExpr(false);
    Consume(Tok::Colon);
    s->body = ParseSuite();
    return s;
  }

  StmtPtr ParseWhileStmt() {
    auto s = std::make_unique<WhileStmt>(NextTok());
    s->cond = ParseTest();
    Consume(Tok::Colon);
    s->body = ParseSuite();
    return s;
  }

  StmtList ParseSuite() {
    // Blocks nest through here, from ParseStmt to a compound statement and back, so this guard
    // bounds deeply indented code.
    Nest n(this, tok_.pos);
    StmtList stmts;
    if (tok_.kind == Tok::Newline) {
      Next();
      Consume(Tok::Indent);
      while (tok_.kind != Tok::Outdent && tok_.kind != Tok::Eof) ParseStmt(&stmts);
      Consume(Tok::Outdent);
      return stmts;
    }
    // Body on the same line as the colon, as in `if x: a; b`. Just simple statements fit here; a
    // nested `if` or `for` fails as an expression.
    ParseSimpleStmt(&stmts, true);
    return stmts;
  }

  void ParseSimpleStmt(StmtList* stmts, bool consumeNl) {
    for (;;) {
      stmts->push_back(ParseSmallStmt());
      if (tok_.kind != Tok::Semi) break;
      Next();
      // A semicolon may end the line, as in `a; b;`, so no further statement is required after it.
      if (tok_.kind == Tok::Newline || tok_.kind == Tok::Eof) break;
    }
    // End of input is accepted in place of the last newline.
    if (tok_.kind != Tok::Eof && consumeNl) Consume(Tok::Newline);
  }

  StmtPtr ParseSmallStmt() {
    switch (tok_.kind) {
      case Tok::Return: {
        Pos p = NextTok();
        ExprPtr result;
        // A bare `return` leaves result null, which is how it differs from `return None`.
        if (tok_.kind != Tok::Eof && tok_.kind != Tok::Newline && tok_.kind != Tok::Semi) result = ParseExpr(false);
        return std::make_unique<ReturnStmt>(p, std::move(result));
      }
      case Tok::Break:
      case Tok::Continue:
      case Tok::Pass: {
        // Saved first because NextTok overwrites tok_. The same holds wherever an operator is
        // copied before stepping on.
        Tok t = tok_.kind;
        return std::make_unique<BranchStmt>(NextTok(), t);
      }
      case Tok::Load: return ParseLoadStmt();
      default: break;
    }
    // Kept because x->pos may lie in the middle of the expression, for example at the parenthesis
    // of a call.
    Pos start = tok_.pos;
    ExprPtr x = ParseExpr(false);
    switch (tok_.kind) {
      case Tok::Eq:
      case Tok::PlusEq:
      case Tok::MinusEq:
      case Tok::StarEq:
      case Tok::SlashEq:
      case Tok::SlashSlashEq:
      case Tok::PercentEq:
      case Tok::AmpEq:
      case Tok::PipeEq:
      case Tok::CaretEq:
      case Tok::LtLtEq:
      case Tok::GtGtEq: {
        Tok op = tok_.kind;
        Pos p = NextTok();
        // The right side is one expression, so `a = b = c` is not chained: the second `=` is left
        // over and fails where the newline is expected. Whether x is a valid target is not checked
        // here.
        ExprPtr rhs = ParseExpr(false);
        return std::make_unique<AssignStmt>(p, op, std::move(x), std::move(rhs));
      }
      default: break;
    }
    return std::make_unique<ExprStmt>(start, std::move(x));
  }

  StmtPtr ParseLoadStmt() {
    auto s = std::make_unique<LoadStmt>(NextTok());
    // Kept for the error below about a load that names no symbols.
    Pos lparen = Consume(Tok::LParen);
    if (tok_.kind != Tok::String) Error(tok_.pos, "first operand of load statement must be a string literal");
    s->module = tok_.str;
    Next();
    while (tok_.kind != Tok::RParen && tok_.kind != Tok::Eof) {
      Consume(Tok::Comma);
      if (tok_.kind == Tok::RParen) break;
      switch (tok_.kind) {
        case Tok::String: {
          // One column past the token's start, so the position falls on the name and not on the
          // opening quote: a string at column 11 gives 12.
          Pos p{tok_.pos.line, tok_.pos.col + 1};
          // to and from run in parallel, with to[i] the local name for from[i]. A plain string
          // gives both the same name, while `y="x"` puts y in to and x in from. Push to both for
          // each operand.
          s->to.push_back(std::make_unique<Ident>(p, tok_.str));
          s->from.push_back(std::make_unique<Ident>(p, tok_.str));
          Next();
          break;
        }
        case Tok::Ident: {
          auto id = ParseIdent();
          if (tok_.kind != Tok::Eq) Error(tok_.pos, fmt::format("load operand must be \"{0}\" or {0}=\"originalname\"", id->name));
          Consume(Tok::Eq);
          if (tok_.kind != Tok::String)
            Error(tok_.pos, fmt::format("original name of loaded symbol must be quoted: {}=\"originalname\"", id->name));
          Pos p{tok_.pos.line, tok_.pos.col + 1};
          s->from.push_back(std::make_unique<Ident>(p, tok_.str));
          s->to.push_back(std::move(id));
          Next();
          break;
        }
        case Tok::RParen: Error(tok_.pos, "trailing comma in load statement");
        default:
          Error(tok_.pos, "load operand must be \"name\" or localname=\"name\" (got " + TokDesc(tok_.kind) + ")");
      }
    }
    Consume(Tok::RParen);
    if (s->to.empty()) Error(lparen, "load statement must import at least 1 symbol");
    return s;
  }

  // ---- expressions ----

  ExprPtr ParseExpr(bool inParens) {
    // Parses one test, or a tuple if a comma follows. With inParens a trailing comma is allowed,
    // so `(1,)` is a one-element tuple while a bare `1,` is an error.
    ExprPtr x = ParseTest();
    if (tok_.kind != Tok::Comma) return x;
    // An unparenthesized tuple has no bracket of its own, so it takes the position where its first
    // element begins.
    auto t = std::make_unique<TupleExpr>(Start(x.get()));
    t->elems.push_back(std::move(x));
    ParseExprs(&t->elems, inParens);
    for (auto& e : t->elems) t->depth = std::max(t->depth, D(e) + 1);
    return Check(std::move(t));
  }

  void ParseExprs(std::vector<ExprPtr>* exprs, bool allowTrailingComma) {
    while (tok_.kind == Tok::Comma) {
      Pos p = NextTok();
      if (TerminatesExprList(tok_.kind)) {
        // Reported at the comma, which has already been consumed.
        if (!allowTrailingComma) Error(p, "unparenthesized tuple with trailing comma");
        break;
      }
      exprs->push_back(ParseTest());
    }
  }

  ExprPtr ParseTest() {
    Nest n(this, tok_.pos);
    if (tok_.kind == Tok::Lambda) return ParseLambda(true);
    // The condition is parsed without a bare conditional or lambda, but the else part is a full
    // test. That makes the form group to the right: `a if p else b if q else c` is `a if p else (b
    // if q else c)`.
    ExprPtr x = ParseTestPrec(0);
    if (tok_.kind == Tok::If) {
      Pos ifpos = NextTok();
      ExprPtr cond = ParseTestPrec(0);
      if (tok_.kind != Tok::Else) Error(ifpos, "conditional expression without else clause");
      Next();
      ExprPtr f = ParseTest();
      auto c = std::make_unique<CondExpr>(ifpos, std::move(cond), std::move(x), std::move(f));
      c->depth = 1 + std::max({D(c->cond), D(c->t), D(c->f)});
      return Check(std::move(c));
    }
    return x;
  }

  // Variant for comprehension filters. In `[x for x in y if a if b]` the second `if` must start a
  // new clause, so it is left unread instead of being taken as a conditional expression.
  ExprPtr ParseTestNoCond() {
    Nest n(this, tok_.pos);
    if (tok_.kind == Tok::Lambda) return ParseLambda(false);
    return ParseTestPrec(0);
  }

  ExprPtr ParseLambda(bool allowCond) {
    auto l = std::make_unique<LambdaExpr>(NextTok());
    if (tok_.kind != Tok::Colon) l->params = ParseParams();
    Consume(Tok::Colon);
    // The restriction carries into the body, so a lambda used as a filter does not swallow a
    // following `if` either.
    l->body = allowCond ? ParseTest() : ParseTestNoCond();
    l->depth = 1 + D(l->body);
    for (auto& p : l->params) l->depth = std::max(l->depth, D(p) + 1);
    return Check(std::move(l));
  }

  // Operators of precedence >= prec (precedence climbing).
  ExprPtr ParseTestPrec(int prec) {
    // In `1 + 2 * 3` the right side of `+` (8) is parsed at level 9 and takes `2 * 3` whole. In `1
    // - 2 - 3` the right side, also at 9, stops at the second `-`, and the loop then wraps the
    // result as `(1 - 2) - 3`.
    ExprPtr x;
    // Prefix `not` is accepted up to its own level, so `not a == b` means `not (a == b)`, whereas
    // `a == not b` is an error because the right operand is parsed at level 4.
    if (tok_.kind == Tok::Not && prec <= Precedence(Tok::Not)) {
      // A run of `not not not x` recurses here without passing through ParseTest, so it needs its
      // own guard.
      Nest n(this, tok_.pos);
      Pos p = NextTok();
      ExprPtr operand = ParseTestPrec(Precedence(Tok::Not));
      auto u = std::make_unique<UnaryExpr>(p, Tok::Not, std::move(operand));
      u->depth = 1 + D(u->x);
      x = Check(std::move(u));
    } else {
      x = ParsePrimaryWithSuffix();
    }
    // Last operator applied in this loop if it was a comparison, otherwise Illegal. It is local,
    // so in `a < b and c < d` the two comparisons do not clash.
    Tok lastCmp = Tok::Illegal;
    for (;;) {
      // After an operand, `not` can just begin `not in`. The pair is merged in tok_ itself, so if
      // this level returns without using it, as for `b` in `a + b not in c`, the outer call still
      // sees NotIn.
      if (tok_.kind == Tok::Not) {
        Next();
        if (tok_.kind != Tok::In) Error(tok_.pos, "got " + TokDesc(tok_.kind) + ", want in");
        tok_.kind = Tok::NotIn;
      }
      int opprec = Precedence(tok_.kind);
      if (opprec < prec || tok_.kind == Tok::Not) return x;
      if (opprec == kCmpPrec && lastCmp != Tok::Illegal) {
        Error(tok_.pos, fmt::format("{} does not associate with {} (use parens)", TokName(lastCmp), TokName(tok_.kind)));
      }
      Tok op = tok_.kind;
      Pos p = NextTok();
      // The level rises with each such call and the highest operator level is 9, so this recursion
      // is short without a Nest of its own.
      ExprPtr y = ParseTestPrec(opprec + 1);
      auto b = std::make_unique<BinaryExpr>(p, op, std::move(x), std::move(y));
      b->depth = 1 + std::max(D(b->x), D(b->y));
      x = Check(std::move(b));
      lastCmp = opprec == kCmpPrec ? op : Tok::Illegal;
    }
  }

  // Applies suffixes left to right: `a.b[0](c)` is a call of an index of a dot. The chain grows in
  // a loop, so Check and not Nest limits its length.
  ExprPtr ParsePrimaryWithSuffix() {
    ExprPtr x = ParsePrimary();
    for (;;) {
      switch (tok_.kind) {
        case Tok::Dot: {
          Pos dot = NextTok();
          auto id = ParseIdent();
          auto d = std::make_unique<DotExpr>(dot, std::move(x), id->name, id->pos);
          d->depth = 1 + D(d->x);
          x = Check(std::move(d));
          break;
        }
        case Tok::LBrack: x = ParseSliceSuffix(std::move(x)); break;
        case Tok::LParen: x = ParseCallSuffix(std::move(x)); break;
        default: return x;
      }
    }
  }

  ExprPtr ParseSliceSuffix(ExprPtr x) {
    Pos lbrack = NextTok();
    // An omitted part stays null: `x[::2]` leaves lo and hi null and sets just step.
    ExprPtr lo, hi, step;
    if (tok_.kind != Tok::Colon) {
      // ParseExpr rather than ParseTest, so `x[1, 2]` is an index with a tuple.
      ExprPtr y = ParseExpr(false);
      if (tok_.kind == Tok::RBrack) {
        Next();
        auto ix = std::make_unique<IndexExpr>(lbrack, std::move(x), std::move(y));
        ix->depth = 1 + std::max(D(ix->x), D(ix->y));
        return Check(std::move(ix));
      }
      lo = std::move(y);
    }
    if (tok_.kind == Tok::Colon) {
      Next();
      if (tok_.kind != Tok::Colon && tok_.kind != Tok::RBrack) hi = ParseTest();
    }
    if (tok_.kind == Tok::Colon) {
      Next();
      if (tok_.kind != Tok::RBrack) step = ParseTest();
    }
    Consume(Tok::RBrack);
    auto s = std::make_unique<SliceExpr>(lbrack);
    s->x = std::move(x);
    s->lo = std::move(lo);
    s->hi = std::move(hi);
    s->step = std::move(step);
    s->depth = 1 + std::max({D(s->x), D(s->lo), D(s->hi), D(s->step)});
    return Check(std::move(s));
  }

  ExprPtr ParseCallSuffix(ExprPtr fn) {
    Pos lparen = Consume(Tok::LParen);
    auto c = std::make_unique<CallExpr>(lparen, std::move(fn));
    if (tok_.kind == Tok::RParen) {
      Next();
    } else {
      c->args = ParseArgs();
      Consume(Tok::RParen);
    }
    c->depth = 1 + D(c->fn);
    for (auto& a : c->args) c->depth = std::max(c->depth, D(a) + 1);
    return Check(std::move(c));
  }

  // Encodes arguments as expressions: `*a` and `**a` become a UnaryExpr with that operator,
  // `name=v` a BinaryExpr with Tok::Eq, and the rest stay as parsed. The order of positional and
  // named arguments is not checked here. A trailing comma is allowed.
  std::vector<ExprPtr> ParseArgs() {
    std::vector<ExprPtr> args;
    while (tok_.kind != Tok::RParen && tok_.kind != Tok::Eof) {
      if (!args.empty()) Consume(Tok::Comma);
      if (tok_.kind == Tok::RParen) break;
      if (tok_.kind == Tok::Star || tok_.kind == Tok::StarStar) {
        Tok op = tok_.kind;
        Pos p = NextTok();
        auto u = std::make_unique<UnaryExpr>(p, op, ParseTest());
        u->depth = 1 + D(u->x);
        args.push_back(std::move(u));
        continue;
      }
      ExprPtr x = ParseTest();
      if (tok_.kind == Tok::Eq) {
        // A parenthesized name arrives as a ParenExpr, so `f((a)=1)` is rejected too.
        if (x->kind != EK::Ident) Error(tok_.pos, "keyword argument must have form name=expr");
        Pos eq = NextTok();
        ExprPtr y = ParseTest();
        auto b = std::make_unique<BinaryExpr>(eq, Tok::Eq, std::move(x), std::move(y));
        b->depth = 1 + D(b->y);
        x = std::move(b);
      }
      args.push_back(std::move(x));
    }
    return args;
  }

  // Shared by def, which ends at `)`, and lambda, which ends at `:`. A parameter is an Ident, a
  // BinaryExpr with Tok::Eq when it has a default, or a UnaryExpr for `*` and `**`.
  std::vector<ExprPtr> ParseParams() {
    std::vector<ExprPtr> params;
    while (tok_.kind != Tok::RParen && tok_.kind != Tok::Colon && tok_.kind != Tok::Eof) {
      if (!params.empty()) Consume(Tok::Comma);
      if (tok_.kind == Tok::RParen) break;
      if (tok_.kind == Tok::Star || tok_.kind == Tok::StarStar) {
        Tok op = tok_.kind;
        Pos p = NextTok();
        ExprPtr x;
        // A bare `*` is kept with a null operand, so readers of the list must allow for it. `**`
        // requires a name.
        if (op == Tok::StarStar || tok_.kind == Tok::Ident) x = ParseIdent();
        params.push_back(std::make_unique<UnaryExpr>(p, op, std::move(x)));
        continue;
      }
      auto id = ParseIdent();
      if (tok_.kind == Tok::Eq) {
        Pos eq = NextTok();
        ExprPtr dflt = ParseTest();
        auto b = std::make_unique<BinaryExpr>(eq, Tok::Eq, std::move(id), std::move(dflt));
        b->depth = 1 + D(b->y);
        params.push_back(std::move(b));
        continue;
      }
      params.push_back(std::move(id));
    }
    return params;
  }

  // Returns the concrete type so that callers can read the name and position before handing the
  // node on.
  std::unique_ptr<Ident> ParseIdent() {
    if (tok_.kind != Tok::Ident) Error(tok_.pos, "not an identifier");
    auto id = std::make_unique<Ident>(tok_.pos, tok_.text);
    Next();
    return id;
  }

  ExprPtr ParsePrimary() {
    switch (tok_.kind) {
      case Tok::Ident: return ParseIdent();
      case Tok::Int:
      case Tok::Float:
      case Tok::String: {
        auto l = std::make_unique<Literal>(tok_);
        Next();
        return l;
      }
      case Tok::Bytes: Error(tok_.pos, "bytes literals are not supported");
      case Tok::LBrack: return ParseList();
      case Tok::LBrace: return ParseDict();
      case Tok::LParen: {
        Pos lparen = NextTok();
        // `()` is an empty tuple directly, without a ParenExpr around it.
        if (tok_.kind == Tok::RParen) {
          Next();
          return std::make_unique<TupleExpr>(lparen);
        }
        ExprPtr e = ParseExpr(true);
        Consume(Tok::RParen);
        // ParseExpr placed the tuple at its first element; with parentheses it begins at the
        // bracket instead.
        if (e->kind == EK::Tuple) e->pos = lparen;  // parenthesised tuple
        auto p = std::make_unique<ParenExpr>(lparen, std::move(e));
        p->depth = 1 + D(p->x);
        return Check(std::move(p));
      }
      case Tok::Minus:
      case Tok::Plus:
      case Tok::Tilde: {
        // `- - -x` recurses between this method and ParsePrimaryWithSuffix without reaching
        // ParseTest, hence the guard.
        Nest n(this, tok_.pos);
        Tok op = tok_.kind;
        Pos p = NextTok();
        // The operand includes its suffixes but no binary operators: `-x.y` negates `x.y`, and `-a
        // * b` is `(-a) * b`.
        auto u = std::make_unique<UnaryExpr>(p, op, ParsePrimaryWithSuffix());
        u->depth = 1 + D(u->x);
        return Check(std::move(u));
      }
      default: break;
    }
    Error(tok_.pos, "got " + TokDesc(tok_.kind) + ", want primary expression");
  }

  ExprPtr ParseList() {
    Pos lbrack = NextTok();
    if (tok_.kind == Tok::RBrack) {
      Next();
      return std::make_unique<ListExpr>(lbrack);
    }
    ExprPtr x = ParseTest();
    // The first element is parsed before it is known whether this is a list or a comprehension; a
    // following `for` decides, and the element becomes the body.
    if (tok_.kind == Tok::For) return ParseComprehensionSuffix(lbrack, std::move(x), Tok::RBrack);
    auto l = std::make_unique<ListExpr>(lbrack);
    l->elems.push_back(std::move(x));
    if (tok_.kind == Tok::Comma) ParseExprs(&l->elems, true);
    Consume(Tok::RBrack);
    for (auto& e : l->elems) l->depth = std::max(l->depth, D(e) + 1);
    return Check(std::move(l));
  }

  ExprPtr ParseDict() {
    Pos lbrace = NextTok();
    if (tok_.kind == Tok::RBrace) {
      Next();
      return std::make_unique<DictExpr>(lbrace);
    }
    ExprPtr x = ParseDictEntry();
    if (tok_.kind == Tok::For) return ParseComprehensionSuffix(lbrace, std::move(x), Tok::RBrace);
    auto d = std::make_unique<DictExpr>(lbrace);
    d->entries.push_back(std::move(x));
    while (tok_.kind == Tok::Comma) {
      Next();
      if (tok_.kind == Tok::RBrace) break;
      d->entries.push_back(ParseDictEntry());
    }
    Consume(Tok::RBrace);
    for (auto& e : d->entries) d->depth = std::max(d->depth, D(e) + 1);
    return Check(std::move(d));
  }

  ExprPtr ParseDictEntry() {
    ExprPtr k = ParseTest();
    Consume(Tok::Colon);
    ExprPtr v = ParseTest();
    Pos p = k->pos;
    auto e = std::make_unique<DictEntry>(p, std::move(k), std::move(v));
    // Not passed to Check here; the enclosing dict or comprehension counts this depth plus one and
    // checks that.
    e->depth = 1 + std::max(D(e->key), D(e->value));
    return e;
  }

  ExprPtr ParseComprehensionSuffix(Pos lbrace, ExprPtr body, Tok end) {
    // The clauses' operands may hold further comprehensions.
    Nest n(this, lbrace);
    auto c = std::make_unique<Comprehension>(lbrace, end == Tok::RBrace);
    c->depth = 1 + D(body);
    c->body = std::move(body);
    // Clauses are kept in source order, so `[x for x in a if x for y in b]` yields for, if, for.
    // Callers enter with tok_ on `for`, which makes the first clause a loop. End of input lands in
    // the error branch.
    while (tok_.kind != end) {
      Clause cl;
      if (tok_.kind == Tok::For) {
        cl.isFor = true;
        cl.pos = NextTok();
        cl.vars = ParseForLoopVariables();
        Consume(Tok::In);
        // Stops before `if`, which then opens a filter clause instead of a conditional expression.
        cl.x = ParseTestPrec(0);
      } else if (tok_.kind == Tok::If) {
        cl.pos = NextTok();
        cl.x = ParseTestNoCond();
      } else {
        Error(tok_.pos, "got " + TokDesc(tok_.kind) + ", want '" + TokName(end) + "', for, or if");
      }
      c->depth = std::max({c->depth, D(cl.vars) + 1, D(cl.x) + 1});
      c->clauses.push_back(std::move(cl));
    }
    Next();
    // Clauses nest when evaluated: count them as depth.
    c->depth = std::max(c->depth, static_cast<uint32_t>(c->clauses.size()) + 1);
    return Check(std::move(c));
  }

  ExprPtr ParseForLoopVariables() {
    // Parses a primary and not a full expression, because otherwise `x in y` would be taken as a
    // membership test and the loop's `in` would be lost. Whether the result can be assigned to is
    // not checked here.
    ExprPtr v = ParsePrimaryWithSuffix();
    if (tok_.kind != Tok::Comma) return v;
    auto t = std::make_unique<TupleExpr>(Start(v.get()));
    t->elems.push_back(std::move(v));
    while (tok_.kind == Tok::Comma) {
      Next();
      if (TerminatesExprList(tok_.kind)) break;
      t->elems.push_back(ParsePrimaryWithSuffix());
    }
    for (auto& e : t->elems) t->depth = std::max(t->depth, D(e) + 1);
    return Check(std::move(t));
  }

  Scanner sc_;
  Token tok_;
  // Number of live Nest guards, raised and lowered by them alone.
  int nest_ = 0;
  // Fixed once at construction; Nest compares the stack against it.
  uintptr_t stackLimit_ = StackLimit(kParseStackReserve);
};

}  // namespace

// Throws SyntaxError on bad input and then returns no partial tree. The error is built from a
// position and message without the filename, so a caller that wants it in the report must add it.
std::unique_ptr<File> Parse(std::string_view filename, std::string_view src) {
  Parser p(src);
  auto f = p.ParseFile();
  f->name = std::string(filename);
  return f;
}

}  // namespace starlark
