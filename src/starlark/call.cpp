// Calling functions: binding arguments to parameters, running script
// functions in a frame, and the step and stack limits.
#include "starlark/code.h"
#include "starlark/heap.h"
#include "starlark/ops.h"
#include "starlark/stack.h"

namespace starlark {

void Thread::Cancel() {
  EvalError e;
  if (steps > maxSteps) {
    e.msg = "Starlark computation cancelled: too many steps";
  } else {
    e.msg = fmt::format("Starlark computation cancelled: too much memory (script values hold more than {} MiB)",
                        maxBytes >> 20);
  }
  e.cancelled = true;
  throw e;
}

void Thread::CheckStack() const {
  if (callDepth >= kMaxCallDepth) {
    EvalError e{fmt::format("Starlark computation cancelled: calls nested too deeply (more than {} levels)", kMaxCallDepth)};
    e.cancelled = true;
    throw e;
  }
  if (StackExhausted(stackLimit)) {
    EvalError e{"Starlark computation cancelled: calls nested too deeply (machine stack exhausted)"};
    e.cancelled = true;
    throw e;
  }
}

Value Call(Thread& th, const Value& fn, const Args& args) {
  switch (fn.GetKind()) {
    case Kind::Function: return CallFunction(th, fn.As<FunctionObj>(), args);
    case Kind::Builtin: {
      auto* b = fn.As<BuiltinObj>();
      if (b->fn != nullptr) return CallNative(th, b->name, b->fn, b->self, args);
      try {
        return b->host(th, args);
      } catch (EvalError& e) {
        if (!e.positioned && !e.named && !e.cancelled) e.msg = std::string(b->name) + ": " + e.msg;
        e.named = true;
        throw;
      }
    }
    default: Failf("invalid call of non-function ({})", TypeName(fn));
  }
}

Value Call(Thread& th, const Value& fn, std::initializer_list<Value> pos) {
  return Call(th, fn, Args{pos.begin(), pos.size(), nullptr, 0});
}

namespace {

const char* Plural(size_t n) { return n == 1 ? "" : "s"; }

// Binds the arguments of a call to the parameter slots of `locals`.
void BindArgs(FunctionObj* f, const Args& args, Value* locals) {
  const FuncCode* code = f->code;
  const std::string& name = code->name;
  int nparams = code->numParams;
  if (nparams == 0 && !code->hasVarargs && !code->hasKwargs) {
    size_t nactual = args.npos + args.nkw;
    if (nactual > 0) Failf("function {} accepts no arguments ({} given)", name, nactual);
    return;
  }
  int nonkwonly = nparams - code->numKwonly;
  size_t n = args.npos;
  if (args.npos > static_cast<size_t>(nonkwonly)) {
    if (!code->hasVarargs) {
      bool hasOptional = false;
      for (int i = 0; i < nonkwonly; ++i)
        if (!f->defaults[static_cast<size_t>(i)].IsUnbound()) hasOptional = true;
      Failf("function {} accepts {}{} positional argument{} ({} given)", name, hasOptional ? "at most " : "", nonkwonly,
            Plural(static_cast<size_t>(nonkwonly)), args.npos);
    }
    n = static_cast<size_t>(nonkwonly);
  }
  for (size_t i = 0; i < n; ++i) locals[i] = args.pos[i];
  if (code->hasVarargs) {
    locals[nparams] = NewTuple(args.pos + n, args.npos - n);
  }
  DictObj* kwdict = nullptr;
  if (code->hasKwargs) {
    kwdict = new DictObj();
    locals[nparams + (code->hasVarargs ? 1 : 0)] = Value::Obj(kwdict);
  }
  for (size_t k = 0; k < args.nkw; ++k) {
    const KwArg& kw = args.kw[k];
    std::string_view key = StrView(kw.name);
    int idx = -1;
    for (int i = 0; i < nparams; ++i) {
      if (code->paramNames[static_cast<size_t>(i)]->View() == key) {
        idx = i;
        break;
      }
    }
    if (idx >= 0) {
      if (!locals[idx].IsUnbound()) Failf("function {} got multiple values for parameter {}", name, QuoteString(key));
      locals[idx] = kw.value;
      continue;
    }
    if (kwdict == nullptr) {
      std::vector<std::string> names;
      for (auto* p : code->paramNames) names.emplace_back(p->View());
      std::string hint = NearestName(key, names);
      Failf("function {} got an unexpected keyword argument {}{}", name, QuoteString(key),
            hint.empty() ? "" : " (did you mean " + hint + "?)");
    }
    if (!kwdict->ht.Insert(kw.name, kw.value)) Failf("function {} got multiple values for parameter {}", name, QuoteString(key));
  }
  if (n < static_cast<size_t>(nparams) || code->numKwonly > 0) {
    std::vector<std::string_view> missing;
    for (size_t i = n; i < static_cast<size_t>(nparams); ++i) {
      if (!locals[i].IsUnbound()) continue;
      const Value& d = f->defaults[i];
      if (d.IsUnbound()) {
        missing.push_back(code->paramNames[i]->View());
      } else {
        locals[i] = d;
      }
    }
    if (!missing.empty()) {
      std::string list;
      for (size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) list += ", ";
        list += missing[i];
      }
      Failf("function {} missing {} argument{} ({})", name, missing.size(), Plural(missing.size()), list);
    }
  }
}

void MakeCells(const FuncCode* code, Value* locals) {
  for (int slot : code->cellLocals) {
    auto* c = new CellObj();
    Value cv = Value::Obj(c);
    c->v = std::move(locals[slot]);
    locals[slot] = std::move(cv);
  }
}

struct ActiveGuard {
  ActiveGuard(const FuncCode* c, Thread* t) : code(c), th(t) {
    code->active = true;
    ++th->callDepth;
  }
  ~ActiveGuard() {
    code->active = false;
    --th->callDepth;
  }
  const FuncCode* code;
  Thread* th;
};

struct PosGuard {
  PosGuard(Thread* t, const Pos* p) : th(t), saved(t->pos) { th->pos = p; }
  ~PosGuard() { th->pos = saved; }
  Thread* th;
  const Pos* saved;
};

void Position(EvalError& e, const Frame& fr) {
  if (e.positioned) return;
  e.positioned = true;
  e.pos = fr.pos;
  e.file = &fr.code->program->filename;
}

}  // namespace

