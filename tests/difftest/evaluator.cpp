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
    Block(p_.main);
    return s_;
  }

 private:
  bool Word(int v) const { return p_.vars[static_cast<size_t>(v)].word; }
  uint16_t Val(const Operand& o) const { return o.var >= 0 ? s_.vars[static_cast<size_t>(o.var)] : o.value; }
  void Set(int v, unsigned x) { s_.vars[static_cast<size_t>(v)] = static_cast<uint16_t>(Word(v) ? x & 0xffff : x & 0xff); }
  uint16_t Get(int v) const { return s_.vars[static_cast<size_t>(v)]; }

  // The pointer assignments that come with a POKE or PEEK.
  void Pointer(const Stmt& s) {
    if (s.index >= 0) {
      Set(s.index, static_cast<unsigned>(s.offset));
    } else if (s.ptr >= 0 && s.ptr != p_.zp) {
      Set(s.ptr, kScratch + static_cast<unsigned>(s.offset));
    }
  }

  void Block(const std::vector<Stmt>& b) {
    for (const Stmt& s : b) Statement(s);
  }

  static bool Holds(const std::string& rel, unsigned a, unsigned b) {
    if (rel == "=") return a == b;
    if (rel == "<>") return a != b;
    if (rel == "<") return a < b;
    if (rel == ">") return a > b;
    if (rel == "<=") return a <= b;
    return a >= b;
  }

  void Statement(const Stmt& s) {
    switch (s.kind) {
      case Kind::Let: Set(s.dest, Val(s.a)); break;
      case Kind::Arith: {
        unsigned a = Val(s.a), b = Val(s.b);
        switch (s.op) {
          case '+': Set(s.dest, a + b); break;
          case '-': Set(s.dest, a - b); break;
          case '&': Set(s.dest, a & b); break;
          case '|': Set(s.dest, a | b); break;
          default: Set(s.dest, a ^ b); break;
        }
        break;
      }
      case Kind::Inc: Set(s.dest, Get(s.dest) + 1u); break;
      case Kind::Dec: Set(s.dest, Get(s.dest) - 1u); break;
      case Kind::Shift: {
        unsigned n = Val(s.b), a = Val(s.a);
        if (n >= 16) {
          Set(s.dest, 0);
        } else {
          Set(s.dest, s.op == '<' ? a << n : a >> n);
        }
        break;
      }
      case Kind::Poke: {
        Pointer(s);
        unsigned v = Val(s.a);
        s_.scratch[static_cast<size_t>(s.offset)] = static_cast<uint8_t>(v & 0xff);
        if (s.word) s_.scratch[static_cast<size_t>(s.offset) + 1] = static_cast<uint8_t>(v >> 8);
        break;
      }
      case Kind::Peek: {
        Pointer(s);
        unsigned v = s_.scratch[static_cast<size_t>(s.offset)];
        if (s.word) v |= static_cast<unsigned>(s_.scratch[static_cast<size_t>(s.offset) + 1]) << 8;
        Set(s.dest, v);
        break;
      }
      case Kind::If:
        if (Holds(s.rel, Val(s.a), Val(s.b))) {
          Block(s.body);
        } else {
          Block(s.other);
        }
        break;
      case Kind::While:
        Set(s.dest, s.a.value);
        while (Get(s.dest) < s.count) {
          Block(s.body);
          Set(s.dest, Get(s.dest) + 1u);
        }
        break;
      case Kind::For: {
        // The entry test compares the start operand with the end; the end
        // test comes before the step, so the variable never wraps.
        Set(s.dest, Val(s.a));
        if (Val(s.a) > Val(s.b)) break;
        const unsigned end = Word(s.dest) ? Val(s.b) : Val(s.b) & 0xff;
        for (;;) {
          Block(s.body);
          if (Get(s.dest) == end) break;
          Set(s.dest, Get(s.dest) + 1u);
        }
        break;
      }
      case Kind::Switch: {
        unsigned v = Val(s.a);
        for (size_t k = 0; k < s.cases.size(); ++k) {
          if (v == s.cases[k]) {
            Block(s.bodies[k]);
            return;
          }
        }
        Block(s.other);
        break;
      }
      case Kind::Call: Block(p_.funcs[static_cast<size_t>(s.func)]); break;
    }
  }

  const Program& p_;
  State s_;
};

std::string Hex(unsigned v) {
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
      os << p.vars[i].name << ": want " << Hex(want.vars[i]) << ", got " << Hex(got.vars[i]) << "\n";
    }
  }
  for (size_t i = 0; i < want.scratch.size() && i < got.scratch.size(); ++i) {
    if (want.scratch[i] != got.scratch[i]) {
      os << Hex(kScratch + i) << ": want " << Hex(want.scratch[i]) << ", got " << Hex(got.scratch[i]) << "\n";
    }
  }
  return os.str();
}

}  // namespace tvx::difftest
