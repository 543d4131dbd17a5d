/*
 * Walks the syntax tree once, creating a Binding where a name is first bound and queuing uses on
 * the enclosing function or file block, because a name may be bound further down. When a function
 * ends, the uses that its own blocks can answer are settled. The rest wait until the whole file
 * has been walked, and are then looked up through the enclosing functions, the file and the host's
 * names. That second pass also turns captured locals into cells and adds free variables. Results
 * are left in the identifiers, the FunctionInfo objects and the File, while errors are collected
 * without stopping the walk.
 */
#include "starlark/resolve.h"

#include "starlark/ops.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace starlark {

// The words appear in user-visible errors such as "cannot reassign global x declared at ...".
const char* ScopeName(Scope s) {
  switch (s) {
    case Scope::Undefined: return "undefined";
    case Scope::Local: return "local";
    case Scope::Cell: return "cell";
    case Scope::Free: return "free";
    case Scope::Global: return "global";
    case Scope::Predeclared: return "predeclared";
    case Scope::Universal: return "universal";
  }
  return "?";
}

namespace {

struct Block;

struct Use {
  Ident* id;
  // The block in which the identifier stands. Lookup has to start here, although the use is queued
  // on the enclosing function or file block.
  Block* env;
};

// A lexical block: the file, a function, or a comprehension.
struct Block {
  // Null for the file block, which ends every outward walk.
  Block* parent = nullptr;
  // Null for a comprehension, which shares the slots of the function around it.
  FunctionInfo* function = nullptr;  // function and file blocks
  bool comp = false;
  // Names bound here, and later also the outcomes that LookupLexical caches.
  std::unordered_map<std::string, Binding*> bindings;
  std::vector<Block*> children;
  std::vector<Use> uses;  // on function and file blocks: uses within, pending
};

// Good for a single Run, which fills the File and moves the errors out.
class Resolver {
 public:
  Resolver(File* file, const ResolveOptions& opts) : file_(file), opts_(opts) {}

  std::vector<ResolveError> Run() {
    file_->toplevel = std::make_unique<FunctionInfo>();
    file_->toplevel->name = "<toplevel>";
    fileBlock_ = NewBlock(nullptr);
    fileBlock_->function = file_->toplevel.get();
    env_ = fileBlock_;
    Stmts(file_->stmts);
    // At file level this settles comprehension variables and loaded names. Globals are kept in
    // globals_ and are found by the next step.
    ResolveLocalUses(fileBlock_);
    // Has to wait for the whole walk, so that a function can use a global defined below it.
    ResolveNonLocalUses(fileBlock_);
    std::stable_sort(errors_.begin(), errors_.end(), [](const ResolveError& a, const ResolveError& b) {
      return a.pos.line != b.pos.line ? a.pos.line < b.pos.line : a.pos.col < b.pos.col;
    });
    return std::move(errors_);
  }

 private:
  void Errorf(Pos p, std::string msg) { errors_.push_back(ResolveError{p, std::move(msg)}); }

  Block* NewBlock(Block* parent) {
    // A deque leaves existing elements in place when it grows at the end, so the Block pointers
    // held by parents, children and uses stay valid.
    blocks_.emplace_back();
    Block* b = &blocks_.back();
    b->parent = parent;
    if (parent != nullptr) parent->children.push_back(b);
    return b;
  }

  Binding* NewBinding(Scope s, int index, Pos first, const std::string& name) {
    // Identifiers, blocks and slot lists keep the returned pointer, so adding a binding must not
    // move earlier ones.
    file_->bindings.push_back(Binding{s, index, first, name});
    return &file_->bindings.back();
  }

  // The block that owns slots and queued uses: the nearest one that is not a comprehension.
  Block* Container() {
    Block* b = env_;
    while (b->comp) b = b->parent;
    return b;
  }
  // An if or for body opens no block, so statements nested in one at file level still count as top
  // level.
  bool AtTopLevel() { return Container() == fileBlock_; }

