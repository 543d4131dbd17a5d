#include "starlark/compile.h"

#include "starlark/bigint.h"
#include "starlark/builtins.h"
#include "starlark/nodes.h"
#include "starlark/resolve.h"

namespace starlark {
namespace {

BinOp BinOpOf(Tok t) {
  switch (t) {
    case Tok::kPlus:
    case Tok::kPlusEq: return BinOp::kAdd;
    case Tok::kMinus:
    case Tok::kMinusEq: return BinOp::kSub;
    case Tok::kStar:
    case Tok::kStarEq: return BinOp::kMul;
    case Tok::kSlash:
    case Tok::kSlashEq: return BinOp::kDiv;
    case Tok::kSlashSlash:
    case Tok::kSlashSlashEq: return BinOp::kFloorDiv;
    case Tok::kPercent:
    case Tok::kPercentEq: return BinOp::kMod;
    case Tok::kAmp:
    case Tok::kAmpEq: return BinOp::kBitAnd;
    case Tok::kPipe:
    case Tok::kPipeEq: return BinOp::kBitOr;
    case Tok::kCaret:
    case Tok::kCaretEq: return BinOp::kBitXor;
    case Tok::kLtLt:
    case Tok::kLtLtEq: return BinOp::kShl;
    case Tok::kGtGt:
    case Tok::kGtGtEq: return BinOp::kShr;
    case Tok::kEql: return BinOp::kEq;
    case Tok::kNeq: return BinOp::kNe;
    case Tok::kLt: return BinOp::kLt;
    case Tok::kGt: return BinOp::kGt;
    case Tok::kLe: return BinOp::kLe;
    case Tok::kGe: return BinOp::kGe;
    case Tok::kIn: return BinOp::kIn;
    case Tok::kNotIn: return BinOp::kNotIn;
    default: return BinOp::kAdd;
  }
}

const Expr* StripParens(const Expr* e) {
  while (e->kind == EK::kParen) e = static_cast<const ParenExpr*>(e)->x.get();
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
    c->num_params = fn.num_params;
    c->num_kwonly = fn.num_kwonly;
    c->has_varargs = fn.has_varargs;
    c->has_kwargs = fn.has_kwargs;
    for (int i = 0; i < fn.num_params; ++i) c->param_names.push_back(Intern(fn.locals[static_cast<size_t>(i)]->name));
    c->num_locals = static_cast<int>(fn.locals.size());
    for (size_t i = 0; i < fn.locals.size(); ++i)
      if (fn.locals[i]->scope == Scope::kCell) c->cell_locals.push_back(static_cast<int>(i));
    for (const Binding* b : fn.freevars) c->free_sources.push_back(FreeVarSource{b->scope == Scope::kCell, b->index});
    return c;
  }

  XExprPtr Function(Pos pos, const FunctionInfo& fn, const std::vector<ExprPtr>& params, const StmtList* body,
                    const Expr* lambda_body) {
    std::vector<XExprPtr> defaults;
    for (const auto& p : params) {
      if (p->kind == EK::kIdent) {
        defaults.push_back(nullptr);
      } else if (p->kind == EK::kBinary) {
        defaults.push_back(Expr(static_cast<const BinaryExpr*>(p.get())->y.get()));
      }
    }
    FuncCode* code = NewCode(fn);
    if (body != nullptr) {
      code->body = Block(*body);
    } else {
      code->body.push_back(MakeReturn(lambda_body->pos, Expr(lambda_body)));
    }
    return MakeFunction(pos, code, std::move(defaults));
  }

  // ---- expressions ----

  XExprPtr Use(const Ident* id) {
    const Binding* b = id->binding;
    StrObj* name = Intern(id->name);
    switch (b->scope) {
      case Scope::kLocal: return MakeLocal(id->pos, b->index, name);
      case Scope::kCell: return MakeCellLocal(id->pos, b->index, name);
      case Scope::kFree: return MakeFree(id->pos, b->index, name);
      case Scope::kGlobal: return MakeGlobal(id->pos, b->index, name);
      case Scope::kPredeclared: {
        auto it = predeclared_.find(id->name);
        return MakeConst(id->pos, it == predeclared_.end() ? Value() : it->second);
      }
      case Scope::kUniversal: {
        const Value* v = LookupUniversal(id->name);
        return MakeConst(id->pos, v == nullptr ? Value() : *v);
      }
      case Scope::kUndefined: break;
    }
    return MakeConst(id->pos, Value());
  }

  static Value LiteralValue(const Token& t) {
    switch (t.kind) {
      case Tok::kInt:
        if (!t.big) return Value::Int(t.int_value);
        return MakeBigInt(*BigInt::Parse(t.digits, t.base));
      case Tok::kFloat: return Value::Float(t.float_value);
      default: return NewString(t.str);
    }
  }

