// The random program generator: valid programs that always end (loops count
// with variables no other statement writes), over every operand form.
#include <algorithm>

#include "difftest/program.h"

namespace tvx::difftest {
namespace {

constexpr int kGeneral = 6;  // g0..g5 take part in every statement
constexpr int kMaxDepth = 3;

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  Program Make() {
    for (int i = 0; i < kGeneral; ++i) AddVar("g" + std::to_string(i), Coin(), true);
    ptr_ = AddVar("p0", true, false);
    p_.vars[static_cast<size_t>(ptr_)].init = kScratch;
    p_.zp = AddVar("zp", true, false);
    p_.vars[static_cast<size_t>(p_.zp)].at = "$fb";
    p_.vars[static_cast<size_t>(p_.zp)].init = kScratch;
    index_ = AddVar("o0", false, false);
    int nfuncs = Pick(0, 2);
    for (int f = 0; f < nfuncs; ++f) {
      owner_ = "f" + std::to_string(f) + "c";
      funcsAvailable_ = f;
      p_.funcs.push_back(Block(0, Pick(1, 5)));
    }
    owner_ = "c";
    funcsAvailable_ = nfuncs;
    p_.main = Block(0, Pick(4, 14));
    return std::move(p_);
  }

 private:
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Coin() { return Pick(0, 1) == 1; }

  int AddVar(const std::string& name, bool word, bool randomInit) {
    Var v{name, word, 0, ""};
    if (randomInit) v.init = Literal(word);
    p_.vars.push_back(v);
    return static_cast<int>(p_.vars.size()) - 1;
  }

  uint16_t Literal(bool word) {
    static constexpr uint16_t kEdges[] = {0, 1, 2, 127, 128, 254, 255};
    static constexpr uint16_t kWordEdges[] = {256, 257, 0x00ff, 0x0100, 0x7fff, 0x8000, 0xfffe, 0xffff, 0x1234};
    if (word && Coin()) {
      return Pick(0, 2) == 0 ? static_cast<uint16_t>(Pick(0, 65535)) : kWordEdges[Pick(0, 8)];
    }
    return Pick(0, 2) == 0 ? static_cast<uint16_t>(Pick(0, 255)) : kEdges[Pick(0, 6)];
  }

  int General() { return Pick(0, kGeneral - 1); }
  int ByteVar() {
    std::vector<int> bytes;
    for (int i = 0; i < kGeneral; ++i) {
      if (!p_.vars[static_cast<size_t>(i)].word) bytes.push_back(i);
    }
    return bytes.empty() ? -1 : bytes[static_cast<size_t>(Pick(0, static_cast<int>(bytes.size()) - 1))];
  }

  // A source operand: a variable (loop counters included) or a literal.
  Operand RandomOperand() {
    if (Pick(0, 9) < 6) {
      if (!counters_.empty() && Pick(0, 4) == 0) return {counters_[static_cast<size_t>(Pick(0, static_cast<int>(counters_.size()) - 1))], 0};
      return {General(), 0};
    }
    return {-1, Literal(Coin())};
  }

  int Counter(int depth, bool word) {
    std::string name = owner_ + std::to_string(depth) + (word ? "w" : "b");
    for (size_t i = 0; i < p_.vars.size(); ++i) {
      if (p_.vars[i].name == name) return static_cast<int>(i);
    }
    return AddVar(name, word, false);
  }

  std::vector<Stmt> Block(int depth, int n) {
    std::vector<Stmt> out;
    for (int i = 0; i < n; ++i) out.push_back(Statement(depth));
    return out;
  }

