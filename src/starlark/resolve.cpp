#include "starlark/resolve.h"

#include "starlark/ops.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace starlark {

const char* ScopeName(Scope s) {
  switch (s) {
    case Scope::kUndefined: return "undefined";
    case Scope::kLocal: return "local";
    case Scope::kCell: return "cell";
    case Scope::kFree: return "free";
    case Scope::kGlobal: return "global";
    case Scope::kPredeclared: return "predeclared";
    case Scope::kUniversal: return "universal";
  }
  return "?";
}

namespace {

struct Block;

struct Use {
  Ident* id;
  Block* env;
};

// A lexical block: the file, a function, or a comprehension.
struct Block {
  Block* parent = nullptr;
  FunctionInfo* function = nullptr;  // function and file blocks
  bool comp = false;
  std::unordered_map<std::string, Binding*> bindings;
  std::vector<Block*> children;
  std::vector<Use> uses;  // on function and file blocks: uses within, pending
};

class Resolver {
 public:
  Resolver(File* file, const ResolveOptions& opts) : file_(file), opts_(opts) {}

  std::vector<ResolveError> Run() {
    file_->toplevel = std::make_unique<FunctionInfo>();
    file_->toplevel->name = "<toplevel>";
    file_block_ = NewBlock(nullptr);
    file_block_->function = file_->toplevel.get();
    env_ = file_block_;
    Stmts(file_->stmts);
    ResolveLocalUses(file_block_);
    ResolveNonLocalUses(file_block_);
    std::stable_sort(errors_.begin(), errors_.end(), [](const ResolveError& a, const ResolveError& b) {
      return a.pos.line != b.pos.line ? a.pos.line < b.pos.line : a.pos.col < b.pos.col;
    });
    return std::move(errors_);
  }

 private:
  void Errorf(Pos p, std::string msg) { errors_.push_back(ResolveError{p, std::move(msg)}); }

  Block* NewBlock(Block* parent) {
    blocks_.emplace_back();
    Block* b = &blocks_.back();
    b->parent = parent;
    if (parent != nullptr) parent->children.push_back(b);
    return b;
  }

  Binding* NewBinding(Scope s, int index, Pos first, const std::string& name) {
    file_->bindings.push_back(Binding{s, index, first, name});
    return &file_->bindings.back();
  }

  Block* Container() {
    Block* b = env_;
    while (b->comp) b = b->parent;
    return b;
  }
  bool AtTopLevel() { return Container() == file_block_; }

  std::string PosText(Pos p) { return fmt::format("{}:{}:{}", file_->name, p.line, p.col); }

  // ---- binding ----

  // Binds id: a global at top level, a local elsewhere. Returns whether a
  // binding already existed.
  bool Bind(Ident* id) {
    if (env_ == file_block_) {
      Binding* b = nullptr;
      auto fit = file_block_->bindings.find(id->name);
      if (fit != file_block_->bindings.end()) {
        b = fit->second;
      } else {
        auto git = globals_.find(id->name);
        if (git != globals_.end()) b = git->second;
      }
      bool existed = b != nullptr;
      if (!existed) {
        b = NewBinding(Scope::kGlobal, static_cast<int>(file_->globals.size()), id->pos, id->name);
        globals_[id->name] = b;
        file_->globals.push_back(b);
      } else {
        Errorf(id->pos, fmt::format("cannot reassign {} {} declared at {}", ScopeName(b->scope), id->name, PosText(b->first)));
      }
      id->binding = b;
      return existed;
    }
    return BindLocal(id);
  }

  bool BindLocal(Ident* id) {
    auto it = env_->bindings.find(id->name);
    bool existed = it != env_->bindings.end();
    if (!existed) {
      FunctionInfo* fn = Container()->function;
      Binding* b = NewBinding(Scope::kLocal, static_cast<int>(fn->locals.size()), id->pos, id->name);
      env_->bindings[id->name] = b;
      fn->locals.push_back(b);
    }
    UseIdent(id);
    return existed;
  }

  void UseIdent(Ident* id) { Container()->uses.push_back(Use{id, env_}); }

  // ---- resolution of uses ----

  static Binding* LookupLocal(const Use& use) {
    for (Block* env = use.env; env != nullptr; env = env->parent) {
      auto it = env->bindings.find(use.id->name);
      if (it != env->bindings.end()) return it->second;
      if (env->function != nullptr) break;
    }
    return nullptr;
  }