  XExprPtr Expr(const starlark::Expr* e) {
    switch (e->kind) {
      case EK::kIdent: return Use(static_cast<const Ident*>(e));
      case EK::kLiteral: return MakeConst(e->pos, LiteralValue(static_cast<const Literal*>(e)->tok));
      case EK::kList: {
        std::vector<XExprPtr> elems;
        for (const auto& x : static_cast<const ListExpr*>(e)->elems) elems.push_back(Expr(x.get()));
        return MakeListLit(e->pos, std::move(elems));
      }
      case EK::kTuple: {
        std::vector<XExprPtr> elems;
        for (const auto& x : static_cast<const TupleExpr*>(e)->elems) elems.push_back(Expr(x.get()));
        return MakeTupleLit(e->pos, std::move(elems));
      }
      case EK::kDict: {
        std::vector<XExprPtr> keys, values;
        for (const auto& x : static_cast<const DictExpr*>(e)->entries) {
          auto* entry = static_cast<const DictEntry*>(x.get());
          keys.push_back(Expr(entry->key.get()));
          values.push_back(Expr(entry->value.get()));
        }
        return MakeDictLit(e->pos, std::move(keys), std::move(values));
      }
      case EK::kParen: return Expr(static_cast<const ParenExpr*>(e)->x.get());
      case EK::kUnary: {
        auto* u = static_cast<const UnaryExpr*>(e);
        if (u->op == Tok::kNot) return MakeNot(e->pos, Expr(u->x.get()));
        const starlark::Expr* x = StripParens(u->x.get());
        if (u->op == Tok::kMinus && x->kind == EK::kLiteral) {
          const Token& t = static_cast<const Literal*>(x)->tok;
          if (t.kind == Tok::kFloat) return MakeConst(e->pos, Value::Float(-t.float_value));
          if (t.kind == Tok::kInt && !t.big) return MakeConst(e->pos, Value::Int(-t.int_value));
        }
        return MakeUnary(e->pos, u->op, Expr(u->x.get()));
      }
      case EK::kBinary: {
        auto* b = static_cast<const BinaryExpr*>(e);
        if (b->op == Tok::kAnd) return MakeAnd(e->pos, Expr(b->x.get()), Expr(b->y.get()));
        if (b->op == Tok::kOr) return MakeOr(e->pos, Expr(b->x.get()), Expr(b->y.get()));
        return MakeBinary(e->pos, BinOpOf(b->op), Expr(b->x.get()), Expr(b->y.get()));
      }
      case EK::kCond: {
        auto* c = static_cast<const CondExpr*>(e);
        return MakeCond(e->pos, Expr(c->cond.get()), Expr(c->t.get()), Expr(c->f.get()));
      }
      case EK::kCall: {
        auto* c = static_cast<const CallExpr*>(e);
        CallArgsX args = Args(c->args);
        if (c->fn->kind == EK::kDot) {
          auto* d = static_cast<const DotExpr*>(c->fn.get());
          return MakeMethodCall(e->pos, Expr(d->x.get()), Intern(d->name), std::move(args));
        }
        return MakeCall(e->pos, Expr(c->fn.get()), std::move(args));
      }
      case EK::kDot: {
        auto* d = static_cast<const DotExpr*>(e);
        return MakeDot(e->pos, Expr(d->x.get()), Intern(d->name));
      }
      case EK::kIndex: {
        auto* ix = static_cast<const IndexExpr*>(e);
        return MakeIndex(e->pos, Expr(ix->x.get()), Expr(ix->y.get()));
      }
      case EK::kSlice: {
        auto* s = static_cast<const SliceExpr*>(e);
        return MakeSlice(e->pos, Expr(s->x.get()), s->lo ? Expr(s->lo.get()) : nullptr,
                         s->hi ? Expr(s->hi.get()) : nullptr, s->step ? Expr(s->step.get()) : nullptr);
      }
      case EK::kLambda: {
        auto* l = static_cast<const LambdaExpr*>(e);
        return Function(e->pos, *l->fn, l->params, nullptr, l->body.get());
      }
      case EK::kComp: {
        auto* c = static_cast<const Comprehension*>(e);
        std::vector<CompClauseX> clauses;
        for (const auto& cl : c->clauses) {
          CompClauseX x;
          x.is_for = cl.is_for;
          x.pos = cl.pos;
          x.x = Expr(cl.x.get());
          if (cl.is_for) x.target = Target(cl.vars.get());
          clauses.push_back(std::move(x));
        }
        if (c->curly) {
          auto* entry = static_cast<const DictEntry*>(c->body.get());
          return MakeComprehension(e->pos, true, std::move(clauses), Expr(entry->key.get()), Expr(entry->value.get()));
        }
        return MakeComprehension(e->pos, false, std::move(clauses), Expr(c->body.get()), nullptr);
      }
      case EK::kDictEntry: break;
    }
    return MakeConst(e->pos, Value());
  }

