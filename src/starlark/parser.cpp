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

Pos Start(const Expr* e) {
  for (;;) {
    switch (e->kind) {
      case EK::kBinary: e = static_cast<const BinaryExpr*>(e)->x.get(); break;
      case EK::kCall: e = static_cast<const CallExpr*>(e)->fn.get(); break;
      case EK::kDot: e = static_cast<const DotExpr*>(e)->x.get(); break;
      case EK::kIndex: e = static_cast<const IndexExpr*>(e)->x.get(); break;
      case EK::kSlice: e = static_cast<const SliceExpr*>(e)->x.get(); break;
      case EK::kCond: e = static_cast<const CondExpr*>(e)->t.get(); break;
      case EK::kDictEntry: e = static_cast<const DictEntry*>(e)->key.get(); break;
      default: return e->pos;
    }
  }
}

namespace {

uint32_t D(const ExprPtr& e) { return e ? e->depth : 0; }

int Precedence(Tok t) {
  switch (t) {
    case Tok::kOr: return 0;
    case Tok::kAnd: return 1;
    case Tok::kNot: return 2;
    case Tok::kEql:
    case Tok::kNeq:
    case Tok::kLt:
    case Tok::kGt:
    case Tok::kLe:
    case Tok::kGe:
    case Tok::kIn:
    case Tok::kNotIn: return 3;
    case Tok::kPipe: return 4;
    case Tok::kCaret: return 5;
    case Tok::kAmp: return 6;
    case Tok::kLtLt:
    case Tok::kGtGt: return 7;
    case Tok::kMinus:
    case Tok::kPlus: return 8;
    case Tok::kStar:
    case Tok::kPercent:
    case Tok::kSlash:
    case Tok::kSlashSlash: return 9;
    default: return -1;
  }
}
constexpr int kCmpPrec = 3;

bool TerminatesExprList(Tok t) {
  switch (t) {
    case Tok::kEOF:
    case Tok::kNewline:
    case Tok::kEq:
    case Tok::kRBrace:
    case Tok::kRBrack:
    case Tok::kRParen:
    case Tok::kSemi: return true;
    default: return false;
  }
}

// Stack left free below the parser's deepest frame.
constexpr uintptr_t kParseStackReserve = 256 * 1024;

class Parser {
 public:
  explicit Parser(std::string_view src) : sc_(src) { Next(); }

