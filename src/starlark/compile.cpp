#include "starlark/compile.h"

#include "starlark/bigint.h"
#include "starlark/builtins.h"
#include "starlark/nodes.h"
#include "starlark/resolve.h"

namespace starlark {
namespace {

BinOp BinOpOf(Tok t) {
  switch (t) {
    case Tok::Plus:
    case Tok::PlusEq: return BinOp::Add;
    case Tok::Minus:
    case Tok::MinusEq: return BinOp::Sub;
    case Tok::Star:
    case Tok::StarEq: return BinOp::Mul;
    case Tok::Slash:
    case Tok::SlashEq: return BinOp::Div;
    case Tok::SlashSlash:
    case Tok::SlashSlashEq: return BinOp::FloorDiv;
    case Tok::Percent:
    case Tok::PercentEq: return BinOp::Mod;
    case Tok::Amp:
    case Tok::AmpEq: return BinOp::BitAnd;
    case Tok::Pipe:
    case Tok::PipeEq: return BinOp::BitOr;
    case Tok::Caret:
    case Tok::CaretEq: return BinOp::BitXor;
    case Tok::LtLt:
    case Tok::LtLtEq: return BinOp::Shl;
    case Tok::GtGt:
    case Tok::GtGtEq: return BinOp::Shr;
    case Tok::Eql: return BinOp::Eq;
    case Tok::Neq: return BinOp::Ne;
    case Tok::Lt: return BinOp::Lt;
    case Tok::Gt: return BinOp::Gt;
    case Tok::Le: return BinOp::Le;
    case Tok::Ge: return BinOp::Ge;
    case Tok::In: return BinOp::In;
    case Tok::NotIn: return BinOp::NotIn;
    default: return BinOp::Add;
  }
}

const Expr* StripParens(const Expr* e) {
  while (e->kind == EK::Paren) e = static_cast<const ParenExpr*>(e)->x.get();
  return e;
}

class Compiler {
 public:
  Compiler(Program* prog, const PredeclaredMap& predeclared) : prog_(prog), predeclared_(predeclared) {}

  void CompileFile(const File& file) {
    FuncCode* top = NewCode(*file.toplevel);
    top->body = Block(file.stmts);
  }

 private:
  FuncCode* NewCode(const FunctionInfo& fn) {
    auto code = std::make_unique<FuncCode>();
    FuncCode* c = code.get();
    prog_->funcs.push_back(std::move(code));
    c->name = fn.name;
    c->pos = fn.pos;
    c->program = prog_;
    c->numParams = fn.numParams;
    c->numKwonly = fn.numKwonly;
    c->hasVarargs = fn.hasVarargs;
    c->hasKwargs = fn.hasKwargs;
    for (int i = 0; i < fn.numParams; ++i) c->paramNames.push_back(Intern(fn.locals[static_cast<size_t>(i)]->name));
    c->numLocals = static_cast<int>(fn.locals.size());
    for (size_t i = 0; i < fn.locals.size(); ++i)
      if (fn.locals[i]->scope == Scope::Cell) c->cellLocals.push_back(static_cast<int>(i));
    for (const Binding* b : fn.freevars) c->freeSources.push_back(FreeVarSource{b->scope == Scope::Cell, b->index});
    return c;
  }

  XExprPtr Function(Pos pos, const FunctionInfo& fn, const std::vector<ExprPtr>& params, const StmtList* body,
                    const Expr* lambdaBody) {
    std::vector<XExprPtr> defaults;
    for (const auto& p : params) {
      if (p->kind == EK::Ident) {
        defaults.push_back(nullptr);
      } else if (p->kind == EK::Binary) {
        defaults.push_back(Expr(static_cast<const BinaryExpr*>(p.get())->y.get()));
      }
    }
    FuncCode* code = NewCode(fn);
    if (body != nullptr) {
      code->body = Block(*body);
    } else {
      code->body.push_back(MakeReturn(lambdaBody->pos, Expr(lambdaBody)));
    }
    return MakeFunction(pos, code, std::move(defaults));
  }