  void ResolveLocalUses(Block* b) {
    std::vector<Use> unresolved;
    for (const Use& use : b->uses) {
      Binding* bind = LookupLocal(use);
      if (bind != nullptr && (bind->scope == Scope::kLocal || bind->scope == Scope::kCell)) {
        use.id->binding = bind;
      } else {
        unresolved.push_back(use);
      }
    }
    b->uses = std::move(unresolved);
  }

  void ResolveNonLocalUses(Block* b) {
    for (Block* child : b->children) ResolveNonLocalUses(child);
    for (const Use& use : b->uses) use.id->binding = LookupLexical(use, use.env);
  }

  Binding* LookupLexical(const Use& use, Block* env) {
    if (env == file_block_) return UseToplevel(use);
    auto it = env->bindings.find(use.id->name);
    if (it != env->bindings.end()) return it->second;
    Binding* bind = LookupLexical(use, env->parent);
    if (env->function != nullptr &&
        (bind->scope == Scope::kLocal || bind->scope == Scope::kFree || bind->scope == Scope::kCell)) {
      // A variable of an enclosing function: capture it through a cell.
      if (bind->scope == Scope::kLocal) bind->scope = Scope::kCell;
      int index = static_cast<int>(env->function->freevars.size());
      env->function->freevars.push_back(bind);
      bind = NewBinding(Scope::kFree, index, bind->first, bind->name);
    }
    env->bindings[use.id->name] = bind;
    return bind;
  }

  Binding* UseToplevel(const Use& use) {
    Ident* id = use.id;
    Binding* bind = nullptr;
    if (auto it = file_block_->bindings.find(id->name); it != file_block_->bindings.end()) {
      bind = it->second;
    } else if (auto git = globals_.find(id->name); git != globals_.end()) {
      bind = git->second;
    } else if (auto pit = predeclared_.find(id->name); pit != predeclared_.end()) {
      bind = pit->second;
    } else if (opts_.is_predeclared && opts_.is_predeclared(id->name)) {
      bind = NewBinding(Scope::kPredeclared, 0, Pos{}, id->name);
      predeclared_[id->name] = bind;
    } else if (opts_.is_universal && opts_.is_universal(id->name)) {
      bind = NewBinding(Scope::kUniversal, 0, Pos{}, id->name);
      predeclared_[id->name] = bind;
    } else {
      bind = NewBinding(Scope::kUndefined, 0, Pos{}, id->name);
      std::string hint = SpellCheck(use);
      Errorf(id->pos, "undefined: " + id->name + (hint.empty() ? "" : " (did you mean " + hint + "?)"));
    }
    id->binding = bind;
    return bind;
  }

  std::string SpellCheck(const Use& use) {
    std::vector<std::string> names;
    for (Block* b = use.env; b != nullptr; b = b->parent)
      for (const auto& kv : b->bindings) names.push_back(kv.first);
    for (Binding* g : file_->globals) names.push_back(g->name);
    std::sort(names.begin(), names.end());
    return NearestName(use.id->name, names);
  }

  // ---- statements ----

  void Stmts(const StmtList& stmts) {
    for (const auto& s : stmts) Stmt(s.get());
  }