  std::unique_ptr<File> ParseFile() {
    auto f = std::make_unique<File>();
    while (tok_.kind != Tok::kEOF) {
      if (tok_.kind == Tok::kNewline) {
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
  struct Nest {
    Nest(Parser* p, Pos pos) : p_(p) {
      if (++p_->nest_ > kMaxNesting) p_->Error(pos, fmt::format("code nested too deeply (more than {} levels)", kMaxNesting));
      if (StackExhausted(p_->stack_limit_)) p_->Error(pos, "code nested too deeply (machine stack exhausted)");
    }
    ~Nest() { --p_->nest_; }
    Parser* p_;
  };

  [[noreturn]] void Error(Pos p, std::string msg) { throw SyntaxError{p, std::move(msg)}; }

  void Next() { tok_ = sc_.Next(); }
  Pos NextTok() {
    Pos p = tok_.pos;
    Next();
    return p;
  }
  Pos Consume(Tok t) {
    if (tok_.kind != t) Error(tok_.pos, "got " + TokDesc(tok_.kind) + ", want " + TokDesc(t));
    return NextTok();
  }

  template <typename T>
  std::unique_ptr<T> Check(std::unique_ptr<T> e) {
    if (e->depth > kMaxExprDepth) Error(e->pos, fmt::format("expression nested too deeply (more than {} levels)", kMaxExprDepth));
    return e;
  }

  // ---- statements ----

  void ParseStmt(StmtList* stmts) {
    switch (tok_.kind) {
      case Tok::kDef: stmts->push_back(ParseDefStmt()); return;
      case Tok::kIf: stmts->push_back(ParseIfStmt()); return;
      case Tok::kFor: stmts->push_back(ParseForStmt()); return;
      case Tok::kWhile: stmts->push_back(ParseWhileStmt()); return;
      default: ParseSimpleStmt(stmts, true);
    }
  }

  StmtPtr ParseDefStmt() {
    auto def = std::make_unique<DefStmt>(NextTok());
    def->name = ParseIdent();
    Consume(Tok::kLParen);
    def->params = ParseParams();
    Consume(Tok::kRParen);
    Consume(Tok::kColon);
    def->body = ParseSuite();
    return def;
  }

  StmtPtr ParseIfStmt() {
    auto s = std::make_unique<IfStmt>(tok_.pos);
    do {
      IfStmt::Branch b;
      b.pos = NextTok();  // if or elif
      b.cond = ParseTest();
      Consume(Tok::kColon);
      b.body = ParseSuite();
      s->branches.push_back(std::move(b));
    } while (tok_.kind == Tok::kElif);
    if (tok_.kind == Tok::kElse) {
      Next();
      Consume(Tok::kColon);
      s->else_body = ParseSuite();
    }
    return s;
  }

  StmtPtr ParseForStmt() {
    auto s = std::make_unique<ForStmt>(NextTok());
    s->vars = ParseForLoopVariables();
    Consume(Tok::kIn);
    s->x = ParseExpr(false);
    Consume(Tok::kColon);
    s->body = ParseSuite();
    return s;
  }

  StmtPtr ParseWhileStmt() {
    auto s = std::make_unique<WhileStmt>(NextTok());
    s->cond = ParseTest();
    Consume(Tok::kColon);
    s->body = ParseSuite();
    return s;
  }

  StmtList ParseSuite() {
    Nest n(this, tok_.pos);
    StmtList stmts;
    if (tok_.kind == Tok::kNewline) {
      Next();
      Consume(Tok::kIndent);
      while (tok_.kind != Tok::kOutdent && tok_.kind != Tok::kEOF) ParseStmt(&stmts);
      Consume(Tok::kOutdent);
      return stmts;
    }
    ParseSimpleStmt(&stmts, true);
    return stmts;
  }

  void ParseSimpleStmt(StmtList* stmts, bool consume_nl) {
    for (;;) {
      stmts->push_back(ParseSmallStmt());
      if (tok_.kind != Tok::kSemi) break;
      Next();
      if (tok_.kind == Tok::kNewline || tok_.kind == Tok::kEOF) break;
    }
    if (tok_.kind != Tok::kEOF && consume_nl) Consume(Tok::kNewline);
  }

  StmtPtr ParseSmallStmt() {
    switch (tok_.kind) {
      case Tok::kReturn: {
        Pos p = NextTok();
        ExprPtr result;
        if (tok_.kind != Tok::kEOF && tok_.kind != Tok::kNewline && tok_.kind != Tok::kSemi) result = ParseExpr(false);
        return std::make_unique<ReturnStmt>(p, std::move(result));
      }
      case Tok::kBreak:
      case Tok::kContinue:
      case Tok::kPass: {
        Tok t = tok_.kind;
        return std::make_unique<BranchStmt>(NextTok(), t);
      }
      case Tok::kLoad: return ParseLoadStmt();
      default: break;
    }
    Pos start = tok_.pos;
    ExprPtr x = ParseExpr(false);
    switch (tok_.kind) {
      case Tok::kEq:
      case Tok::kPlusEq:
      case Tok::kMinusEq:
      case Tok::kStarEq:
      case Tok::kSlashEq:
      case Tok::kSlashSlashEq:
      case Tok::kPercentEq:
      case Tok::kAmpEq:
      case Tok::kPipeEq:
      case Tok::kCaretEq:
      case Tok::kLtLtEq:
      case Tok::kGtGtEq: {
        Tok op = tok_.kind;
        Pos p = NextTok();
        ExprPtr rhs = ParseExpr(false);
        return std::make_unique<AssignStmt>(p, op, std::move(x), std::move(rhs));
      }
      default: break;
    }
    return std::make_unique<ExprStmt>(start, std::move(x));
  }

  StmtPtr ParseLoadStmt() {
    auto s = std::make_unique<LoadStmt>(NextTok());
    Pos lparen = Consume(Tok::kLParen);
    if (tok_.kind != Tok::kString) Error(tok_.pos, "first operand of load statement must be a string literal");
    s->module = tok_.str;
    Next();
    while (tok_.kind != Tok::kRParen && tok_.kind != Tok::kEOF) {
      Consume(Tok::kComma);
      if (tok_.kind == Tok::kRParen) break;
      switch (tok_.kind) {
        case Tok::kString: {
          Pos p{tok_.pos.line, tok_.pos.col + 1};
          s->to.push_back(std::make_unique<Ident>(p, tok_.str));
          s->from.push_back(std::make_unique<Ident>(p, tok_.str));
          Next();
          break;
        }
        case Tok::kIdent: {
          auto id = ParseIdent();
          if (tok_.kind != Tok::kEq) Error(tok_.pos, fmt::format("load operand must be \"{0}\" or {0}=\"originalname\"", id->name));
          Consume(Tok::kEq);
          if (tok_.kind != Tok::kString)
            Error(tok_.pos, fmt::format("original name of loaded symbol must be quoted: {}=\"originalname\"", id->name));
          Pos p{tok_.pos.line, tok_.pos.col + 1};
          s->from.push_back(std::make_unique<Ident>(p, tok_.str));
          s->to.push_back(std::move(id));
          Next();
          break;
        }
        case Tok::kRParen: Error(tok_.pos, "trailing comma in load statement");
        default:
          Error(tok_.pos, "load operand must be \"name\" or localname=\"name\" (got " + TokDesc(tok_.kind) + ")");
      }
    }
    Consume(Tok::kRParen);
    if (s->to.empty()) Error(lparen, "load statement must import at least 1 symbol");
    return s;
  }

  // ---- expressions ----

  ExprPtr ParseExpr(bool in_parens) {
    ExprPtr x = ParseTest();
    if (tok_.kind != Tok::kComma) return x;
    auto t = std::make_unique<TupleExpr>(Start(x.get()));
    t->elems.push_back(std::move(x));
    ParseExprs(&t->elems, in_parens);
    for (auto& e : t->elems) t->depth = std::max(t->depth, D(e) + 1);
    return Check(std::move(t));
  }

  void ParseExprs(std::vector<ExprPtr>* exprs, bool allow_trailing_comma) {
    while (tok_.kind == Tok::kComma) {
      Pos p = NextTok();
      if (TerminatesExprList(tok_.kind)) {
        if (!allow_trailing_comma) Error(p, "unparenthesized tuple with trailing comma");
        break;
      }
      exprs->push_back(ParseTest());
    }
  }

  ExprPtr ParseTest() {
    Nest n(this, tok_.pos);
    if (tok_.kind == Tok::kLambda) return ParseLambda(true);
    ExprPtr x = ParseTestPrec(0);
    if (tok_.kind == Tok::kIf) {
      Pos ifpos = NextTok();
      ExprPtr cond = ParseTestPrec(0);
      if (tok_.kind != Tok::kElse) Error(ifpos, "conditional expression without else clause");
      Next();
      ExprPtr f = ParseTest();
      auto c = std::make_unique<CondExpr>(ifpos, std::move(cond), std::move(x), std::move(f));
      c->depth = 1 + std::max({D(c->cond), D(c->t), D(c->f)});
      return Check(std::move(c));
    }
    return x;
  }

  ExprPtr ParseTestNoCond() {
    Nest n(this, tok_.pos);
    if (tok_.kind == Tok::kLambda) return ParseLambda(false);
    return ParseTestPrec(0);
  }

  ExprPtr ParseLambda(bool allow_cond) {
    auto l = std::make_unique<LambdaExpr>(NextTok());
    if (tok_.kind != Tok::kColon) l->params = ParseParams();
    Consume(Tok::kColon);
    l->body = allow_cond ? ParseTest() : ParseTestNoCond();
    l->depth = 1 + D(l->body);
    for (auto& p : l->params) l->depth = std::max(l->depth, D(p) + 1);
    return Check(std::move(l));
  }

  // Operators of precedence >= prec (precedence climbing).
  ExprPtr ParseTestPrec(int prec) {
    ExprPtr x;
    if (tok_.kind == Tok::kNot && prec <= Precedence(Tok::kNot)) {
      Nest n(this, tok_.pos);
      Pos p = NextTok();
      ExprPtr operand = ParseTestPrec(Precedence(Tok::kNot));
      auto u = std::make_unique<UnaryExpr>(p, Tok::kNot, std::move(operand));
      u->depth = 1 + D(u->x);
      x = Check(std::move(u));
    } else {
      x = ParsePrimaryWithSuffix();
    }
    Tok last_cmp = Tok::kIllegal;
    for (;;) {
      if (tok_.kind == Tok::kNot) {
        Next();
        if (tok_.kind != Tok::kIn) Error(tok_.pos, "got " + TokDesc(tok_.kind) + ", want in");
        tok_.kind = Tok::kNotIn;
      }
      int opprec = Precedence(tok_.kind);
      if (opprec < prec || tok_.kind == Tok::kNot) return x;
      if (opprec == kCmpPrec && last_cmp != Tok::kIllegal) {
        Error(tok_.pos, fmt::format("{} does not associate with {} (use parens)", TokName(last_cmp), TokName(tok_.kind)));
      }
      Tok op = tok_.kind;
      Pos p = NextTok();
      ExprPtr y = ParseTestPrec(opprec + 1);
      auto b = std::make_unique<BinaryExpr>(p, op, std::move(x), std::move(y));
      b->depth = 1 + std::max(D(b->x), D(b->y));
      x = Check(std::move(b));
      last_cmp = opprec == kCmpPrec ? op : Tok::kIllegal;
    }
  }

  ExprPtr ParsePrimaryWithSuffix() {
    ExprPtr x = ParsePrimary();
    for (;;) {
      switch (tok_.kind) {
        case Tok::kDot: {
          Pos dot = NextTok();
          auto id = ParseIdent();
          auto d = std::make_unique<DotExpr>(dot, std::move(x), id->name, id->pos);
          d->depth = 1 + D(d->x);
          x = Check(std::move(d));
          break;
        }
        case Tok::kLBrack: x = ParseSliceSuffix(std::move(x)); break;
        case Tok::kLParen: x = ParseCallSuffix(std::move(x)); break;
        default: return x;
      }
    }
  }

  ExprPtr ParseSliceSuffix(ExprPtr x) {
    Pos lbrack = NextTok();
    ExprPtr lo, hi, step;
    if (tok_.kind != Tok::kColon) {
      ExprPtr y = ParseExpr(false);
      if (tok_.kind == Tok::kRBrack) {
        Next();
        auto ix = std::make_unique<IndexExpr>(lbrack, std::move(x), std::move(y));
        ix->depth = 1 + std::max(D(ix->x), D(ix->y));
        return Check(std::move(ix));
      }
      lo = std::move(y);
    }
    if (tok_.kind == Tok::kColon) {
      Next();
      if (tok_.kind != Tok::kColon && tok_.kind != Tok::kRBrack) hi = ParseTest();
    }
    if (tok_.kind == Tok::kColon) {
      Next();
      if (tok_.kind != Tok::kRBrack) step = ParseTest();
    }
    Consume(Tok::kRBrack);
    auto s = std::make_unique<SliceExpr>(lbrack);
    s->x = std::move(x);
    s->lo = std::move(lo);
    s->hi = std::move(hi);
    s->step = std::move(step);
    s->depth = 1 + std::max({D(s->x), D(s->lo), D(s->hi), D(s->step)});
    return Check(std::move(s));
  }

  ExprPtr ParseCallSuffix(ExprPtr fn) {
    Pos lparen = Consume(Tok::kLParen);
    auto c = std::make_unique<CallExpr>(lparen, std::move(fn));
    if (tok_.kind == Tok::kRParen) {
      Next();
    } else {
      c->args = ParseArgs();
      Consume(Tok::kRParen);
    }
    c->depth = 1 + D(c->fn);
    for (auto& a : c->args) c->depth = std::max(c->depth, D(a) + 1);
    return Check(std::move(c));
  }

  std::vector<ExprPtr> ParseArgs() {
    std::vector<ExprPtr> args;
    while (tok_.kind != Tok::kRParen && tok_.kind != Tok::kEOF) {
      if (!args.empty()) Consume(Tok::kComma);
      if (tok_.kind == Tok::kRParen) break;
      if (tok_.kind == Tok::kStar || tok_.kind == Tok::kStarStar) {
        Tok op = tok_.kind;
        Pos p = NextTok();
        auto u = std::make_unique<UnaryExpr>(p, op, ParseTest());
        u->depth = 1 + D(u->x);
        args.push_back(std::move(u));
        continue;
      }
      ExprPtr x = ParseTest();
      if (tok_.kind == Tok::kEq) {
        if (x->kind != EK::kIdent) Error(tok_.pos, "keyword argument must have form name=expr");
        Pos eq = NextTok();
        ExprPtr y = ParseTest();
        auto b = std::make_unique<BinaryExpr>(eq, Tok::kEq, std::move(x), std::move(y));
        b->depth = 1 + D(b->y);
        x = std::move(b);
      }
      args.push_back(std::move(x));
    }
    return args;
  }

  std::vector<ExprPtr> ParseParams() {
    std::vector<ExprPtr> params;
    while (tok_.kind != Tok::kRParen && tok_.kind != Tok::kColon && tok_.kind != Tok::kEOF) {
      if (!params.empty()) Consume(Tok::kComma);
      if (tok_.kind == Tok::kRParen) break;
      if (tok_.kind == Tok::kStar || tok_.kind == Tok::kStarStar) {
        Tok op = tok_.kind;
        Pos p = NextTok();
        ExprPtr x;
        if (op == Tok::kStarStar || tok_.kind == Tok::kIdent) x = ParseIdent();
        params.push_back(std::make_unique<UnaryExpr>(p, op, std::move(x)));
        continue;
      }
      auto id = ParseIdent();
      if (tok_.kind == Tok::kEq) {
        Pos eq = NextTok();
        ExprPtr dflt = ParseTest();
        auto b = std::make_unique<BinaryExpr>(eq, Tok::kEq, std::move(id), std::move(dflt));
        b->depth = 1 + D(b->y);
        params.push_back(std::move(b));
        continue;
      }
      params.push_back(std::move(id));
    }
    return params;
  }

  std::unique_ptr<Ident> ParseIdent() {
    if (tok_.kind != Tok::kIdent) Error(tok_.pos, "not an identifier");
    auto id = std::make_unique<Ident>(tok_.pos, tok_.text);
    Next();
    return id;
  }

  ExprPtr ParsePrimary() {
    switch (tok_.kind) {
      case Tok::kIdent: return ParseIdent();
      case Tok::kInt:
      case Tok::kFloat:
      case Tok::kString: {
        auto l = std::make_unique<Literal>(tok_);
        Next();
        return l;
      }
      case Tok::kBytes: Error(tok_.pos, "bytes literals are not supported");
      case Tok::kLBrack: return ParseList();
      case Tok::kLBrace: return ParseDict();
      case Tok::kLParen: {
        Pos lparen = NextTok();
        if (tok_.kind == Tok::kRParen) {
          Next();
          return std::make_unique<TupleExpr>(lparen);
        }
        ExprPtr e = ParseExpr(true);
        Consume(Tok::kRParen);
        if (e->kind == EK::kTuple) e->pos = lparen;  // parenthesised tuple
        auto p = std::make_unique<ParenExpr>(lparen, std::move(e));
        p->depth = 1 + D(p->x);
        return Check(std::move(p));
      }
      case Tok::kMinus:
      case Tok::kPlus:
      case Tok::kTilde: {
        Nest n(this, tok_.pos);
        Tok op = tok_.kind;
        Pos p = NextTok();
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
    if (tok_.kind == Tok::kRBrack) {
      Next();
      return std::make_unique<ListExpr>(lbrack);
    }
    ExprPtr x = ParseTest();
    if (tok_.kind == Tok::kFor) return ParseComprehensionSuffix(lbrack, std::move(x), Tok::kRBrack);
    auto l = std::make_unique<ListExpr>(lbrack);
    l->elems.push_back(std::move(x));
    if (tok_.kind == Tok::kComma) ParseExprs(&l->elems, true);
    Consume(Tok::kRBrack);
    for (auto& e : l->elems) l->depth = std::max(l->depth, D(e) + 1);
    return Check(std::move(l));
  }

  ExprPtr ParseDict() {
    Pos lbrace = NextTok();
    if (tok_.kind == Tok::kRBrace) {
      Next();
      return std::make_unique<DictExpr>(lbrace);
    }
    ExprPtr x = ParseDictEntry();
    if (tok_.kind == Tok::kFor) return ParseComprehensionSuffix(lbrace, std::move(x), Tok::kRBrace);
    auto d = std::make_unique<DictExpr>(lbrace);
    d->entries.push_back(std::move(x));
    while (tok_.kind == Tok::kComma) {
      Next();
      if (tok_.kind == Tok::kRBrace) break;
      d->entries.push_back(ParseDictEntry());
    }
    Consume(Tok::kRBrace);
    for (auto& e : d->entries) d->depth = std::max(d->depth, D(e) + 1);
    return Check(std::move(d));
  }

  ExprPtr ParseDictEntry() {
    ExprPtr k = ParseTest();
    Consume(Tok::kColon);
    ExprPtr v = ParseTest();
    Pos p = k->pos;
    auto e = std::make_unique<DictEntry>(p, std::move(k), std::move(v));
    e->depth = 1 + std::max(D(e->key), D(e->value));
    return e;
  }

  ExprPtr ParseComprehensionSuffix(Pos lbrace, ExprPtr body, Tok end) {
    // The clauses' operands may hold further comprehensions.
    Nest n(this, lbrace);
    auto c = std::make_unique<Comprehension>(lbrace, end == Tok::kRBrace);
    c->depth = 1 + D(body);
    c->body = std::move(body);
    while (tok_.kind != end) {
      Clause cl;
      if (tok_.kind == Tok::kFor) {
        cl.is_for = true;
        cl.pos = NextTok();
        cl.vars = ParseForLoopVariables();
        Consume(Tok::kIn);
        cl.x = ParseTestPrec(0);
      } else if (tok_.kind == Tok::kIf) {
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
    ExprPtr v = ParsePrimaryWithSuffix();
    if (tok_.kind != Tok::kComma) return v;
    auto t = std::make_unique<TupleExpr>(Start(v.get()));
    t->elems.push_back(std::move(v));
    while (tok_.kind == Tok::kComma) {
      Next();
      if (TerminatesExprList(tok_.kind)) break;
      t->elems.push_back(ParsePrimaryWithSuffix());
    }
    for (auto& e : t->elems) t->depth = std::max(t->depth, D(e) + 1);
    return Check(std::move(t));
  }

  Scanner sc_;
  Token tok_;
  int nest_ = 0;
  uintptr_t stack_limit_ = StackLimit(kParseStackReserve);
};

}  // namespace

std::unique_ptr<File> Parse(std::string_view filename, std::string_view src) {
  Parser p(src);
  auto f = p.ParseFile();
  f->name = std::string(filename);
  return f;
}

}  // namespace starlark