  Stmt Statement(int depth) {
    Stmt s;
    int k = Pick(0, depth < kMaxDepth ? 15 : 10);
    switch (k) {
      case 0:
      case 1:
        s.kind = Kind::Let;
        s.dest = General();
        s.a = RandomOperand();
        break;
      case 2:
      case 3:
      case 4: {
        s.kind = Kind::Arith;
        s.dest = General();
        s.a = RandomOperand();
        s.b = RandomOperand();
        static constexpr char kOps[] = {'+', '-', '&', '|', '^'};
        s.op = kOps[Pick(0, 4)];
        break;
      }
      case 5:
        s.kind = Coin() ? Kind::Inc : Kind::Dec;
        s.dest = General();
        break;
      case 6:
        s.kind = Kind::Shift;
        s.dest = General();
        s.a = RandomOperand();
        s.op = Coin() ? '<' : '>';
        if (Coin()) {
          s.b = {-1, static_cast<uint16_t>(Pick(0, 17))};
        } else {
          int v = ByteVar();
          s.b = v >= 0 ? Operand{v, 0} : Operand{-1, static_cast<uint16_t>(Pick(0, 9))};
        }
        break;
      case 7:
      case 8:
        s.kind = Coin() ? Kind::Poke : Kind::Peek;
        s.word = Pick(0, 2) == 0;
        s.offset = Pick(0, kScratchSize - 2);
        switch (Pick(0, 3)) {
          case 0: break;
          case 1: s.ptr = ptr_; break;
          case 2: s.ptr = p_.zp; break;
          default:
            s.ptr = p_.zp;
            s.index = index_;
            break;
        }
        if (s.kind == Kind::Poke) {
          s.a = RandomOperand();
          if (!s.word && s.a.var < 0) s.a.value &= 0xff;  // a literal POKE value is a byte
          // POKEW takes a word variable or a literal.
          if (s.word && s.a.var >= 0 && !p_.vars[static_cast<size_t>(s.a.var)].word) s.a = {-1, Literal(true)};
        } else {
          s.dest = General();
          if (s.word && !p_.vars[static_cast<size_t>(s.dest)].word) s.word = false;
        }
        break;
      case 9:
      case 10:
        if (funcsAvailable_ > 0 && Coin()) {
          s.kind = Kind::Call;
          s.func = Pick(0, funcsAvailable_ - 1);
        } else {
          s.kind = Kind::Inc;
          s.dest = General();
        }
        break;
      case 11:
      case 12: {
        s.kind = Kind::If;
        s.a = RandomOperand();
        s.b = RandomOperand();
        static const char* kRels[] = {"=", "<>", "<", ">", "<=", ">="};
        s.rel = kRels[Pick(0, 5)];
        s.body = Block(depth + 1, Pick(1, 3));
        s.hasOther = Coin();
        if (s.hasOther) s.other = Block(depth + 1, Pick(1, 3));
        break;
      }
      case 13: {
        s.kind = Kind::While;
        s.dest = Counter(depth, Coin());
        s.count = Pick(0, 3);
        // A word counter may start near a bound whose low byte is 0: only
        // the high bytes decide the test.
        if (p_.vars[static_cast<size_t>(s.dest)].word && Pick(0, 2) == 0) {
          s.count = 256 * Pick(1, 2);
          s.a = {-1, static_cast<uint16_t>(s.count - 2 + Pick(0, 4))};
        }
        counters_.push_back(s.dest);
        s.body = Block(depth + 1, Pick(1, 3));
        counters_.pop_back();
        break;
      }
      case 14: {
        s.kind = Kind::For;
        bool word = Coin();
        s.dest = Counter(depth, word);
        uint16_t start = word && Coin() ? static_cast<uint16_t>(Pick(250, 65533)) : static_cast<uint16_t>(Pick(0, 252));
        if (!word && start > 252) start = 252;
        if (Coin()) {
          s.a = {-1, start};
        } else {
          s.a = {General(), 0};
          if (!word && p_.vars[static_cast<size_t>(s.a.var)].word) s.a = {-1, start};
        }
        // A variable start can hold anything: the end stays small.
        s.b = {-1, static_cast<uint16_t>(s.a.var >= 0 ? Pick(0, 3) : start + Pick(0, 3))};
        if (Pick(0, 5) == 0) s.b.value = static_cast<uint16_t>(word ? 65535 : 255);
        if (s.b.value == (word ? 65535 : 255)) s.a = {-1, static_cast<uint16_t>(s.b.value - Pick(0, 2))};
        counters_.push_back(s.dest);
        s.body = Block(depth + 1, Pick(1, 3));
        counters_.pop_back();
        break;
      }
      default: {
        s.kind = Kind::Switch;
        s.a = Coin() ? Operand{General(), 0} : RandomOperand();
        // A literal SWITCH operand counts as a byte, whatever its value.
        bool byteOnly = s.a.var < 0 || !p_.vars[static_cast<size_t>(s.a.var)].word;
        int n = Pick(1, 3);
        for (int i = 0; i < n; ++i) {
          uint16_t v = Pick(0, 1) == 0 && s.a.var >= 0 ? p_.vars[static_cast<size_t>(s.a.var)].init : Literal(!byteOnly);
          if (byteOnly) v &= 0xff;
          s.cases.push_back(v);
          s.bodies.push_back(Block(depth + 1, Pick(1, 2)));
        }
        s.hasOther = Coin();
        if (s.hasOther) s.other = Block(depth + 1, Pick(1, 2));
        break;
      }
    }
    return s;
  }

  std::mt19937 rng_;
  Program p_;
  int ptr_ = -1;
  int index_ = -1;
  std::string owner_;
  int funcsAvailable_ = 0;
  std::vector<int> counters_;
};

}  // namespace

Program Generate(uint32_t seed) { return Generator(seed).Make(); }

}  // namespace tvx::difftest