  // ---- expressions ----

  XExprPtr Use(const Ident* id) {
    const Binding* b = id->binding;
    StrObj* name = Intern(id->name);
    switch (b->scope) {
      case Scope::Local: return MakeLocal(id->pos, b->index, name);
      case Scope::Cell: return MakeCellLocal(id->pos, b->index, name);
      case Scope::Free: return MakeFree(id->pos, b->index, name);
      case Scope::Global: return MakeGlobal(id->pos, b->index, name);
      case Scope::Predeclared: {
        auto it = predeclared_.find(id->name);
        return MakeConst(id->pos, it == predeclared_.end() ? Value() : it->second);
      }
      case Scope::Universal: {
        const Value* v = LookupUniversal(id->name);
        return MakeConst(id->pos, v == nullptr ? Value() : *v);
      }
      case Scope::Undefined: break;
    }
    return MakeConst(id->pos, Value());
  }

  static Value LiteralValue(const Token& t) {
    switch (t.kind) {
      case Tok::Int:
        if (!t.big) return Value::Int(t.intValue);
        return MakeBigInt(*BigInt::Parse(t.digits, t.base));
      case Tok::Float: return Value::Float(t.floatValue);
      default: return NewString(t.str);
    }
  }

  XExprPtr Expr(const starlark::Expr* e) {
    switch (e->kind) {
      case EK::Ident: return Use(static_cast<const Ident*>(e));
      case EK::Literal: return MakeConst(e->pos, LiteralValue(static_cast<const Literal*>(e)->tok));
      case EK::List: {
        std::vector<XExprPtr> elems;
        for (const auto& x : static_cast<const ListExpr*>(e)->elems) elems.push_back(Expr(x.get()));
        return MakeListLit(e->pos, std::move(elems));
      }
      case EK::Tuple: {
        std::vector<XExprPtr> elems;
        for (const auto& x : static_cast<const TupleExpr*>(e)->elems) elems.push_back(Expr(x.get()));
        return MakeTupleLit(e->pos, std::move(elems));
      }
      case EK::Dict: {
        std::vector<XExprPtr> keys, values;
        for (const auto& x : static_cast<const DictExpr*>(e)->entries) {
          auto* entry = static_cast<const DictEntry*>(x.get());
          keys.push_back(Expr(entry->key.get()));
          values.push_back(Expr(entry->value.get()));
        }
        return MakeDictLit(e->pos, std::move(keys), std::move(values));
      }
      case EK::Paren: return Expr(static_cast<const ParenExpr*>(e)->x.get());
      case EK::Unary: {
        auto* u = static_cast<const UnaryExpr*>(e);
        if (u->op == Tok::Not) return MakeNot(e->pos, Expr(u->x.get()));
        const starlark::Expr* x = StripParens(u->x.get());
        if (u->op == Tok::Minus && x->kind == EK::Literal) {
          const Token& t = static_cast<const Literal*>(x)->tok;
          if (t.kind == Tok::Float) return MakeConst(e->pos, Value::Float(-t.floatValue));
          if (t.kind == Tok::Int && !t.big) return MakeConst(e->pos, Value::Int(-t.intValue));
        }
        return MakeUnary(e->pos, u->op, Expr(u->x.get()));
      }
      case EK::Binary: {
        auto* b = static_cast<const BinaryExpr*>(e);
        if (b->op == Tok::And) return MakeAnd(e->pos, Expr(b->x.get()), Expr(b->y.get()));
        if (b->op == Tok::Or) return MakeOr(e->pos, Expr(b->x.get()), Expr(b->y.get()));
        return MakeBinary(e->pos, BinOpOf(b->op), Expr(b->x.get()), Expr(b->y.get()));
      }
      case EK::Cond: {
        auto* c = static_cast<const CondExpr*>(e);
        return MakeCond(e->pos, Expr(c->cond.get()), Expr(c->t.get()), Expr(c->f.get()));
      }
      case EK::Call: {
        auto* c = static_cast<const CallExpr*>(e);
        CallArgsX args = Args(c->args);
        if (c->fn->kind == EK::Dot) {
          auto* d = static_cast<const DotExpr*>(c->fn.get());
          return MakeMethodCall(e->pos, Expr(d->x.get()), Intern(d->name), std::move(args));
        }
        return MakeCall(e->pos, Expr(c->fn.get()), std::move(args));
      }
      case EK::Dot: {
        auto* d = static_cast<const DotExpr*>(e);
        return MakeDot(e->pos, Expr(d->x.get()), Intern(d->name));
      }
      case EK::Index: {
        auto* ix = static_cast<const IndexExpr*>(e);
        return MakeIndex(e->pos, Expr(ix->x.get()), Expr(ix->y.get()));
      }
      case EK::Slice: {
        auto* s = static_cast<const SliceExpr*>(e);
        return MakeSlice(e->pos, Expr(s->x.get()), s->lo ? Expr(s->lo.get()) : nullptr,
                         s->hi ? Expr(s->hi.get()) : nullptr, s->step ? Expr(s->step.get()) : nullptr);
      }
      case EK::Lambda: {
        auto* l = static_cast<const LambdaExpr*>(e);
        return Function(e->pos, *l->fn, l->params, nullptr, l->body.get());
      }
      case EK::Comp: {
        auto* c = static_cast<const Comprehension*>(e);
        std::vector<CompClauseX> clauses;
        for (const auto& cl : c->clauses) {
          CompClauseX x;
          x.isFor = cl.isFor;
          x.pos = cl.pos;
          x.x = Expr(cl.x.get());
          if (cl.isFor) x.target = Target(cl.vars.get());
          clauses.push_back(std::move(x));
        }
        if (c->curly) {
          auto* entry = static_cast<const DictEntry*>(c->body.get());
          return MakeComprehension(e->pos, true, std::move(clauses), Expr(entry->key.get()), Expr(entry->value.get()));
        }
        return MakeComprehension(e->pos, false, std::move(clauses), Expr(c->body.get()), nullptr);
      }
      case EK::DictEntry: break;
    }
    return MakeConst(e->pos, Value());
  }