  std::string PosText(Pos p) { return fmt::format("{}:{}:{}", file_->name, p.line, p.col); }

  // ---- binding ----

  // Binds id: a global at top level, a local elsewhere. Returns whether a
  // binding already existed.
  bool Bind(Ident* id) {
    // Within a top-level comprehension env_ is the comprehension's block, so its variables become
    // local slots of the toplevel function, not globals.
    if (env_ == fileBlock_) {
      Binding* b = nullptr;
      // Loaded names are in the file block and assigned ones in globals_. Both are searched, since
      // either makes the name taken.
      auto fit = fileBlock_->bindings.find(id->name);
      if (fit != fileBlock_->bindings.end()) {
        b = fit->second;
      } else {
        auto git = globals_.find(id->name);
        if (git != globals_.end()) b = git->second;
      }
      bool existed = b != nullptr;
      if (!existed) {
        // The slot is the list size before the push, so the first global gets 0.
        b = NewBinding(Scope::Global, static_cast<int>(file_->globals.size()), id->pos, id->name);
        globals_[id->name] = b;
        file_->globals.push_back(b);
      } else {
        // After x = 1, a top-level x += 1 ends here too. The identifier still gets the earlier
        // binding, so it is not left unresolved.
        Errorf(id->pos, fmt::format("cannot reassign {} {} declared at {}", ScopeName(b->scope), id->name, PosText(b->first)));
      }
      id->binding = b;
      return existed;
    }
    return BindLocal(id);
  }

  // Binds in the current block but takes the slot from the enclosing function. Slots are not
  // reused: in a function with parameter a and two comprehensions over x, a gets 0, the first x 1
  // and the second x 2. Parameters and loads treat an existing binding as an error; plain
  // assignment in a function does not.
  bool BindLocal(Ident* id) {
    auto it = env_->bindings.find(id->name);
    bool existed = it != env_->bindings.end();
    if (!existed) {
      FunctionInfo* fn = Container()->function;
      Binding* b = NewBinding(Scope::Local, static_cast<int>(fn->locals.size()), id->pos, id->name);
      env_->bindings[id->name] = b;
      fn->locals.push_back(b);
    }
    // The binding occurrence is queued like a use, and ResolveLocalUses fills in its binding.
    UseIdent(id);
    return existed;
  }

  void UseIdent(Ident* id) { Container()->uses.push_back(Use{id, env_}); }

  // ---- resolution of uses ----

  static Binding* LookupLocal(const Use& use) {
    // Goes from the innermost block outwards and stops after the function's own block, so a
    // comprehension variable hides a local of the same name.
    for (Block* env = use.env; env != nullptr; env = env->parent) {
      auto it = env->bindings.find(use.id->name);
      if (it != env->bindings.end()) return it->second;
      if (env->function != nullptr) break;
    }
    return nullptr;
  }

  // Called once all statements of b have been walked. In a function that prints x and then sets x
  // = 1, both are therefore the same local. What stays in b->uses is left to ResolveNonLocalUses.
  void ResolveLocalUses(Block* b) {
    std::vector<Use> unresolved;
    for (const Use& use : b->uses) {
      Binding* bind = LookupLocal(use);
      if (bind != nullptr && (bind->scope == Scope::Local || bind->scope == Scope::Cell)) {
        use.id->binding = bind;
      } else {
        unresolved.push_back(use);
      }
    }
    b->uses = std::move(unresolved);
  }

  void ResolveNonLocalUses(Block* b) {
    // Comprehension blocks queue no uses of their own, but they are visited because a lambda
    // inside one is their child.
    for (Block* child : b->children) ResolveNonLocalUses(child);
    for (const Use& use : b->uses) use.id->binding = LookupLexical(use, use.env);
  }