Value CallFunction(Thread& th, FunctionObj* f, const Args& args) {
  const FuncCode* code = f->code;
  if (code->active) Failf("function {} called recursively", code->name);
  th.CheckStack();
  th.Step();
  MaybeCollect();
  ValueBuf locals(static_cast<size_t>(code->numLocals), Value::Unbound());
  if (args.nkw == 0 && args.npos == static_cast<size_t>(code->numParams) && code->numKwonly == 0 &&
      !code->hasVarargs && !code->hasKwargs) {
    for (size_t i = 0; i < args.npos; ++i) locals[i] = args.pos[i];
  } else {
    BindArgs(f, args, locals.data());
  }
  if (!code->cellLocals.empty()) MakeCells(code, locals.data());
  Frame fr;
  fr.th = &th;
  fr.locals = locals.data();
  fr.freevars = f->freevars.data();
  fr.env = f->env.As<EnvObj>();
  fr.globals = fr.env->globals.data();
  fr.code = code;
  fr.pos = code->pos;
  ActiveGuard guard(code, &th);
  PosGuard posGuard(&th, &fr.pos);
  try {
    ExecBlock(fr, code->body);
  } catch (EvalError& e) {
    Position(e, fr);
    throw;
  }
  return std::move(fr.ret);
}

void RunToplevel(Thread& th, const Program& prog, EnvObj* env) {
  const FuncCode* code = prog.funcs[0].get();
  ValueBuf locals(static_cast<size_t>(code->numLocals), Value::Unbound());
  if (!code->cellLocals.empty()) MakeCells(code, locals.data());
  Frame fr;
  fr.th = &th;
  fr.locals = locals.data();
  fr.env = env;
  fr.globals = env->globals.data();
  fr.code = code;
  fr.pos = code->pos;
  PosGuard posGuard(&th, &fr.pos);
  try {
    ExecBlock(fr, code->body);
  } catch (EvalError& e) {
    Position(e, fr);
    throw;
  }
}

}  // namespace starlark