  CallArgsX Args(const std::vector<ExprPtr>& args) {
    CallArgsX out;
    for (const auto& a : args) {
      if (a->kind == EK::Unary) {
        auto* u = static_cast<const UnaryExpr*>(a.get());
        if (u->op == Tok::Star) {
          out.star = Expr(u->x.get());
          continue;
        }
        if (u->op == Tok::StarStar) {
          out.starstar = Expr(u->x.get());
          continue;
        }
      }
      if (a->kind == EK::Binary && static_cast<const BinaryExpr*>(a.get())->op == Tok::Eq) {
        auto* b = static_cast<const BinaryExpr*>(a.get());
        out.kwNames.push_back(Intern(static_cast<const Ident*>(b->x.get())->name));
        out.kwValues.push_back(Expr(b->y.get()));
        continue;
      }
      out.pos.push_back(Expr(a.get()));
    }
    return out;
  }

  // ---- assignment ----

  XTargetPtr Target(const starlark::Expr* e) {
    e = StripParens(e);
    switch (e->kind) {
      case EK::Ident: {
        auto* id = static_cast<const Ident*>(e);
        const Binding* b = id->binding;
        switch (b->scope) {
          case Scope::Cell: return MakeCellTarget(e->pos, b->index);
          case Scope::Global: return MakeGlobalTarget(e->pos, b->index);
          default: return MakeLocalTarget(e->pos, b->index);
        }
      }
      case EK::Index: {
        auto* ix = static_cast<const IndexExpr*>(e);
        return MakeIndexTarget(e->pos, Expr(ix->x.get()), Expr(ix->y.get()));
      }
      case EK::Dot: {
        auto* d = static_cast<const DotExpr*>(e);
        return MakeDotTarget(e->pos, Expr(d->x.get()), Intern(d->name));
      }
      case EK::Tuple: {
        std::vector<XTargetPtr> elems;
        for (const auto& x : static_cast<const TupleExpr*>(e)->elems) elems.push_back(Target(x.get()));
        return MakeUnpackTarget(e->pos, std::move(elems));
      }
      case EK::List: {
        std::vector<XTargetPtr> elems;
        for (const auto& x : static_cast<const ListExpr*>(e)->elems) elems.push_back(Target(x.get()));
        return MakeUnpackTarget(e->pos, std::move(elems));
      }
      default: break;
    }
    return MakeLocalTarget(e->pos, 0);  // unreachable after resolution
  }