  // Searches outwards, then adds a free variable to each function it passes on the way back. If f
  // binds a, and h inside g inside f uses it, f's binding becomes a Cell, g gets a Free that
  // refers to it, and h gets a Free that refers to g's.
  Binding* LookupLexical(const Use& use, Block* env) {
    if (env == fileBlock_) return UseToplevel(use);
    auto it = env->bindings.find(use.id->name);
    // Also finds outcomes cached by earlier lookups, so a second use of a captured name adds no
    // second free variable.
    if (it != env->bindings.end()) return it->second;
    Binding* bind = LookupLexical(use, env->parent);
    if (env->function != nullptr &&
        (bind->scope == Scope::Local || bind->scope == Scope::Free || bind->scope == Scope::Cell)) {
      // A variable of an enclosing function: capture it through a cell.
      if (bind->scope == Scope::Local) bind->scope = Scope::Cell;
      // The scope was changed to Cell in the shared Binding, so identifiers already resolved to it
      // see the change. freevars stores the outer binding, while the new Free one is this
      // function's own view, with its position in that list as index.
      int index = static_cast<int>(env->function->freevars.size());
      env->function->freevars.push_back(bind);
      bind = NewBinding(Scope::Free, index, bind->first, bind->name);
    }
    // Cached for globals and undefined names as well, so a name missing from a function is
    // reported once there, however often it is used.
    env->bindings[use.id->name] = bind;
    return bind;
  }

  Binding* UseToplevel(const Use& use) {
    Ident* id = use.id;
    Binding* bind = nullptr;
    // Loaded names are local slots of the toplevel, so a function that uses one captures it like
    // any other outer variable. Names of the file come before those of the host, which lets a
    // global hide a built-in.
    if (auto it = fileBlock_->bindings.find(id->name); it != fileBlock_->bindings.end()) {
      bind = it->second;
    } else if (auto git = globals_.find(id->name); git != globals_.end()) {
      bind = git->second;
    } else if (auto pit = predeclared_.find(id->name); pit != predeclared_.end()) {
      bind = pit->second;
    } else if (opts_.isPredeclared && opts_.isPredeclared(id->name)) {
      // The host is asked once per name; later lookups find the binding in predeclared_. The
      // position is empty because no source line declares it.
      bind = NewBinding(Scope::Predeclared, 0, Pos{}, id->name);
      predeclared_[id->name] = bind;
    } else if (opts_.isUniversal && opts_.isUniversal(id->name)) {
      bind = NewBinding(Scope::Universal, 0, Pos{}, id->name);
      predeclared_[id->name] = bind;
    } else {
      // A real binding with scope Undefined is returned, so callers can read its scope without a
      // null test.
      bind = NewBinding(Scope::Undefined, 0, Pos{}, id->name);
      std::string hint = SpellCheck(use);
      Errorf(id->pos, "undefined: " + id->name + (hint.empty() ? "" : " (did you mean " + hint + "?)"));
    }
    id->binding = bind;
    return bind;
  }

  // Candidates come from the blocks around the use and the globals. The host's names cannot be
  // listed, as its two functions just answer yes or no for a given name.
  std::string SpellCheck(const Use& use) {
    std::vector<std::string> names;
    for (Block* b = use.env; b != nullptr; b = b->parent)
      for (const auto& kv : b->bindings) names.push_back(kv.first);
    for (Binding* g : file_->globals) names.push_back(g->name);
    // Hash map order is unspecified; sorting gives NearestName the same input each time.
    std::sort(names.begin(), names.end());
    return NearestName(use.id->name, names);
  }

  // ---- statements ----

  void Stmts(const StmtList& stmts) {
    for (const auto& s : stmts) Stmt(s.get());
  }

