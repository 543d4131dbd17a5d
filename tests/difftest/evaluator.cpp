// The reference evaluator: runs a generated program by the language's rules
// (unsigned 8- and 16-bit values that wrap, a byte destination keeping the
// low byte, comparisons of the full values), not by the code the compiler
// makes.
#include <sstream>

#include "difftest/program.h"

namespace tvx::difftest {
namespace {

class Evaluator {
 public:
  explicit Evaluator(const Program& p) : p_(p) {
    for (const Var& v : p.vars) s_.vars.push_back(static_cast<uint16_t>(v.word ? v.init : v.init & 0xff));
    s_.scratch.assign(kScratchSize, 0);
  }

  State Run() {
    block(p_.main);
    return s_;
  }

 private:
  bool word(int v) const { return p_.vars[static_cast<size_t>(v)].word; }
  uint16_t val(const Operand& o) const { return o.var >= 0 ? s_.vars[static_cast<size_t>(o.var)] : o.value; }
  void set(int v, unsigned x) { s_.vars[static_cast<size_t>(v)] = static_cast<uint16_t>(word(v) ? x & 0xffff : x & 0xff); }
  uint16_t get(int v) const { return s_.vars[static_cast<size_t>(v)]; }

  // The pointer assignments that come with a POKE or PEEK.
  void pointer(const Stmt& s) {
    if (s.index >= 0) {
      set(s.index, static_cast<unsigned>(s.offset));
    } else if (s.ptr >= 0 && s.ptr != p_.zp) {
      set(s.ptr, kScratch + static_cast<unsigned>(s.offset));
    }
  }

  void block(const std::vector<Stmt>& b) {
    for (const Stmt& s : b) statement(s);
  }

  static bool holds(const std::string& rel, unsigned a, unsigned b) {
    if (rel == "=") return a == b;
    if (rel == "<>") return a != b;
    if (rel == "<") return a < b;
    if (rel == ">") return a > b;
    if (rel == "<=") return a <= b;
    return a >= b;
  }

  void statement(const Stmt& s) {
    switch (s.kind) {
      case Kind::Let: set(s.dest, val(s.a)); break;
      case Kind::Arith: {
        unsigned a = val(s.a), b = val(s.b);
        switch (s.op) {
          case '+': set(s.dest, a + b); break;
          case '-': set(s.dest, a - b); break;
          case '&': set(s.dest, a & b); break;
          case '|': set(s.dest, a | b); break;
          default: set(s.dest, a ^ b); break;
        }
        break;
      }
      case Kind::Inc: set(s.dest, get(s.dest) + 1u); break;
      case Kind::Dec: set(s.dest, get(s.dest) - 1u); break;
      case Kind::Shift: {
        unsigned n = val(s.b), a = val(s.a);
        if (n >= 16) {
          set(s.dest, 0);
        } else {
          set(s.dest, s.op == '<' ? a << n : a >> n);
        }
        break;
      }
      case Kind::Poke: {
        pointer(s);
        unsigned v = val(s.a);
        s_.scratch[static_cast<size_t>(s.offset)] = static_cast<uint8_t>(v & 0xff);
        if (s.word) s_.scratch[static_cast<size_t>(s.offset) + 1] = static_cast<uint8_t>(v >> 8);
        break;
      }
      case Kind::Peek: {
        pointer(s);
        unsigned v = s_.scratch[static_cast<size_t>(s.offset)];
        if (s.word) v |= static_cast<unsigned>(s_.scratch[static_cast<size_t>(s.offset) + 1]) << 8;
        set(s.dest, v);
        break;
      }
      case Kind::If:
        if (holds(s.rel, val(s.a), val(s.b))) {
          block(s.body);
        } else {
          block(s.other);
        }
        break;
      case Kind::While:
        set(s.dest, s.a.value);
        while (get(s.dest) < s.count) {
          block(s.body);
          set(s.dest, get(s.dest) + 1u);
        }
        break;
      case Kind::For: {
        // The entry test compares the start operand with the end; the end
        // test comes before the step, so the variable never wraps.
        set(s.dest, val(s.a));
        if (val(s.a) > val(s.b)) break;
        const unsigned end = word(s.dest) ? val(s.b) : val(s.b) & 0xff;
        for (;;) {
          block(s.body);
          if (get(s.dest) == end) break;
          set(s.dest, get(s.dest) + 1u);
        }
        break;
      }
      case Kind::Switch: {
        unsigned v = val(s.a);
        for (size_t k = 0; k < s.cases.size(); ++k) {
          if (v == s.cases[k]) {
            block(s.bodies[k]);
            return;
          }
        }
        block(s.other);
        break;
      }
      case Kind::Call: block(p_.funcs[static_cast<size_t>(s.func)]); break;
    }
  }

  const Program& p_;
  State s_;
};

std::string hex(unsigned v) {
  std::ostringstream os;
  os << "$" << std::hex << v;
  return os.str();
}

}  // namespace

State Evaluate(const Program& p) { return Evaluator(p).Run(); }

std::string Diff(const Program& p, const State& want, const State& got) {
  std::ostringstream os;
  for (size_t i = 0; i < p.vars.size() && i < want.vars.size() && i < got.vars.size(); ++i) {
    if (want.vars[i] != got.vars[i]) {
      os << p.vars[i].name << ": want " << hex(want.vars[i]) << ", got " << hex(got.vars[i]) << "\n";
    }
  }
  for (size_t i = 0; i < want.scratch.size() && i < got.scratch.size(); ++i) {
    if (want.scratch[i] != got.scratch[i]) {
      os << hex(kScratch + i) << ": want " << hex(want.scratch[i]) << ", got " << hex(got.scratch[i]) << "\n";
    }
  }
  return os.str();
}

}  // namespace tvx::difftest
