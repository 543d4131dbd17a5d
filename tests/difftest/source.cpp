// Printing a generated program as .tvx source.
#include <sstream>

#include "difftest/program.h"

namespace tvx::difftest {
namespace {

class Printer {
 public:
  explicit Printer(const Program& p) : p_(p) {}

  std::string Print() {
    // Generated blocks can be longer than a branch reaches.
    os_ << "#INCLUDE <c64start.tvx>\n#PRAGMA _P_USE_LONG_JUMP 1\n";
    for (const Var& v : p_.vars) {
      os_ << (v.word ? "WORD " : "BYTE ") << v.name;
      if (v.at.empty()) {
        os_ << " = " << v.init << "\n";
      } else {
        os_ << " @ " << v.at << "\n";
      }
    }
    // The scratch memory starts cleared.
    os_ << "ASM\n\tldx #" << kScratchSize - 1 << "\n\tlda #0\n-\tsta " << kScratch << ",x\n\tdex\n\tbpl -\nENDASM\n";
    for (const Var& v : p_.vars) {
      if (!v.at.empty()) os_ << v.name << " = " << v.init << "\n";
    }
    if (!p_.funcs.empty()) {
      os_ << "GOTO main\n";
      for (size_t f = 0; f < p_.funcs.size(); ++f) {
        os_ << "FUNC f" << f << "\n";
        Block(p_.funcs[f], 1);
        os_ << "FEND\n";
      }
      os_ << "LABEL main\n";
    }
    Block(p_.main, 0);
    return os_.str();
  }

 private:
  std::string Op(const Operand& o) const {
    return o.var >= 0 ? p_.vars[static_cast<size_t>(o.var)].name : std::to_string(o.value);
  }
  const std::string& Name(int v) const { return p_.vars[static_cast<size_t>(v)].name; }

  void Line(int indent, const std::string& text) { os_ << std::string(static_cast<size_t>(indent) * 2, ' ') << text << "\n"; }

  void Block(const std::vector<Stmt>& b, int indent) {
    for (const Stmt& s : b) Statement(s, indent);
  }

  std::string Address(const Stmt& s, int indent) {
    std::string addr = std::to_string(kScratch + s.offset);
    if (s.ptr < 0) return addr;
    if (s.ptr == p_.zp) {
      if (s.index < 0) return Name(s.ptr) + "[" + std::to_string(s.offset) + "]";
      Line(indent, Name(s.index) + " = " + std::to_string(s.offset));
      return Name(s.ptr) + "[" + Name(s.index) + "]";
    }
    Line(indent, Name(s.ptr) + " = " + addr);
    return Name(s.ptr);
  }

  void Statement(const Stmt& s, int in) {
    switch (s.kind) {
      case Kind::Let: Line(in, Name(s.dest) + " = " + Op(s.a)); break;
      case Kind::Arith: Line(in, Name(s.dest) + " = " + Op(s.a) + " " + s.op + " " + Op(s.b)); break;
      case Kind::Inc: Line(in, Name(s.dest) + "++"); break;
      case Kind::Dec: Line(in, Name(s.dest) + "--"); break;
      case Kind::Shift:
        Line(in, Name(s.dest) + " = " + Op(s.a) + (s.op == '<' ? " << " : " >> ") + Op(s.b));
        break;
      case Kind::Poke: {
        std::string addr = Address(s, in);
        Line(in, std::string(s.word ? "POKEW " : "POKE ") + addr + " WITH " + Op(s.a));
        break;
      }
      case Kind::Peek: {
        std::string addr = Address(s, in);
        Line(in, std::string(s.word ? "PEEKW " : "PEEK ") + addr + " -> " + Name(s.dest));
        break;
      }
      case Kind::If:
        Line(in, "IF " + Op(s.a) + " " + s.rel + " " + Op(s.b));
        Block(s.body, in + 1);
        if (s.hasOther) {
          Line(in, "ELSE");
          Block(s.other, in + 1);
        }
        Line(in, "ENDIF");
        break;
      case Kind::While:
        Line(in, Name(s.dest) + " = " + std::to_string(s.a.value));
        Line(in, "WHILE " + Name(s.dest) + " < " + std::to_string(s.count));
        Block(s.body, in + 1);
        Line(in + 1, Name(s.dest) + "++");
        Line(in, "WEND");
        break;
      case Kind::For:
        Line(in, "FOR " + Name(s.dest) + " = " + Op(s.a) + " TO " + Op(s.b));
        Block(s.body, in + 1);
        Line(in, "NEXT");
        break;
      case Kind::Switch:
        Line(in, "SWITCH " + Op(s.a));
        for (size_t k = 0; k < s.cases.size(); ++k) {
          Line(in, "CASE " + std::to_string(s.cases[k]));
          Block(s.bodies[k], in + 1);
        }
        if (s.hasOther) {
          Line(in, "DEFAULT");
          Block(s.other, in + 1);
        }
        Line(in, "ENDSWITCH");
        break;
      case Kind::Call: Line(in, "f" + std::to_string(s.func) + "()"); break;
    }
  }

  const Program& p_;
  std::ostringstream os_;
};

}  // namespace

std::string ToSource(const Program& p) { return Printer(p).Print(); }

}  // namespace tvx::difftest