  void Stmt(starlark::Stmt* s) {
    switch (s->kind) {
      case SK::Expr: Expr(static_cast<ExprStmt*>(s)->x.get()); break;
      case SK::Branch: {
        auto* b = static_cast<BranchStmt*>(s);
        // Function resets loops_, so a break in a def nested inside a loop is an error.
        if (loops_ == 0 && (b->tok == Tok::Break || b->tok == Tok::Continue))
          Errorf(b->pos, std::string(TokName(b->tok)) + " not in a loop");
        break;
      }
      case SK::If: {
        auto* is = static_cast<IfStmt*>(s);
        if (AtTopLevel()) Errorf(is->pos, "if statement not within a function");
        // Counted for the sake of the load check below.
        ++ifstmts_;
        for (auto& br : is->branches) {
          Expr(br.cond.get());
          Stmts(br.body);
        }
        Stmts(is->elseBody);
        --ifstmts_;
        break;
      }
      case SK::Assign: {
        auto* a = static_cast<AssignStmt*>(s);
        Expr(a->rhs.get());
        // Any operator but = is augmented. The target is bound either way, so x += 1 in a function
        // makes x local there, even if an outer x exists.
        Assign(a->lhs.get(), a->op != Tok::Eq);
        break;
      }
      case SK::Def: {
        auto* d = static_cast<DefStmt*>(s);
        // Bound in the enclosing block, where the body finds it for recursive calls.
        Bind(d->name.get());
        d->fn = std::make_unique<FunctionInfo>();
        d->fn->name = d->name->name;
        d->fn->pos = d->pos;
        Function(d->fn.get(), &d->params, &d->body, nullptr);
        break;
      }
      case SK::For: {
        auto* f = static_cast<ForStmt*>(s);
        if (AtTopLevel()) Errorf(f->pos, "for loop not within a function");
        Expr(f->x.get());
        // Loop variables belong to the enclosing block, so they stay visible after the loop.
        Assign(f->vars.get(), false);
        ++loops_;
        Stmts(f->body);
        --loops_;
        break;
      }
      case SK::While: {
        auto* w = static_cast<WhileStmt*>(s);
        // Reported for every while, but the condition and body are still walked to find further
        // errors.
        Errorf(w->pos, "this Starlark dialect does not support while loops");
        if (AtTopLevel()) Errorf(w->pos, "while loop not within a function");
        Expr(w->cond.get());
        ++loops_;
        Stmts(w->body);
        --loops_;
        break;
      }
      case SK::Return: {
        auto* r = static_cast<ReturnStmt*>(s);
        if (AtTopLevel()) Errorf(r->pos, "return statement not within a function");
        if (r->result) Expr(r->result.get());
        break;
      }
      case SK::Load: {
        auto* l = static_cast<LoadStmt*>(s);
        if (!opts_.allowLoad) {
          Errorf(l->pos, "load statements are not available in this dialect");
          // The names are not bound in this case, so later uses of them are looked up elsewhere.
          break;
        }
        if (!AtTopLevel()) {
          Errorf(l->pos, "load statement within a function");
        } else if (loops_ > 0) {
          Errorf(l->pos, "load statement within a loop");
        } else if (ifstmts_ > 0) {
          Errorf(l->pos, "load statement within a conditional");
        }
        // from and to run in parallel: entry i of from is the exported name, entry i of to the
        // name bound here.
        for (size_t i = 0; i < l->from.size(); ++i) {
          const Ident* from = l->from[i].get();
          if (from->name.empty()) {
            Errorf(from->pos, "load: empty identifier");
            continue;
          }
          if (from->name[0] == '_') Errorf(from->pos, "load: names with leading underscores are not exported: " + from->name);
          Ident* to = l->to[i].get();
          // Loaded names become locals of the toplevel instead of globals.
          if (BindLocal(to)) Errorf(to->pos, "cannot reassign top-level " + to->name);
        }
        break;
      }
    }
  }