  void Stmt(starlark::Stmt* s) {
    switch (s->kind) {
      case SK::kExpr: Expr(static_cast<ExprStmt*>(s)->x.get()); break;
      case SK::kBranch: {
        auto* b = static_cast<BranchStmt*>(s);
        if (loops_ == 0 && (b->tok == Tok::kBreak || b->tok == Tok::kContinue))
          Errorf(b->pos, std::string(TokName(b->tok)) + " not in a loop");
        break;
      }
      case SK::kIf: {
        auto* is = static_cast<IfStmt*>(s);
        if (AtTopLevel()) Errorf(is->pos, "if statement not within a function");
        ++ifstmts_;
        for (auto& br : is->branches) {
          Expr(br.cond.get());
          Stmts(br.body);
        }
        Stmts(is->else_body);
        --ifstmts_;
        break;
      }
      case SK::kAssign: {
        auto* a = static_cast<AssignStmt*>(s);
        Expr(a->rhs.get());
        Assign(a->lhs.get(), a->op != Tok::kEq);
        break;
      }
      case SK::kDef: {
        auto* d = static_cast<DefStmt*>(s);
        Bind(d->name.get());
        d->fn = std::make_unique<FunctionInfo>();
        d->fn->name = d->name->name;
        d->fn->pos = d->pos;
        Function(d->fn.get(), &d->params, &d->body, nullptr);
        break;
      }
      case SK::kFor: {
        auto* f = static_cast<ForStmt*>(s);
        if (AtTopLevel()) Errorf(f->pos, "for loop not within a function");
        Expr(f->x.get());
        Assign(f->vars.get(), false);
        ++loops_;
        Stmts(f->body);
        --loops_;
        break;
      }
      case SK::kWhile: {
        auto* w = static_cast<WhileStmt*>(s);
        Errorf(w->pos, "this Starlark dialect does not support while loops");
        if (AtTopLevel()) Errorf(w->pos, "while loop not within a function");
        Expr(w->cond.get());
        ++loops_;
        Stmts(w->body);
        --loops_;
        break;
      }
      case SK::kReturn: {
        auto* r = static_cast<ReturnStmt*>(s);
        if (AtTopLevel()) Errorf(r->pos, "return statement not within a function");
        if (r->result) Expr(r->result.get());
        break;
      }
      case SK::kLoad: {
        auto* l = static_cast<LoadStmt*>(s);
        if (!opts_.allow_load) {
          Errorf(l->pos, "load statements are not available in this dialect");
          break;
        }
        if (!AtTopLevel()) {
          Errorf(l->pos, "load statement within a function");
        } else if (loops_ > 0) {
          Errorf(l->pos, "load statement within a loop");
        } else if (ifstmts_ > 0) {
          Errorf(l->pos, "load statement within a conditional");
        }
        for (size_t i = 0; i < l->from.size(); ++i) {
          const Ident* from = l->from[i].get();
          if (from->name.empty()) {
            Errorf(from->pos, "load: empty identifier");
            continue;
          }
          if (from->name[0] == '_') Errorf(from->pos, "load: names with leading underscores are not exported: " + from->name);
          Ident* to = l->to[i].get();
          if (BindLocal(to)) Errorf(to->pos, "cannot reassign top-level " + to->name);
        }
        break;
      }
    }
  }

  void Assign(starlark::Expr* lhs, bool augmented) {
    switch (lhs->kind) {
      case EK::kIdent: Bind(static_cast<Ident*>(lhs)); break;
      case EK::kIndex: {
        auto* ix = static_cast<IndexExpr*>(lhs);
        Expr(ix->x.get());
        Expr(ix->y.get());
        break;
      }
      case EK::kDot: Expr(static_cast<DotExpr*>(lhs)->x.get()); break;
      case EK::kTuple:
        if (augmented) Errorf(Start(lhs), "can't use tuple expression in augmented assignment");
        for (auto& e : static_cast<TupleExpr*>(lhs)->elems) Assign(e.get(), augmented);
        break;
      case EK::kList:
        if (augmented) Errorf(Start(lhs), "can't use list expression in augmented assignment");
        for (auto& e : static_cast<ListExpr*>(lhs)->elems) Assign(e.get(), augmented);
        break;
      case EK::kParen: Assign(static_cast<ParenExpr*>(lhs)->x.get(), augmented); break;
      default: Errorf(Start(lhs), std::string("can't assign to ") + ExprKindName(lhs)); break;
    }
  }

  static const char* ExprKindName(const starlark::Expr* e) {
    switch (e->kind) {
      case EK::kIdent: return "ident";
      case EK::kLiteral: return "literal";
      case EK::kList: return "listexpr";
      case EK::kDict: return "dictexpr";
      case EK::kDictEntry: return "dictentry";
      case EK::kTuple: return "tupleexpr";
      case EK::kParen: return "parenexpr";
      case EK::kUnary: return "unaryexpr";
      case EK::kBinary: return "binaryexpr";
      case EK::kCond: return "condexpr";
      case EK::kCall: return "callexpr";
      case EK::kDot: return "dotexpr";
      case EK::kIndex: return "indexexpr";
      case EK::kSlice: return "sliceexpr";
      case EK::kLambda: return "lambdaexpr";
      case EK::kComp: return "comprehension";
    }
    return "expression";
  }

  // ---- expressions ----