  CallArgsX Args(const std::vector<ExprPtr>& args) {
    CallArgsX out;
    for (const auto& a : args) {
      if (a->kind == EK::kUnary) {
        auto* u = static_cast<const UnaryExpr*>(a.get());
        if (u->op == Tok::kStar) {
          out.star = Expr(u->x.get());
          continue;
        }
        if (u->op == Tok::kStarStar) {
          out.starstar = Expr(u->x.get());
          continue;
        }
      }
      if (a->kind == EK::kBinary && static_cast<const BinaryExpr*>(a.get())->op == Tok::kEq) {
        auto* b = static_cast<const BinaryExpr*>(a.get());
        out.kw_names.push_back(Intern(static_cast<const Ident*>(b->x.get())->name));
        out.kw_values.push_back(Expr(b->y.get()));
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
      case EK::kIdent: {
        auto* id = static_cast<const Ident*>(e);
        const Binding* b = id->binding;
        switch (b->scope) {
          case Scope::kCell: return MakeCellTarget(e->pos, b->index);
          case Scope::kGlobal: return MakeGlobalTarget(e->pos, b->index);
          default: return MakeLocalTarget(e->pos, b->index);
        }
      }
      case EK::kIndex: {
        auto* ix = static_cast<const IndexExpr*>(e);
        return MakeIndexTarget(e->pos, Expr(ix->x.get()), Expr(ix->y.get()));
      }
      case EK::kDot: {
        auto* d = static_cast<const DotExpr*>(e);
        return MakeDotTarget(e->pos, Expr(d->x.get()), Intern(d->name));
      }
      case EK::kTuple: {
        std::vector<XTargetPtr> elems;
        for (const auto& x : static_cast<const TupleExpr*>(e)->elems) elems.push_back(Target(x.get()));
        return MakeUnpackTarget(e->pos, std::move(elems));
      }
      case EK::kList: {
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
      case SK::kExpr: return MakeExprStmt(s->pos, Expr(static_cast<const ExprStmt*>(s)->x.get()));
      case SK::kAssign: {
        auto* a = static_cast<const AssignStmt*>(s);
        if (a->op == Tok::kEq) return MakeAssign(s->pos, Target(a->lhs.get()), Expr(a->rhs.get()));
        BinOp op = BinOpOf(a->op);
        const starlark::Expr* lhs = StripParens(a->lhs.get());
        switch (lhs->kind) {
          case EK::kIndex: {
            auto* ix = static_cast<const IndexExpr*>(lhs);
            return MakeAugIndex(s->pos, op, Expr(ix->x.get()), Expr(ix->y.get()), Expr(a->rhs.get()));
          }
          case EK::kDot: {
            auto* d = static_cast<const DotExpr*>(lhs);
            return MakeAugDot(s->pos, op, Expr(d->x.get()), Intern(d->name), Expr(a->rhs.get()));
          }
          default: return MakeAugVar(s->pos, op, Expr(lhs), Target(lhs), Expr(a->rhs.get()));
        }
      }
      case SK::kDef: {
        auto* d = static_cast<const DefStmt*>(s);
        return MakeAssign(s->pos, Target(d->name.get()), Function(s->pos, *d->fn, d->params, &d->body, nullptr));
      }
      case SK::kFor: {
        auto* f = static_cast<const ForStmt*>(s);
        return MakeFor(s->pos, Target(f->vars.get()), Expr(f->x.get()), Block(f->body));
      }
      case SK::kIf: {
        auto* is = static_cast<const IfStmt*>(s);
        std::vector<IfBranchX> branches;
        for (const auto& b : is->branches) branches.push_back(IfBranchX{Expr(b.cond.get()), Block(b.body)});
        return MakeIf(s->pos, std::move(branches), Block(is->else_body));
      }
      case SK::kReturn: {
        auto* r = static_cast<const ReturnStmt*>(s);
        return MakeReturn(s->pos, r->result ? Expr(r->result.get()) : nullptr);
      }
      case SK::kBranch: {
        auto* b = static_cast<const BranchStmt*>(s);
        if (b->tok == Tok::kBreak) return MakeBreak(s->pos);
        if (b->tok == Tok::kContinue) return MakeContinue(s->pos);
        return MakePass(s->pos);
      }
      case SK::kLoad: {
        auto* l = static_cast<const LoadStmt*>(s);
        std::vector<std::string> names;
        std::vector<XTargetPtr> targets;
        for (size_t i = 0; i < l->from.size(); ++i) {
          names.push_back(l->from[i]->name);
          targets.push_back(Target(l->to[i].get()));
        }
        return MakeLoad(s->pos, l->module, std::move(names), std::move(targets));
      }
      case SK::kWhile: break;  // rejected by the resolver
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
  for (const Binding* g : file.globals) prog->global_names.push_back(g->name);
  Compiler c(prog.get(), predeclared);
  c.CompileFile(file);
  return prog;
}

}  // namespace starlark