  void Assign(starlark::Expr* lhs, bool augmented) {
    // Targets of the forms a[i] and a.b bind nothing; their parts are plain uses.
    switch (lhs->kind) {
      case EK::Ident: Bind(static_cast<Ident*>(lhs)); break;
      case EK::Index: {
        auto* ix = static_cast<IndexExpr*>(lhs);
        Expr(ix->x.get());
        Expr(ix->y.get());
        break;
      }
      case EK::Dot: Expr(static_cast<DotExpr*>(lhs)->x.get()); break;
      case EK::Tuple:
        // The elements are still bound after this error, which avoids follow-up errors about
        // undefined names.
        if (augmented) Errorf(Start(lhs), "can't use tuple expression in augmented assignment");
        for (auto& e : static_cast<TupleExpr*>(lhs)->elems) Assign(e.get(), augmented);
        break;
      case EK::List:
        if (augmented) Errorf(Start(lhs), "can't use list expression in augmented assignment");
        for (auto& e : static_cast<ListExpr*>(lhs)->elems) Assign(e.get(), augmented);
        break;
      case EK::Paren: Assign(static_cast<ParenExpr*>(lhs)->x.get(), augmented); break;
      // The rejected target is not walked. For f() = 1 the message is "can't assign to callexpr".
      default: Errorf(Start(lhs), std::string("can't assign to ") + ExprKindName(lhs)); break;
    }
  }

  static const char* ExprKindName(const starlark::Expr* e) {
    switch (e->kind) {
      case EK::Ident: return "ident";
      case EK::Literal: return "literal";
      case EK::List: return "listexpr";
      case EK::Dict: return "dictexpr";
      case EK::DictEntry: return "dictentry";
      case EK::Tuple: return "tupleexpr";
      case EK::Paren: return "parenexpr";
      case EK::Unary: return "unaryexpr";
      case EK::Binary: return "binaryexpr";
      case EK::Cond: return "condexpr";
      case EK::Call: return "callexpr";
      case EK::Dot: return "dotexpr";
      case EK::Index: return "indexexpr";
      case EK::Slice: return "sliceexpr";
      case EK::Lambda: return "lambdaexpr";
      case EK::Comp: return "comprehension";
    }
    return "expression";
  }

  // ---- expressions ----