  void Expr(starlark::Expr* e) {
    switch (e->kind) {
      case EK::kIdent: UseIdent(static_cast<Ident*>(e)); break;
      case EK::kLiteral: break;
      case EK::kList:
        for (auto& x : static_cast<ListExpr*>(e)->elems) Expr(x.get());
        break;
      case EK::kDict:
        for (auto& x : static_cast<DictExpr*>(e)->entries) Expr(x.get());
        break;
      case EK::kDictEntry: {
        auto* d = static_cast<DictEntry*>(e);
        Expr(d->key.get());
        Expr(d->value.get());
        break;
      }
      case EK::kTuple:
        for (auto& x : static_cast<TupleExpr*>(e)->elems) Expr(x.get());
        break;
      case EK::kParen: Expr(static_cast<ParenExpr*>(e)->x.get()); break;
      case EK::kUnary: {
        auto* u = static_cast<UnaryExpr*>(e);
        if (u->x) Expr(u->x.get());
        break;
      }
      case EK::kBinary: {
        auto* b = static_cast<BinaryExpr*>(e);
        Expr(b->x.get());
        Expr(b->y.get());
        break;
      }
      case EK::kCond: {
        auto* c = static_cast<CondExpr*>(e);
        Expr(c->cond.get());
        Expr(c->t.get());
        Expr(c->f.get());
        break;
      }
      case EK::kDot: Expr(static_cast<DotExpr*>(e)->x.get()); break;
      case EK::kIndex: {
        auto* ix = static_cast<IndexExpr*>(e);
        Expr(ix->x.get());
        Expr(ix->y.get());
        break;
      }
      case EK::kSlice: {
        auto* sl = static_cast<SliceExpr*>(e);
        Expr(sl->x.get());
        if (sl->lo) Expr(sl->lo.get());
        if (sl->hi) Expr(sl->hi.get());
        if (sl->step) Expr(sl->step.get());
        break;
      }
      case EK::kCall: Call(static_cast<CallExpr*>(e)); break;
      case EK::kLambda: {
        auto* l = static_cast<LambdaExpr*>(e);
        l->fn = std::make_unique<FunctionInfo>();
        l->fn->name = "lambda";
        l->fn->pos = l->pos;
        Function(l->fn.get(), &l->params, nullptr, l->body.get());
        break;
      }
      case EK::kComp: {
        auto* c = static_cast<Comprehension*>(e);
        Expr(c->clauses[0].x.get());
        Block* b = NewBlock(env_);
        b->comp = true;
        env_ = b;
        Assign(c->clauses[0].vars.get(), false);
        for (size_t i = 1; i < c->clauses.size(); ++i) {
          Clause& cl = c->clauses[i];
          if (cl.is_for) {
            Assign(cl.vars.get(), false);
            Expr(cl.x.get());
          } else {
            Expr(cl.x.get());
          }
        }
        Expr(c->body.get());
        env_ = b->parent;
        break;
      }
    }
  }

  void Call(CallExpr* c) {
    Expr(c->fn.get());
    bool seen_varargs = false, seen_kwargs = false;
    std::vector<std::string> seen_names;
    for (auto& arg : c->args) {
      Pos pos = Start(arg.get());
      if (arg->kind == EK::kUnary && static_cast<UnaryExpr*>(arg.get())->op == Tok::kStarStar) {
        if (seen_kwargs) Errorf(pos, "multiple **kwargs not allowed");
        seen_kwargs = true;
        Expr(arg.get());
      } else if (arg->kind == EK::kUnary && static_cast<UnaryExpr*>(arg.get())->op == Tok::kStar) {
        if (seen_kwargs) {
          Errorf(pos, "*args may not follow **kwargs");
        } else if (seen_varargs) {
          Errorf(pos, "multiple *args not allowed");
        }
        seen_varargs = true;
        Expr(arg.get());
      } else if (arg->kind == EK::kBinary && static_cast<BinaryExpr*>(arg.get())->op == Tok::kEq) {
        auto* b = static_cast<BinaryExpr*>(arg.get());
        if (seen_kwargs) {
          Errorf(pos, "keyword argument may not follow **kwargs");
        } else if (seen_varargs) {
          Errorf(pos, "keyword argument may not follow *args");
        }
        auto* name = static_cast<Ident*>(b->x.get());
        if (std::find(seen_names.begin(), seen_names.end(), name->name) != seen_names.end()) {
          Errorf(name->pos, "keyword argument \"" + name->name + "\" is repeated");
        } else {
          seen_names.push_back(name->name);
        }
        Expr(b->y.get());
      } else {
        if (seen_varargs) {
          Errorf(pos, "positional argument may not follow *args");
        } else if (seen_kwargs) {
          Errorf(pos, "positional argument may not follow **kwargs");
        } else if (!seen_names.empty()) {
          Errorf(pos, "positional argument may not follow named");
        }
        Expr(arg.get());
      }
    }
  }

