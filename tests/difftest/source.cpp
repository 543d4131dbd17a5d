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
        block(p_.funcs[f], 1);
        os_ << "FEND\n";
      }
      os_ << "LABEL main\n";
    }
    block(p_.main, 0);
    return os_.str();
  }

 private:
  std::string op(const Operand& o) const {
    return o.var >= 0 ? p_.vars[static_cast<size_t>(o.var)].name : std::to_string(o.value);
  }
  const std::string& name(int v) const { return p_.vars[static_cast<size_t>(v)].name; }

  void line(int indent, const std::string& text) { os_ << std::string(static_cast<size_t>(indent) * 2, ' ') << text << "\n"; }

  void block(const std::vector<Stmt>& b, int indent) {
    for (const Stmt& s : b) statement(s, indent);
  }

  std::string address(const Stmt& s, int indent) {
    std::string addr = std::to_string(kScratch + s.offset);
    if (s.ptr < 0) return addr;
    if (s.ptr == p_.zp) {
      if (s.index < 0) return name(s.ptr) + "[" + std::to_string(s.offset) + "]";
      line(indent, name(s.index) + " = " + std::to_string(s.offset));
      return name(s.ptr) + "[" + name(s.index) + "]";
    }
    line(indent, name(s.ptr) + " = " + addr);
    return name(s.ptr);
  }

  void statement(const Stmt& s, int in) {
    switch (s.kind) {
      case Kind::Let: line(in, name(s.dest) + " = " + op(s.a)); break;
      case Kind::Arith: line(in, name(s.dest) + " = " + op(s.a) + " " + s.op + " " + op(s.b)); break;
      case Kind::Inc: line(in, name(s.dest) + "++"); break;
      case Kind::Dec: line(in, name(s.dest) + "--"); break;
      case Kind::Shift:
        line(in, name(s.dest) + " = " + op(s.a) + (s.op == '<' ? " << " : " >> ") + op(s.b));
        break;
      case Kind::Poke: {
        std::string addr = address(s, in);
        line(in, std::string(s.word ? "POKEW " : "POKE ") + addr + " WITH " + op(s.a));
        break;
      }
      case Kind::Peek: {
        std::string addr = address(s, in);
        line(in, std::string(s.word ? "PEEKW " : "PEEK ") + addr + " -> " + name(s.dest));
        break;
      }
      case Kind::If:
        line(in, "IF " + op(s.a) + " " + s.rel + " " + op(s.b));
        block(s.body, in + 1);
        if (s.hasOther) {
          line(in, "ELSE");
          block(s.other, in + 1);
        }
        line(in, "ENDIF");
        break;
      case Kind::While:
        line(in, name(s.dest) + " = " + std::to_string(s.a.value));
        line(in, "WHILE " + name(s.dest) + " < " + std::to_string(s.count));
        block(s.body, in + 1);
        line(in + 1, name(s.dest) + "++");
        line(in, "WEND");
        break;
      case Kind::For:
        line(in, "FOR " + name(s.dest) + " = " + op(s.a) + " TO " + op(s.b));
        block(s.body, in + 1);
        line(in, "NEXT");
        break;
      case Kind::Switch:
        line(in, "SWITCH " + op(s.a));
        for (size_t k = 0; k < s.cases.size(); ++k) {
          line(in, "CASE " + std::to_string(s.cases[k]));
          block(s.bodies[k], in + 1);
        }
        if (s.hasOther) {
          line(in, "DEFAULT");
          block(s.other, in + 1);
        }
        line(in, "ENDSWITCH");
        break;
      case Kind::Call: line(in, "f" + std::to_string(s.func) + "()"); break;
    }
  }

  const Program& p_;
  std::ostringstream os_;
};

}  // namespace

std::string ToSource(const Program& p) { return Printer(p).Print(); }

}  // namespace tvx::difftest
