// Random programs for differential testing: a small tree of statements over
// global BYTE and WORD variables, printed as .tvx source, run by the
// reference evaluator (evaluator.h) and by the compiled code.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tvx::difftest {

// The scratch memory that POKE and PEEK use, compared after every run.
inline constexpr uint16_t kScratch = 0xc000;
inline constexpr int kScratchSize = 16;

struct Var {
  std::string name;
  bool word = false;
  uint16_t init = 0;
  std::string at;  // for a variable at a fixed address ("$fb"): the address
};

// A variable (index into Program::vars) or a literal.
struct Operand {
  int var = -1;
  uint16_t value = 0;
};

enum class Kind {
  Let,      // dest = a
  Arith,    // dest = a op b, op one of + - & | ^
  Inc,      // dest++
  Dec,      // dest--
  Shift,    // dest = a << b or a >> b (op '<' or '>')
  Poke,     // POKE address WITH a (POKEW when word)
  Peek,     // PEEK address -> dest (PEEKW when word)
  If,       // IF a rel b / body / ELSE / other / ENDIF
  While,    // dest = a / WHILE dest < count / body / dest++ / WEND
  For,      // FOR dest = a TO b / body / NEXT
  Switch,   // SWITCH a / CASE cases[k] / bodies[k] ... / DEFAULT / other / ENDSWITCH
  Call,     // fN()
};

struct Stmt {
  Kind kind = Kind::Let;
  int dest = -1;
  Operand a, b;
  char op = '+';
  std::string rel;  // IF: = <> < > <= >=
  // POKE/PEEK: the address is kScratch + offset, through the pointer
  // variable `ptr` (assigned just before) when ptr >= 0. With a zero-page
  // pointer (Program::zp, holding kScratch) `ptr` is that pointer and the
  // offset is written ptr[offset], or ptr[index] with the byte variable
  // `index` assigned the offset just before.
  int offset = 0;
  int ptr = -1;
  int index = -1;
  bool word = false;
  int count = 0;  // WHILE: passes
  int func = -1;  // Call
  std::vector<Stmt> body, other;
  std::vector<uint16_t> cases;
  std::vector<std::vector<Stmt>> bodies;
  bool hasOther = false;  // IF: ELSE present; SWITCH: DEFAULT present
};

struct Program {
  std::vector<Var> vars;
  int zp = -1;  // the zero-page word pointer, set to kScratch at the start
  std::vector<std::vector<Stmt>> funcs;  // FUNC fK, calling only lower K
  std::vector<Stmt> main;
};

// A program made from seed; the same seed gives the same program.
Program Generate(uint32_t seed);

// The program as .tvx source (starting with #INCLUDE <c64start.tvx>).
std::string ToSource(const Program& p);

// The values of the variables and the scratch memory after a run.
struct State {
  std::vector<uint16_t> vars;
  std::vector<uint8_t> scratch;
  bool operator==(const State& o) const { return vars == o.vars && scratch == o.scratch; }
};

// What the program leaves, by the language's rules.
State Evaluate(const Program& p);

// "name: want X, got Y" for every difference, one a line.
std::string Diff(const Program& p, const State& want, const State& got);

}  // namespace tvx::difftest