  void Function(FunctionInfo* fn, const std::vector<ExprPtr>* params, const StmtList* body, starlark::Expr* lambda_body) {
    fn->params = params;
    // Defaults are evaluated in the enclosing block.
    for (const auto& p : *params) {
      if (p->kind == EK::kBinary) Expr(static_cast<BinaryExpr*>(p.get())->y.get());
    }
    Block* b = NewBlock(env_);
    b->function = fn;
    Block* saved_env = env_;
    int saved_loops = loops_, saved_ifs = ifstmts_;
    env_ = b;
    loops_ = 0;
    ifstmts_ = 0;

    bool seen_optional = false;
    UnaryExpr* star = nullptr;
    Ident* star_star = nullptr;
    int num_kwonly = 0, num_params = 0;
    for (const auto& p : *params) {
      switch (p->kind) {
        case EK::kIdent: {
          auto* id = static_cast<Ident*>(p.get());
          if (star_star != nullptr) {
            Errorf(id->pos, "required parameter may not follow **" + star_star->name);
          } else if (star != nullptr) {
            ++num_kwonly;
          } else if (seen_optional) {
            Errorf(id->pos, "required parameter may not follow optional");
          }
          if (BindLocal(id)) Errorf(id->pos, "duplicate parameter: " + id->name);
          ++num_params;
          break;
        }
        case EK::kBinary: {
          auto* bin = static_cast<BinaryExpr*>(p.get());
          if (star_star != nullptr) {
            Errorf(bin->pos, "optional parameter may not follow **" + star_star->name);
          } else if (star != nullptr) {
            ++num_kwonly;
          }
          auto* id = static_cast<Ident*>(bin->x.get());
          if (BindLocal(id)) Errorf(bin->pos, "duplicate parameter: " + id->name);
          seen_optional = true;
          ++num_params;
          break;
        }
        case EK::kUnary: {
          auto* u = static_cast<UnaryExpr*>(p.get());
          if (u->op == Tok::kStar) {
            if (star_star != nullptr) {
              Errorf(u->pos, "* parameter may not follow **" + star_star->name);
            } else if (star != nullptr) {
              Errorf(u->pos, "multiple * parameters not allowed");
            } else {
              star = u;
            }
          } else {
            if (star_star != nullptr) Errorf(u->pos, "multiple ** parameters not allowed");
            star_star = static_cast<Ident*>(u->x.get());
          }
          break;
        }
        default: break;
      }
    }
    if (star != nullptr) {
      if (star->x) {
        auto* id = static_cast<Ident*>(star->x.get());
        if (BindLocal(id)) Errorf(id->pos, "duplicate parameter: " + id->name);
        fn->has_varargs = true;
      } else if (num_kwonly == 0) {
        Errorf(star->pos, "bare * must be followed by keyword-only parameters");
      }
    }
    if (star_star != nullptr) {
      if (BindLocal(star_star)) Errorf(star_star->pos, "duplicate parameter: " + star_star->name);
      fn->has_kwargs = true;
    }
    fn->num_kwonly = num_kwonly;
    fn->num_params = num_params;

    if (body != nullptr) {
      Stmts(*body);
    } else {
      Expr(lambda_body);
    }
    ResolveLocalUses(b);
    env_ = saved_env;
    loops_ = saved_loops;
    ifstmts_ = saved_ifs;
  }

  File* file_;
  const ResolveOptions& opts_;
  std::deque<Block> blocks_;
  Block* file_block_ = nullptr;
  Block* env_ = nullptr;
  std::unordered_map<std::string, Binding*> globals_;
  std::unordered_map<std::string, Binding*> predeclared_;
  int loops_ = 0;
  int ifstmts_ = 0;
  std::vector<ResolveError> errors_;
};

}  // namespace

std::vector<ResolveError> Resolve(File* file, const ResolveOptions& opts) {
  Resolver r(file, opts);
  return r.Run();
}

}  // namespace starlark