  void Expr(starlark::Expr* e) {
    switch (e->kind) {
      case EK::Ident: UseIdent(static_cast<Ident*>(e)); break;
      case EK::Literal: break;
      case EK::List:
        for (auto& x : static_cast<ListExpr*>(e)->elems) Expr(x.get());
        break;
      case EK::Dict:
        for (auto& x : static_cast<DictExpr*>(e)->entries) Expr(x.get());
        break;
      case EK::DictEntry: {
        auto* d = static_cast<DictEntry*>(e);
        Expr(d->key.get());
        Expr(d->value.get());
        break;
      }
      case EK::Tuple:
        for (auto& x : static_cast<TupleExpr*>(e)->elems) Expr(x.get());
        break;
      case EK::Paren: Expr(static_cast<ParenExpr*>(e)->x.get()); break;
      case EK::Unary: {
        auto* u = static_cast<UnaryExpr*>(e);
        // A bare * has no operand.
        if (u->x) Expr(u->x.get());
        break;
      }
      case EK::Binary: {
        auto* b = static_cast<BinaryExpr*>(e);
        Expr(b->x.get());
        Expr(b->y.get());
        break;
      }
      case EK::Cond: {
        auto* c = static_cast<CondExpr*>(e);
        Expr(c->cond.get());
        Expr(c->t.get());
        Expr(c->f.get());
        break;
      }
      case EK::Dot: Expr(static_cast<DotExpr*>(e)->x.get()); break;
      case EK::Index: {
        auto* ix = static_cast<IndexExpr*>(e);
        Expr(ix->x.get());
        Expr(ix->y.get());
        break;
      }
      case EK::Slice: {
        auto* sl = static_cast<SliceExpr*>(e);
        Expr(sl->x.get());
        if (sl->lo) Expr(sl->lo.get());
        if (sl->hi) Expr(sl->hi.get());
        if (sl->step) Expr(sl->step.get());
        break;
      }
      case EK::Call: Call(static_cast<CallExpr*>(e)); break;
      case EK::Lambda: {
        auto* l = static_cast<LambdaExpr*>(e);
        l->fn = std::make_unique<FunctionInfo>();
        l->fn->name = "lambda";
        l->fn->pos = l->pos;
        Function(l->fn.get(), &l->params, nullptr, l->body.get());
        break;
      }
      case EK::Comp: {
        auto* c = static_cast<Comprehension*>(e);
        // The first iterable is resolved before the comprehension's block exists, so in [x for x
        // in x] the last x is the outer one.
        Expr(c->clauses[0].x.get());
        Block* b = NewBlock(env_);
        b->comp = true;
        env_ = b;
        Assign(c->clauses[0].vars.get(), false);
        for (size_t i = 1; i < c->clauses.size(); ++i) {
          Clause& cl = c->clauses[i];
          if (cl.isFor) {
            // Later iterables belong to the comprehension's block and can use earlier variables,
            // as in [y for x in a for y in x].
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

  // Enforces the argument order positional, named, *args, **kwargs. An argument in the wrong place
  // is reported and its value still resolved.
  void Call(CallExpr* c) {
    Expr(c->fn.get());
    bool seenVarargs = false, seenKwargs = false;
    std::vector<std::string> seenNames;
    for (auto& arg : c->args) {
      Pos pos = Start(arg.get());
      if (arg->kind == EK::Unary && static_cast<UnaryExpr*>(arg.get())->op == Tok::StarStar) {
        if (seenKwargs) Errorf(pos, "multiple **kwargs not allowed");
        seenKwargs = true;
        Expr(arg.get());
      } else if (arg->kind == EK::Unary && static_cast<UnaryExpr*>(arg.get())->op == Tok::Star) {
        if (seenKwargs) {
          Errorf(pos, "*args may not follow **kwargs");
        } else if (seenVarargs) {
          Errorf(pos, "multiple *args not allowed");
        }
        seenVarargs = true;
        Expr(arg.get());
      } else if (arg->kind == EK::Binary && static_cast<BinaryExpr*>(arg.get())->op == Tok::Eq) {
        // In name=value the name refers to a parameter of the callee, so just the value is
        // resolved. The cast below relies on the left side being an Ident.
        auto* b = static_cast<BinaryExpr*>(arg.get());
        if (seenKwargs) {
          Errorf(pos, "keyword argument may not follow **kwargs");
        } else if (seenVarargs) {
          Errorf(pos, "keyword argument may not follow *args");
        }
        auto* name = static_cast<Ident*>(b->x.get());
        if (std::find(seenNames.begin(), seenNames.end(), name->name) != seenNames.end()) {
          Errorf(name->pos, "keyword argument \"" + name->name + "\" is repeated");
        } else {
          seenNames.push_back(name->name);
        }
        Expr(b->y.get());
      } else {
        if (seenVarargs) {
          Errorf(pos, "positional argument may not follow *args");
        } else if (seenKwargs) {
          Errorf(pos, "positional argument may not follow **kwargs");
        } else if (!seenNames.empty()) {
          Errorf(pos, "positional argument may not follow named");
        }
        Expr(arg.get());
      }
    }
  }

  // Takes either a body or a lambdaBody; the other is null. The parameters are bound before the
  // body is walked, which gives them the first slots.
  void Function(FunctionInfo* fn, const std::vector<ExprPtr>* params, const StmtList* body, starlark::Expr* lambdaBody) {
    fn->params = params;
    // Defaults are evaluated in the enclosing block.
    for (const auto& p : *params) {
      // In def f(x=x) the right-hand x is therefore the outer variable, not the parameter.
      if (p->kind == EK::Binary) Expr(static_cast<BinaryExpr*>(p.get())->y.get());
    }
    Block* b = NewBlock(env_);
    b->function = fn;
    Block* savedEnv = env_;
    int savedLoops = loops_, savedIfs = ifstmts_;
    env_ = b;
    // Loops and conditionals around a def do not extend into its body; the saved counts come back
    // at the end.
    loops_ = 0;
    ifstmts_ = 0;

    bool seenOptional = false;
    UnaryExpr* star = nullptr;
    Ident* starStar = nullptr;
    int numKwonly = 0, numParams = 0;
    for (const auto& p : *params) {
      switch (p->kind) {
        case EK::Ident: {
          auto* id = static_cast<Ident*>(p.get());
          if (starStar != nullptr) {
            Errorf(id->pos, "required parameter may not follow **" + starStar->name);
          } else if (star != nullptr) {
            // After a * the order of required and optional parameters is free: def f(a=1, *, b) is
            // accepted, with numKwonly 1 and numParams 2.
            ++numKwonly;
          } else if (seenOptional) {
            Errorf(id->pos, "required parameter may not follow optional");
          }
          if (BindLocal(id)) Errorf(id->pos, "duplicate parameter: " + id->name);
          ++numParams;
          break;
        }
        case EK::Binary: {
          auto* bin = static_cast<BinaryExpr*>(p.get());
          if (starStar != nullptr) {
            Errorf(bin->pos, "optional parameter may not follow **" + starStar->name);
          } else if (star != nullptr) {
            ++numKwonly;
          }
          auto* id = static_cast<Ident*>(bin->x.get());
          if (BindLocal(id)) Errorf(bin->pos, "duplicate parameter: " + id->name);
          seenOptional = true;
          ++numParams;
          break;
        }
        case EK::Unary: {
          auto* u = static_cast<UnaryExpr*>(p.get());
          if (u->op == Tok::Star) {
            if (starStar != nullptr) {
              Errorf(u->pos, "* parameter may not follow **" + starStar->name);
            } else if (star != nullptr) {
              Errorf(u->pos, "multiple * parameters not allowed");
            } else {
              // Just remembered here and bound after the loop, so that named parameters get the
              // lowest slots. For def f(a, *args, b, **kw) the slots are a 0, b 1, args 2, kw 3,
              // with numParams 2 and numKwonly 1.
              star = u;
            }
          } else {
            if (starStar != nullptr) Errorf(u->pos, "multiple ** parameters not allowed");
            starStar = static_cast<Ident*>(u->x.get());
          }
          break;
        }
        default: break;
      }
    }
    if (star != nullptr) {
      // A bare * binds nothing and leaves hasVarargs false; it has a purpose only if keyword-only
      // parameters follow.
      if (star->x) {
        auto* id = static_cast<Ident*>(star->x.get());
        if (BindLocal(id)) Errorf(id->pos, "duplicate parameter: " + id->name);
        fn->hasVarargs = true;
      } else if (numKwonly == 0) {
        Errorf(star->pos, "bare * must be followed by keyword-only parameters");
      }
    }
    if (starStar != nullptr) {
      if (BindLocal(starStar)) Errorf(starStar->pos, "duplicate parameter: " + starStar->name);
      fn->hasKwargs = true;
    }
    fn->numKwonly = numKwonly;
    fn->numParams = numParams;

    if (body != nullptr) {
      Stmts(*body);
    } else {
      Expr(lambdaBody);
    }
    // Nested functions have settled their own local uses by now. Captures wait for the pass over
    // the whole file.
    ResolveLocalUses(b);
    env_ = savedEnv;
    loops_ = savedLoops;
    ifstmts_ = savedIfs;
  }

  File* file_;
  // Held by reference, so the options must outlive the resolver.
  const ResolveOptions& opts_;
  std::deque<Block> blocks_;
  Block* fileBlock_ = nullptr;
  Block* env_ = nullptr;
  // Finds a global by name; file_->globals holds the same bindings in slot order.
  std::unordered_map<std::string, Binding*> globals_;
  // Predeclared and universal bindings share this cache. The Binding's scope tells them apart.
  std::unordered_map<std::string, Binding*> predeclared_;
  // Depth within the current function, not across the whole file.
  int loops_ = 0;
  int ifstmts_ = 0;
  std::vector<ResolveError> errors_;
};

}  // namespace

// The blocks are dropped on return, but identifiers keep pointing to bindings stored in the File,
// so the File has to outlive any use of them.
std::vector<ResolveError> Resolve(File* file, const ResolveOptions& opts) {
  Resolver r(file, opts);
  return r.Run();
}

}  // namespace starlark