  // ---- statements ----

  XBlock Block(const StmtList& stmts) {
    XBlock out;
    for (const auto& s : stmts) out.push_back(Stmt(s.get()));
    return out;
  }

  XStmtPtr Stmt(const starlark::Stmt* s) {
    switch (s->kind) {
      case SK::Expr: return MakeExprStmt(s->pos, Expr(static_cast<const ExprStmt*>(s)->x.get()));
      case SK::Assign: {
        auto* a = static_cast<const AssignStmt*>(s);
        if (a->op == Tok::Eq) return MakeAssign(s->pos, Target(a->lhs.get()), Expr(a->rhs.get()));
        BinOp op = BinOpOf(a->op);
        const starlark::Expr* lhs = StripParens(a->lhs.get());
        switch (lhs->kind) {
          case EK::Index: {
            auto* ix = static_cast<const IndexExpr*>(lhs);
            return MakeAugIndex(s->pos, op, Expr(ix->x.get()), Expr(ix->y.get()), Expr(a->rhs.get()));
          }
          case EK::Dot: {
            auto* d = static_cast<const DotExpr*>(lhs);
            return MakeAugDot(s->pos, op, Expr(d->x.get()), Intern(d->name), Expr(a->rhs.get()));
          }
          default: return MakeAugVar(s->pos, op, Expr(lhs), Target(lhs), Expr(a->rhs.get()));
        }
      }
      case SK::Def: {
        auto* d = static_cast<const DefStmt*>(s);
        return MakeAssign(s->pos, Target(d->name.get()), Function(s->pos, *d->fn, d->params, &d->body, nullptr));
      }
      case SK::For: {
        auto* f = static_cast<const ForStmt*>(s);
        return MakeFor(s->pos, Target(f->vars.get()), Expr(f->x.get()), Block(f->body));
      }
      case SK::If: {
        auto* is = static_cast<const IfStmt*>(s);
        std::vector<IfBranchX> branches;
        for (const auto& b : is->branches) branches.push_back(IfBranchX{Expr(b.cond.get()), Block(b.body)});
        return MakeIf(s->pos, std::move(branches), Block(is->elseBody));
      }
      case SK::Return: {
        auto* r = static_cast<const ReturnStmt*>(s);
        return MakeReturn(s->pos, r->result ? Expr(r->result.get()) : nullptr);
      }
      case SK::Branch: {
        auto* b = static_cast<const BranchStmt*>(s);
        if (b->tok == Tok::Break) return MakeBreak(s->pos);
        if (b->tok == Tok::Continue) return MakeContinue(s->pos);
        return MakePass(s->pos);
      }
      case SK::Load: {
        auto* l = static_cast<const LoadStmt*>(s);
        std::vector<std::string> names;
        std::vector<XTargetPtr> targets;
        for (size_t i = 0; i < l->from.size(); ++i) {
          names.push_back(l->from[i]->name);
          targets.push_back(Target(l->to[i].get()));
        }
        return MakeLoad(s->pos, l->module, std::move(names), std::move(targets));
      }
      case SK::While: break;  // rejected by the resolver
    }
    return MakePass(s->pos);
  }

  Program* prog_;
  const PredeclaredMap& predeclared_;
};

}  // namespace

std::shared_ptr<Program> Compile(const File& file, const PredeclaredMap& predeclared) {
  auto prog = std::make_shared<Program>();
  prog->filename = file.name;
  for (const Binding* g : file.globals) prog->globalNames.push_back(g->name);
  Compiler c(prog.get(), predeclared);
  c.CompileFile(file);
  return prog;
}

}  // namespace starlark
