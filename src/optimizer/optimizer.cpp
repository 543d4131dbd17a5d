#include "optimizer/optimizer.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "optimizer/instruction.h"

namespace tvx::opt {
namespace {

// What is known about one register: its value, and the variable cells that
// hold the same value.
// A byte that is a variable's cell plus a constant (mod 256).
using Offset = std::pair<std::string, int>;

struct Reg {
  std::optional<int> value;
  std::set<std::string> cells;
  std::optional<Offset> plus;  // the register is this cell plus this

  bool Holds(const std::string& cell) const { return cells.count(cell) != 0; }
  void Forget(const std::string& cell) {
    cells.erase(cell);
    if (plus && plus->first == cell) plus.reset();
  }
  bool operator==(const Reg& o) const { return value == o.value && cells == o.cells && plus == o.plus; }
};

// What two paths agree on.
Reg MeetReg(const Reg& a, const Reg& b) {
  Reg r;
  if (a.value == b.value) r.value = a.value;
  std::set_intersection(a.cells.begin(), a.cells.end(), b.cells.begin(), b.cells.end(),
                        std::inserter(r.cells, r.cells.begin()));
  if (a.plus == b.plus) r.plus = a.plus;
  return r;
}

struct Known {
  Reg a, x, y;
  std::optional<bool> carry, zero, negative;
  std::map<std::string, Offset> related;  // a cell holds another cell plus a constant
  bool reachable = true;  // false after a jmp or rts: no path gets here

  static Known Unreachable() {
    Known k;
    k.reachable = false;
    return k;
  }
  bool operator==(const Known& o) const {
    return reachable == o.reachable && a == o.a && x == o.x && y == o.y && carry == o.carry && zero == o.zero &&
           negative == o.negative && related == o.related;
  }
  // What holds on both paths.
  static Known Meet(const Known& p, const Known& q) {
    if (!p.reachable) return q;
    if (!q.reachable) return p;
    Known k;
    k.a = MeetReg(p.a, q.a);
    k.x = MeetReg(p.x, q.x);
    k.y = MeetReg(p.y, q.y);
    auto flag = [](std::optional<bool> f, std::optional<bool> g) { return f == g ? f : std::nullopt; };
    k.carry = flag(p.carry, q.carry);
    k.zero = flag(p.zero, q.zero);
    k.negative = flag(p.negative, q.negative);
    for (const auto& [cell, off] : p.related) {
      auto it = q.related.find(cell);
      if (it != q.related.end() && it->second == off) k.related.emplace(cell, off);
    }
    return k;
  }

  void SetNZ(std::optional<int> v) {
    if (v) {
      zero = *v == 0;
      negative = (*v & 0x80) != 0;
    } else {
      zero.reset();
      negative.reset();
    }
  }
  void ForgetCell(const std::string& cell) {
    a.Forget(cell);
    x.Forget(cell);
    y.Forget(cell);
    for (auto it = related.begin(); it != related.end();) {
      it = it->first == cell || it->second.first == cell ? related.erase(it) : std::next(it);
    }
  }
  void ForgetCells() {
    for (Reg* r : {&a, &x, &y}) {
      r->cells.clear();
      r->plus.reset();
    }
    related.clear();
  }
  // d where register r holds the cell's value plus d, when known.
  std::optional<int> OffsetTo(const Reg& r, const std::string& cell) const {
    if (r.Holds(cell)) return 0;
    if (r.plus && r.plus->first == cell) return r.plus->second;
    auto rel = related.find(cell);
    for (const std::string& c : r.cells) {
      auto it = related.find(c);
      if (it != related.end() && it->second.first == cell) return it->second.second;  // c = cell + d
      if (rel != related.end() && rel->second.first == c) return (256 - rel->second.second) & 0xff;
    }
    return std::nullopt;
  }
  // What register r becomes when d is added to it.
  static std::optional<Offset> Added(const Reg& r, int d) {
    if (r.plus) return Offset{r.plus->first, (r.plus->second + d) & 0xff};
    if (!r.cells.empty()) return Offset{*r.cells.begin(), d & 0xff};
    return std::nullopt;
  }
  std::optional<int> ValueOf(const std::string& cell) const {
    for (const Reg* r : {&a, &x, &y}) {
      if (r->value && r->Holds(cell)) return r->value;
    }
    return std::nullopt;
  }
};

bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }
bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

// Calls visit(name, following) for every identifier in text; `following`
// is the text after it.
template <typename Visit>
void Identifiers(std::string_view text, Visit visit) {
  size_t i = 0;
  char quote = 0;
  while (i < text.size()) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
      ++i;
      continue;
    }
    if (c == ';') return;
    if (c == '"' || c == '\'') {
      quote = c;
      ++i;
      continue;
    }
    if (IdentStart(c) && (i == 0 || !IdentChar(text[i - 1]))) {
      size_t j = i;
      while (j < text.size() && IdentChar(text[j])) ++j;
      visit(text.substr(i, j - i), text.substr(j));
      i = j;
      continue;
    }
    ++i;
  }
}

class Optimizer {
 public:
  Optimizer(std::vector<AsmLine>& lines, const Facts& facts) : lines_(lines), facts_(facts) {}

  void Run() {
    // Decimal mode changes what adding zero does; the overflow flag matters
    // only where something reads it.
    auto scanMnemonics = [&](std::string_view text) {
      const std::string m = ParseLine(text).mnemonic;
      decimalMode_ = decimalMode_ || m == "sed";
      overflowRead_ = overflowRead_ || m == "bvc" || m == "bvs" || m == "php" || m == "brk";
    };
    for (const auto& l : lines_) scanMnemonics(l.text);
    for (const auto& t : facts_.otherText) scanMnemonics(t);
    for (int round = 0; round < 8; ++round) {
      bool changed = false;
      Analyse();
      changed |= StepInPlace();
      Compact();
      Analyse();
      changed |= TrackRegisters();
      Compact();
      Analyse();
      changed |= StoreFromRegister();
      Compact();
      Analyse();
      changed |= HighByteDecides();
      Compact();
      Analyse();
      changed |= Jumps();
      Compact();
      Analyse();
      changed |= DeadOperandStores();
      changed |= LoadIntoX();
      Compact();
      if (!changed) break;
    }
    Analyse();
    ShortenBranches();
    Compact();
  }

 private:
  // Parses every line and finds the labels that code can reach by name and
  // the instructions whose operand the program patches.
  void Analyse() {
    parsed_.clear();
    parsed_.reserve(lines_.size());
    deleted_.assign(lines_.size(), false);
    referenced_.clear();
    patchedLabels_.clear();
    labelIndex_.clear();
    duplicate_.clear();
    escaped_.clear();
    auto scan = [&](std::string_view text, bool skipLeadingLabel, const std::string& jumpTarget) {
      bool first = true;
      Identifiers(text, [&](std::string_view name, std::string_view after) {
        bool leading = first && skipLeadingLabel && text.substr(0, name.size()) == name;
        first = false;
        if (leading) return;
        referenced_.insert(std::string(name));
        if (name != jumpTarget) escaped_.insert(std::string(name));
        if (after.size() >= 2 && after[0] == '+' && (after[1] == '1' || after[1] == '2')) {
          patchedLabels_.insert(std::string(name));
        }
      });
    };
    for (size_t i = 0; i < lines_.size(); ++i) parsed_.push_back(ParseLine(lines_[i].text));
    FreezePositionRelative();
    for (size_t i = 0; i < lines_.size(); ++i) {
      const Parsed& p = parsed_[i];
      if (p.kind == LineKind::Label) {
        if (!labelIndex_.emplace(p.label, i).second) duplicate_.insert(p.label);
        continue;
      }
      // A branch or jmp of the optimizer's own code names its target
      // without letting it escape: what is known there is known from the
      // paths that lead there.
      std::string target;
      if (p.kind == LineKind::Instruction && !Fixed(i) && p.mode == Mode::Memory &&
          (IsBranch(p.mnemonic) || p.mnemonic == "jmp")) {
        target = p.operand;
      }
      scan(lines_[i].text, p.kind == LineKind::Other, target);
    }
    for (const auto& t : facts_.otherText) scan(t, false, "");
  }

  // An operand with the program counter ("bne *+4") lands on an address
  // no label names: that instruction, the bytes it spans and the line it
  // lands on stay as they are.
  void FreezePositionRelative() {
    frozen_.assign(lines_.size(), false);
    auto minSize = [&](size_t j) {
      const Parsed& q = parsed_[j];
      if (q.kind != LineKind::Instruction) return q.kind == LineKind::Other ? 1 : 0;
      return q.mode == Mode::Implied ? 1 : q.mnemonic == "jmp" || q.mnemonic == "jsr" ? 3 : 2;
    };
    for (size_t i = 0; i < lines_.size(); ++i) {
      const Parsed& p = parsed_[i];
      if (p.kind != LineKind::Instruction || p.operand.find('*') == std::string::npos) continue;
      frozen_[i] = true;
      std::string_view op = p.operand;
      size_t star = op.find('*');
      long n = 0;
      bool known = false;
      if (star + 1 < op.size() && (op[star + 1] == '+' || op[star + 1] == '-')) {
        char* end = nullptr;
        std::string digits(op.substr(star + 2));
        n = std::strtol(digits.c_str(), &end, 10);
        known = end != digits.c_str() && *end == '\0';
        if (op[star + 1] == '-') n = -n;
      }
      // Forward: from this instruction's start; backward: up to its start.
      long forward = known ? n : 1 << 20, backward = known ? -n : 1 << 20;
      long bytes = 0;
      for (size_t j = i; j < lines_.size() && bytes <= forward; ++j) {
        if (!known && j > i && parsed_[j].kind == LineKind::Label) break;
        frozen_[j] = true;
        bytes += minSize(j);
      }
      bytes = 0;
      for (size_t j = i; j-- > 0 && bytes <= backward;) {
        if (!known && parsed_[j].kind == LineKind::Label) break;
        frozen_[j] = true;
        bytes += minSize(j);
      }
    }
  }

  bool Fixed(size_t i) const { return lines_[i].fixed || frozen_[i]; }

  void Compact() {
    size_t out = 0;
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (deleted_[i]) continue;
      if (out != i) lines_[out] = std::move(lines_[i]);
      ++out;
    }
    lines_.resize(out);
    deleted_.assign(lines_.size(), false);
  }

  bool Anonymous(const std::string& label) const {
    return !label.empty() && (label.find_first_not_of('+') == std::string::npos ||
                              label.find_first_not_of('-') == std::string::npos);
  }
  // A label that code elsewhere can jump to, or that a program can name.
  bool Barrier(size_t i) const {
    return Fixed(i) || Anonymous(parsed_[i].label) || referenced_.count(parsed_[i].label) != 0;
  }
  // A label only the optimizer's own jumps and branches reach.
  bool Joinable(size_t i) const {
    const std::string& l = parsed_[i].label;
    return !Fixed(i) && !Anonymous(l) && escaped_.count(l) == 0 && duplicate_.count(l) == 0 &&
           patchedLabels_.count(l) == 0;
  }
  void NoteJump(const std::string& target, const Known& k) {
    auto it = nextIncoming_.find(target);
    if (it == nextIncoming_.end()) {
      nextIncoming_.emplace(target, k);
    } else {
      it->second = Known::Meet(it->second, k);
    }
  }

  bool Patched(size_t i) const {
    // The first instruction after a label whose operand bytes are written.
    for (size_t j = i; j-- > 0;) {
      if (parsed_[j].kind == LineKind::Blank) continue;
      return parsed_[j].kind == LineKind::Label && patchedLabels_.count(parsed_[j].label) != 0;
    }
    return false;
  }
  // An operand byte of an instruction in the lines ("_L8+1"): memory that
  // is code, never one of the variables' cells.
  bool CodeOperand(const std::string& operand) const {
    const size_t plus = operand.find('+');
    if (plus == std::string::npos) return false;
    const std::string rest = operand.substr(plus);
    if (rest != "+1" && rest != "+2") return false;
    auto it = labelIndex_.find(operand.substr(0, plus));
    return it != labelIndex_.end() && duplicate_.count(it->first) == 0;
  }
  bool VariableCell(const std::string& operand) const {
    std::string_view s = operand;
    const bool high = s.size() > 2 && s.substr(s.size() - 2) == "+1";
    if (high) s.remove_suffix(2);
    auto it = facts_.variables.find(std::string(s));
    return it != facts_.variables.end() && (!high || it->second);
  }

  // Whether a flag set before line i can still be read: `reads` names the
  // branches that read it, `kills` the instructions that set it anew.
  template <typename Reads, typename Kills>
  bool FlagLive(size_t i, Reads reads, Kills kills) const {
    for (size_t j = i + 1; j < lines_.size(); ++j) {
      if (deleted_[j]) continue;
      const Parsed& p = parsed_[j];
      if (p.kind == LineKind::Blank || p.kind == LineKind::Label) continue;
      if (Fixed(j) || p.kind == LineKind::Other) return true;
      const std::string& m = p.mnemonic;
      if (reads(m) || IsBranch(m) || m == "jmp" || m == "jsr" || m == "rts" || m == "rti" || m == "brk" ||
          m == "php") {
        return true;
      }
      if (kills(m)) return false;
    }
    return true;
  }
  // The instructions that set N and Z.
  static inline const std::unordered_set<std::string> kNZSets = {
      "lda", "ldx", "ldy", "and", "ora", "eor", "adc", "sbc", "cmp", "cpx", "cpy", "inc", "dec", "inx",
      "iny", "dex", "dey", "tax", "tay", "txa", "tya", "tsx", "pla", "asl", "lsr", "rol", "ror", "bit", "plp"};
  bool NzLive(size_t i) const {
    return FlagLive(
        i, [](const std::string&) { return false; }, [](const std::string& m) { return kNZSets.count(m) != 0; });
  }
  bool OverflowLive(size_t i) const {
    if (!overflowRead_) return false;
    return FlagLive(
        i, [](const std::string&) { return false; },
        [](const std::string& m) { return m == "adc" || m == "sbc" || m == "bit" || m == "clv" || m == "plp"; });
  }

  void Remove(size_t i) {
    if (apply_) deleted_[i] = true;
  }

  // Forward through each straight run of code, knowing register and flag
  // contents: drops loads of values a register holds, stores of values a
  // cell holds, additions and subtractions of zero that leave the carry as
  // it was, and branches decided by known flags.
  // At a label only jumps reach, what is known is what all the paths
  // there agree on: found by passes over the code until the states at
  // those labels settle (loops included), then applied in a last pass.
  bool TrackRegisters() {
    joins_ = true;
    incoming_.clear();
    apply_ = false;
    bool settled = false;
    for (int pass = 0; pass < 12 && !settled; ++pass) {
      TrackPass();
      settled = nextIncoming_ == incoming_;
      incoming_ = std::move(nextIncoming_);
    }
    joins_ = settled;
    apply_ = true;
    return TrackPass();
  }

  bool TrackPass() {
    nextIncoming_.clear();
    bool changed = false;
    Known k;
    for (size_t i = 0; i < lines_.size(); ++i) {
      const Parsed& p = parsed_[i];
      if (p.kind == LineKind::Blank || deleted_[i]) continue;
      if (p.kind == LineKind::Label) {
        if (!Barrier(i)) continue;
        if (joins_ && Joinable(i)) {
          auto it = incoming_.find(p.label);
          // No jump seen yet (a loop's first pass): only the fall-through.
          if (it != incoming_.end()) k = Known::Meet(k, it->second);
        } else {
          k = Known();
        }
        continue;
      }
      if (p.kind == LineKind::Other || Fixed(i) || Patched(i)) {
        k = Known();
        continue;
      }
      if (!k.reachable) k = Known();
      if (size_t last = PatchInOrder(i, k)) {
        changed = true;
        i = last;
        continue;
      }
      if (Instruction(i, p, k)) changed = true;
    }
    return changed;
  }

  // "lda M / sta P / lda N / sta Q" of one statement, where the
  // accumulator already holds the variable N and P and Q are operand bytes
  // of instructions, stores Q first: "sta Q / lda M / sta P", one load
  // fewer. The accumulator then ends holding M, so nothing may read it or
  // the flags. Returns the last line of the four, or 0.
  size_t PatchInOrder(size_t i, Known& k) {
    const Parsed& p = parsed_[i];
    if (p.mnemonic != "lda" || p.mode != Mode::Memory || !VariableCell(p.operand)) return 0;
    const size_t j = Next(i), l = Next(j), n = Next(l);
    if (n >= lines_.size()) return 0;
    for (size_t t : {j, l, n}) {
      if (Fixed(t) || parsed_[t].kind != LineKind::Instruction || lines_[t].origin != lines_[i].origin) return 0;
    }
    const Parsed &pj = parsed_[j], &pl = parsed_[l], &pn = parsed_[n];
    auto patch = [&](const Parsed& q) { return q.mnemonic == "sta" && q.mode == Mode::Memory && CodeOperand(q.operand); };
    if (!patch(pj) || !patch(pn) || pj.operand == pn.operand) return 0;
    if (pl.mnemonic != "lda" || pl.mode != Mode::Memory || !VariableCell(pl.operand) || !k.a.Holds(pl.operand)) {
      return 0;
    }
    if (NzLive(n) || RegLive(n + 1, 'a')) return 0;
    if (apply_) {
      const std::string first = "\tsta " + pn.operand, load = "\tlda " + p.operand, second = "\tsta " + pj.operand;
      lines_[i].text = first;
      lines_[j].text = load;
      lines_[l].text = second;
      Remove(n);
    }
    k.a = Reg{k.ValueOf(p.operand), {p.operand}, std::nullopt};
    k.SetNZ(k.a.value);
    return n;
  }

  Reg& RegOf(Known& k, char r) { return r == 'a' ? k.a : r == 'x' ? k.x : k.y; }

  // Applies line i to k; true when the line was removed or rewritten.
  bool Instruction(size_t i, const Parsed& p, Known& k) {
    const std::string& m = p.mnemonic;
    std::optional<int> imm = p.mode == Mode::Immediate ? ImmediateValue(p.operand) : std::nullopt;
    const bool cell = p.mode == Mode::Memory && VariableCell(p.operand);

    if (m == "lda" || m == "ldx" || m == "ldy") {
      Reg& r = RegOf(k, m[2]);
      if (((imm && r.value == imm) || (cell && r.Holds(p.operand))) && !NzLive(i)) {
        Remove(i);
        return true;
      }
      // A value another register holds is copied from it: shorter, and
      // from memory faster; the flags come out the same.
      if (imm || cell) {
        auto has = [&](const Reg& o) { return imm ? o.value == imm : o.Holds(p.operand); };
        std::string transfer;
        if (m == "lda" && has(k.x)) transfer = "txa";
        if (m == "lda" && transfer.empty() && has(k.y)) transfer = "tya";
        if (m != "lda" && has(k.a)) transfer = std::string("ta") + m[2];
        if (!transfer.empty()) {
          if (apply_) lines_[i].text = "\t" + transfer;
          r = RegOf(k, transfer[1]);
          k.SetNZ(r.value);
          return true;
        }
      }
      // X or Y one above or below the cell steps to it.
      if (cell && m != "lda") {
        const std::optional<int> d = k.OffsetTo(r, p.operand);
        if (d == 1 || d == 255) {
          if (apply_) lines_[i].text = std::string(d == 1 ? "\tde" : "\tin") + m[2];
          std::optional<int> v = k.ValueOf(p.operand);
          r = Reg{v, {p.operand}, std::nullopt};
          k.SetNZ(v);
          return true;
        }
      }
      if (imm) {
        r = Reg{imm, {}, std::nullopt};
      } else if (cell) {
        r = Reg{k.ValueOf(p.operand), {p.operand}, std::nullopt};
      } else {
        r = Reg();
      }
      k.SetNZ(r.value);
      return false;
    }
    if (m == "sta" || m == "stx" || m == "sty") {
      Reg& r = RegOf(k, m[2]);
      if (cell) {
        if (r.Holds(p.operand)) {
          Remove(i);
          return true;
        }
        k.ForgetCell(p.operand);
        r.cells.insert(p.operand);
        if (r.plus && r.plus->first != p.operand) k.related[p.operand] = *r.plus;
      } else if (!CodeOperand(p.operand)) {
        k.ForgetCells();
      }
      return false;
    }
    if (m == "tax" || m == "tay" || m == "txa" || m == "tya") {
      Reg& from = RegOf(k, m[1]);
      Reg& to = RegOf(k, m[2]);
      to = from;
      k.SetNZ(to.value);
      return false;
    }
    if (m == "inx" || m == "iny" || m == "dex" || m == "dey") {
      Reg& r = RegOf(k, m[2]);
      if (r.value) r.value = (*r.value + (m[0] == 'i' ? 1 : 255)) & 0xff;
      r.plus = Known::Added(r, m[0] == 'i' ? 1 : 255);
      r.cells.clear();
      k.SetNZ(r.value);
      return false;
    }
    if (m == "clc" || m == "sec") {
      if (k.carry == (m == "sec")) {
        Remove(i);
        return true;
      }
      k.carry = m == "sec";
      return false;
    }
    if (m == "nop" || m == "cli" || m == "sei" || m == "cld" || m == "clv" || m == "pha" || m == "php" || m == "txs") {
      return false;
    }
    if (m == "adc" || m == "sbc") {
      const bool add = m == "adc";
      // Adding 0 with the carry clear, or subtracting 0 with it set, leaves
      // the accumulator and the carry as they are.
      if (imm == 0 && k.carry == !add && !decimalMode_ && !NzLive(i) && !OverflowLive(i)) {
        Remove(i);
        return true;
      }
      if (imm && k.a.value && k.carry) {
        int r = add ? *k.a.value + *imm + (*k.carry ? 1 : 0) : *k.a.value - *imm - (*k.carry ? 0 : 1);
        k.a = Reg{r & 0xff, {}, std::nullopt};
        k.carry = add ? r > 0xff : r >= 0;
      } else if (imm && k.carry && !decimalMode_) {
        // The sum of a cell and a constant: the register is that cell plus d.
        const int d = add ? *imm + (*k.carry ? 1 : 0) : -*imm - (*k.carry ? 0 : 1);
        k.a = Reg{std::nullopt, {}, Known::Added(k.a, d)};
        k.carry.reset();
      } else {
        k.a = Reg();
        k.carry.reset();
      }
      if (decimalMode_) k.a.value.reset();
      k.SetNZ(k.a.value);
      return false;
    }
    if (m == "and" || m == "ora" || m == "eor") {
      // Or and exclusive or with 0, and with $ff, change nothing but N and Z.
      if (imm == (m == "and" ? 0xff : 0) && !NzLive(i)) {
        Remove(i);
        return true;
      }
      std::optional<int> v = imm ? imm : cell ? k.ValueOf(p.operand) : std::nullopt;
      if (v && k.a.value) {
        int a = *k.a.value;
        k.a = Reg{m == "and" ? a & *v : m == "ora" ? a | *v : a ^ *v, {}, std::nullopt};
      } else {
        k.a = Reg();
      }
      k.SetNZ(k.a.value);
      return false;
    }
    if (m == "cmp" || m == "cpx" || m == "cpy") {
      Reg& r = RegOf(k, m == "cmp" ? 'a' : m[2]);
      std::optional<int> v = imm ? imm : cell ? k.ValueOf(p.operand) : std::nullopt;
      if (v && r.value) {
        int d = *r.value - *v;
        k.carry = d >= 0;
        k.SetNZ(d & 0xff);
      } else {
        k.carry = imm == 0 ? std::optional<bool>(true) : std::nullopt;  // anything is at least 0
        k.zero.reset();
        k.negative.reset();
      }
      return false;
    }
    if (IsBranch(m)) return Branch(i, p, k);
    if (m == "asl" || m == "lsr" || m == "rol" || m == "ror" || m == "inc" || m == "dec") {
      if (p.mode == Mode::Implied) {
        if (m == "inc" || m == "dec") {
          k = Known();
          return false;
        }
        k.a = Reg();
        if (!p.operand.empty()) k.ForgetCell(p.operand);
      } else if (cell) {
        k.ForgetCell(p.operand);
      } else {
        k.ForgetCells();
      }
      if (m != "inc" && m != "dec") k.carry.reset();
      k.zero.reset();
      k.negative.reset();
      return false;
    }
    if (m == "bit") {
      k.zero.reset();
      k.negative.reset();
      return false;
    }
    if (m == "pla") {
      k.a = Reg();
      k.SetNZ(std::nullopt);
      return false;
    }
    if (m == "jmp" && p.mode == Mode::Memory) {
      NoteJump(p.operand, k);
      k = Known::Unreachable();
      return false;
    }
    if (m == "rts" || m == "rti" || m == "brk" || m == "jmp") {
      k = Known::Unreachable();
      return false;
    }
    // jsr and the rest: nothing is known afterwards.
    k = Known();
    return false;
  }

  // A branch whose flag is known is either dropped or made a jump.
  bool Branch(size_t i, const Parsed& p, Known& k) {
    const std::string& m = p.mnemonic;
    std::optional<bool> flag;
    bool takenWhenSet = true;
    if (m == "beq" || m == "bne") {
      flag = k.zero;
      takenWhenSet = m == "beq";
    } else if (m == "bcs" || m == "bcc") {
      flag = k.carry;
      takenWhenSet = m == "bcs";
    } else if (m == "bmi" || m == "bpl") {
      flag = k.negative;
      takenWhenSet = m == "bmi";
    }
    if (!flag) {
      // Taken, the flag is as the branch asks; not taken, the opposite.
      std::optional<bool>& f = m == "beq" || m == "bne" ? k.zero : m == "bcs" || m == "bcc" ? k.carry : k.negative;
      const bool known = m != "bvc" && m != "bvs";
      if (known) f = takenWhenSet;
      NoteJump(p.operand, k);
      if (known) f = !takenWhenSet;
      return false;
    }
    if (*flag != takenWhenSet) {
      Remove(i);
      return true;
    }
    NoteJump(p.operand, k);
    if (apply_) lines_[i].text = "\tjmp " + p.operand;
    k = Known::Unreachable();
    return true;
  }

  // The first line after i that is not blank and not deleted.
  size_t Next(size_t i) const {
    size_t j = i + 1;
    while (j < lines_.size() && (deleted_[j] || parsed_[j].kind == LineKind::Blank)) ++j;
    return j;
  }
  // The first instruction after label line i, skipping blank lines and labels.
  size_t CodeAfter(size_t i) const {
    size_t j = Next(i);
    while (j < lines_.size() && parsed_[j].kind == LineKind::Label) j = Next(j);
    return j;
  }
  // Whether `target` is one of the labels right after line i: a jump there
  // from line i goes nowhere.
  bool LabelAhead(size_t i, const std::string& target) const {
    for (size_t j = Next(i); j < lines_.size() && parsed_[j].kind == LineKind::Label; j = Next(j)) {
      if (parsed_[j].label == target) return true;
    }
    return false;
  }
  // A global label defined once in the lines.
  bool PlainLabel(const std::string& s) const {
    if (s.empty() || !IdentStart(s[0]) || s[0] == '.') return false;
    return std::all_of(s.begin(), s.end(), IdentChar) && labelIndex_.count(s) != 0 && duplicate_.count(s) == 0;
  }

  // Whether instruction p reads or sets register r ('a', 'x' or 'y').
  struct Use {
    bool reads = false, writes = false;
  };
  static Use UseOf(const Parsed& p, char r) {
    const std::string& m = p.mnemonic;
    std::string op;
    for (char c : p.operand) op += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Use u;
    if (r == 'c') {  // the carry
      static const std::unordered_set<std::string> kSets = {"clc", "sec", "cmp", "cpx", "cpy", "asl", "lsr", "plp"};
      u.reads = m == "adc" || m == "sbc" || m == "rol" || m == "ror" || m == "bcc" || m == "bcs" || m == "php";
      u.writes = u.reads || kSets.count(m) != 0;
      return u;
    }
    if (r == 'z') {  // N and Z
      u.reads = m == "beq" || m == "bne" || m == "bmi" || m == "bpl" || m == "php";
      u.writes = kNZSets.count(m) != 0;
      return u;
    }
    if (r == 'a') {
      static const std::unordered_set<std::string> kReads = {"sta", "adc", "sbc", "cmp", "and", "ora",
                                                             "eor", "tax", "tay", "pha", "bit"};
      const bool shift = m == "asl" || m == "lsr" || m == "rol" || m == "ror";
      u.reads = kReads.count(m) != 0 || (shift && p.mode == Mode::Implied);
      u.writes = u.reads ? m != "sta" && m != "cmp" && m != "bit" && m != "pha" && m != "tax" && m != "tay"
                         : m == "lda" || m == "txa" || m == "tya" || m == "pla";
      return u;
    }
    const std::string name(1, r);
    const bool indexed = (p.mode == Mode::Indexed && op.size() > 2 && op.substr(op.size() - 2) == "," + name) ||
                         (p.mode == Mode::Indirect && op.find(r == 'x' ? ",x)" : "),y") != std::string::npos);
    u.reads = indexed || m == "st" + name || m == "t" + name + "a" || m == "in" + name || m == "de" + name ||
              m == "cp" + name || (r == 'x' && m == "txs");
    u.writes = m == "ld" + name || m == "ta" + name || m == "in" + name || m == "de" + name || (r == 'x' && m == "tsx");
    return u;
  }

  // The label line an anonymous label operand of line j names ("+" the
  // next "+" label, "--" the last "--" label before it), or lines_.size().
  size_t AnonymousTarget(size_t j, const std::string& operand) const {
    if (!Anonymous(operand)) return lines_.size();
    if (operand[0] == '+') {
      for (size_t t = j + 1; t < lines_.size(); ++t) {
        if (parsed_[t].kind == LineKind::Label && parsed_[t].label == operand) return t;
      }
    } else {
      for (size_t t = j; t-- > 0;) {
        if (parsed_[t].kind == LineKind::Label && parsed_[t].label == operand) return t;
      }
    }
    return lines_.size();
  }

  // Whether register r may be read, on some path from line `from` on,
  // before it is set.
  bool RegLive(size_t from, char r) const {
    std::vector<size_t> todo{from};
    std::vector<bool> seen(lines_.size(), false);
    while (!todo.empty()) {
      size_t j = todo.back();
      todo.pop_back();
      for (;; ++j) {
        if (j >= lines_.size()) return true;
        if (seen[j]) break;
        seen[j] = true;
        const Parsed& p = parsed_[j];
        if (deleted_[j] || p.kind == LineKind::Blank || p.kind == LineKind::Label) continue;
        // Fixed instructions (inline assembler) are read as they are;
        // anything else may read any register.
        if (p.kind == LineKind::Other) return true;
        const std::string& m = p.mnemonic;
        // No code hands a value in X to the code a subroutine returns to:
        // a GOSUB's PASSING stores X right at the jsr, a FUNC its results
        // in variables.
        if ((m == "rts" || m == "rti") && r == 'x') break;
        if (m == "jsr" || m == "rts" || m == "rti" || m == "brk") return true;
        Use u = UseOf(p, r);
        if (u.reads) return true;
        if (u.writes) break;
        if (IsBranch(m) || m == "jmp") {
          if (p.mode != Mode::Memory) return true;
          const size_t to = PlainLabel(p.operand) ? labelIndex_.at(p.operand) : AnonymousTarget(j, p.operand);
          if (to >= lines_.size()) return true;
          if (m == "jmp") {
            j = to;
            continue;
          }
          todo.push_back(to);
        }
      }
    }
    return false;
  }

  // "lda #H / cmp M / bcc X / bne Y / (lda|cmp)... / jmp X / Y": the
  // equal case goes where the greater one does, so the loads and compares
  // between decide nothing (as the low byte compared with 0 in "WHILE k <
  // 8192"). It becomes "lda M / cmp #H / bcc Y / jmp X / Y", where nothing
  // at X or at Y reads the accumulator, the carry, N or Z.
  bool HighByteDecides() {
    bool changed = false;
    auto at = [&](size_t j, const char* m) {
      return j < lines_.size() && !Fixed(j) && parsed_[j].kind == LineKind::Instruction && parsed_[j].mnemonic == m;
    };
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (deleted_[i] || !at(i, "lda") || Patched(i) || parsed_[i].mode != Mode::Immediate) continue;
      const size_t i1 = Next(i), i2 = Next(i1), i3 = Next(i2);
      if (!at(i1, "cmp") || !at(i2, "bcc") || !at(i3, "bne")) continue;
      const Parsed &cmp = parsed_[i1], &less = parsed_[i2], &more = parsed_[i3];
      if (cmp.mode != Mode::Memory || !VariableCell(cmp.operand) || !PlainLabel(less.operand) ||
          !PlainLabel(more.operand)) {
        continue;
      }
      // The bcc may land on a label of the run itself, which only it names.
      auto onlyTheBcc = [&](const std::string& label) {
        if (label != less.operand || escaped_.count(label) != 0) return false;
        size_t uses = 0;
        for (size_t u = 0; u < lines_.size(); ++u) uses += !deleted_[u] && parsed_[u].operand == label;
        return uses == 1;
      };
      std::vector<size_t> dead;
      bool bccInRun = false;
      size_t j = Next(i3);
      for (; j < lines_.size(); j = Next(j)) {
        const Parsed& q = parsed_[j];
        if (q.kind == LineKind::Label && !Fixed(j) && !Anonymous(q.label) &&
            (referenced_.count(q.label) == 0 || onlyTheBcc(q.label))) {
          bccInRun = bccInRun || q.label == less.operand;
          dead.push_back(j);
          continue;
        }
        const bool quiet = at(j, "lda") || at(j, "cmp");
        if (!quiet || !(q.mode == Mode::Immediate || (q.mode == Mode::Memory && VariableCell(q.operand)))) break;
        dead.push_back(j);
      }
      if (!at(j, "jmp") || parsed_[j].mode != Mode::Memory || !PlainLabel(parsed_[j].operand) ||
          (parsed_[j].operand != less.operand && !bccInRun) || !LabelAhead(j, more.operand)) {
        continue;
      }
      const std::string exit = parsed_[j].operand;
      const size_t x = labelIndex_.at(exit), y = labelIndex_.at(more.operand);
      bool live = false;
      for (char r : {'a', 'c', 'z'}) live = live || RegLive(x, r) || RegLive(y, r);
      if (live) continue;
      const std::string high = parsed_[i].operand;
      lines_[i].text = "\tlda " + cmp.operand;
      lines_[i1].text = "\tcmp #" + high;
      // The jmp stays: the branch over it becomes "bcs X" where X is in reach.
      lines_[i2].text = "\tbcc " + more.operand;
      Remove(i3);
      for (size_t d : dead) Remove(d);
      changed = true;
      i = j;
    }
    return changed;
  }

  // "txa / sta P" stores X itself where nothing reads the accumulator or
  // the flags the transfer set.
  bool StoreFromRegister() {
    bool changed = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
      const Parsed& p = parsed_[i];
      if (deleted_[i] || Fixed(i) || Patched(i) || p.kind != LineKind::Instruction ||
          (p.mnemonic != "txa" && p.mnemonic != "tya")) {
        continue;
      }
      size_t j = Next(i);
      if (j >= lines_.size() || Fixed(j)) continue;
      const Parsed& q = parsed_[j];
      if (q.kind != LineKind::Instruction || q.mnemonic != "sta" || q.mode != Mode::Memory) continue;
      if (NzLive(j) || RegLive(j + 1, 'a')) continue;
      lines_[j].text = "\tst" + std::string(1, p.mnemonic[1]) + " " + q.operand;
      parsed_[j] = ParseLine(lines_[j].text);
      Remove(i);
      changed = true;
    }
    return changed;
  }

  // "clc / lda V / adc #1 / sta V" becomes "inc V" (and "sec / lda V /
  // sbc #1 / sta V" "dec V") where nothing reads the accumulator, the carry
  // or the overflow flag after: N and Z come out the same.
  bool StepInPlace() {
    if (decimalMode_) return false;
    bool changed = false;
    auto at = [&](size_t j, const char* m) {
      return j < lines_.size() && !Fixed(j) && !Patched(j) && parsed_[j].kind == LineKind::Instruction &&
             parsed_[j].mnemonic == m;
    };
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (deleted_[i] || !(at(i, "clc") || at(i, "sec"))) continue;
      const bool up = parsed_[i].mnemonic == "clc";
      const size_t load = Next(i), step = Next(load), store = Next(step);
      if (!at(load, "lda") || !at(step, up ? "adc" : "sbc") || !at(store, "sta")) continue;
      const std::string& v = parsed_[load].operand;
      if (parsed_[load].mode != Mode::Memory || !VariableCell(v) || parsed_[store].mode != Mode::Memory ||
          parsed_[store].operand != v || parsed_[step].mode != Mode::Immediate ||
          ImmediateValue(parsed_[step].operand) != 1) {
        continue;
      }
      if (RegLive(store + 1, 'a') || RegLive(store + 1, 'c') || OverflowLive(store)) continue;
      lines_[store].text = (up ? "\tinc " : "\tdec ") + v;
      parsed_[store] = ParseLine(lines_[store].text);
      Remove(i);
      Remove(load);
      Remove(step);
      changed = true;
      i = store;
    }
    return changed;
  }

  // A store into an instruction's operand byte (the compiler's own cell, as
  // "sta _L1+1" of a PEEK or POKE through a variable) that is stored again
  // before anything can run or read that instruction goes.
  bool DeadOperandStores() {
    bool changed = false;
    static const std::unordered_set<std::string> kStores = {"sta", "stx", "sty"};
    for (size_t i = 0; i < lines_.size(); ++i) {
      const Parsed& p = parsed_[i];
      if (deleted_[i] || Fixed(i) || Patched(i) || p.kind != LineKind::Instruction || kStores.count(p.mnemonic) == 0 ||
          p.mode != Mode::Memory || !CodeOperand(p.operand)) {
        continue;
      }
      for (size_t j = Next(i); j < lines_.size(); j = Next(j)) {
        const Parsed& q = parsed_[j];
        if (q.kind != LineKind::Instruction || Fixed(j)) break;
        const std::string& m = q.mnemonic;
        if (IsBranch(m) || m == "jmp" || m == "jsr" || m == "rts" || m == "rti" || m == "brk") break;
        // An indexed or indirect access may read the byte.
        if (q.mode == Mode::Indexed || q.mode == Mode::Indirect) break;
        if (q.operand != p.operand) continue;
        if (kStores.count(m) != 0) {
          Remove(i);
          changed = true;
        }
        break;
      }
    }
    return changed;
  }

  // "lda V / sta P..." whose value a later "lda" of V or of a P loads
  // again, with the X register free all the way: loaded into X and stored
  // from there (the same flags, the same cycles), so that the later load
  // becomes a transfer from X (and its store a store of X).
  bool LoadIntoX() {
    bool changed = false;
    auto instructionAt = [&](size_t j) {
      return j < lines_.size() && !Fixed(j) && !Patched(j) && parsed_[j].kind == LineKind::Instruction;
    };
    for (size_t i = 0; i < lines_.size(); ++i) {
      const Parsed& p = parsed_[i];
      if (deleted_[i] || !instructionAt(i) || p.mnemonic != "lda") continue;
      const bool imm = p.mode == Mode::Immediate && ImmediateValue(p.operand).has_value();
      if (!imm && !(p.mode == Mode::Memory && VariableCell(p.operand))) continue;
      std::vector<size_t> stores;
      std::set<std::string> cells;
      if (!imm) cells.insert(p.operand);
      size_t j = Next(i);
      for (; instructionAt(j) && parsed_[j].mnemonic == "sta" && parsed_[j].mode == Mode::Memory; j = Next(j)) {
        stores.push_back(j);
        if (VariableCell(parsed_[j].operand)) cells.insert(parsed_[j].operand);
      }
      // A store elsewhere makes what X holds unknown.
      auto known = [&](size_t t) { return VariableCell(parsed_[t].operand) || CodeOperand(parsed_[t].operand); };
      if (stores.empty() || !std::all_of(stores.begin(), stores.end(), known) || RegLive(i + 1, 'x') || RegLive(stores.back() + 1, 'a')) continue;
      // The later load, in straight code where X and the cells keep their values.
      bool found = false;
      for (; instructionAt(j); j = Next(j)) {
        const Parsed& q = parsed_[j];
        const std::string& m = q.mnemonic;
        if (IsBranch(m) || m == "jmp" || m == "jsr" || m == "rts" || m == "rti" || m == "brk" || UseOf(q, 'x').writes) {
          break;
        }
        if (m == "lda" && (imm ? q.mode == Mode::Immediate && q.operand == p.operand
                               : q.mode == Mode::Memory && cells.count(q.operand) != 0)) {
          found = true;
          break;
        }
        static const std::unordered_set<std::string> kWrites = {"sta", "stx", "sty", "inc", "dec",
                                                                "asl", "lsr", "rol", "ror"};
        if (kWrites.count(m) != 0 && q.mode != Mode::Implied) {
          if (q.mode != Mode::Memory) break;  // indexed or through a pointer: any cell
          if (!CodeOperand(q.operand)) cells.erase(q.operand);
        }
      }
      if (!found) continue;
      lines_[i].text = (imm ? "\tldx #" : "\tldx ") + p.operand;
      parsed_[i] = ParseLine(lines_[i].text);
      for (size_t t : stores) {
        lines_[t].text = "\tstx " + parsed_[t].operand;
        parsed_[t] = ParseLine(lines_[t].text);
      }
      changed = true;
    }
    return changed;
  }

  // Jumps to jumps go straight to the end; jumps and branches to the very
  // next line go; code after a jump up to the next label is unreachable.
  bool Jumps() {
    bool changed = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
      const Parsed& p = parsed_[i];
      if (deleted_[i] || Fixed(i) || p.kind != LineKind::Instruction) continue;
      const bool jmp = p.mnemonic == "jmp" && p.mode == Mode::Memory;
      if (jmp && PlainLabel(p.operand)) {
        std::string target = p.operand;
        for (int hops = 0; hops < 8; ++hops) {
          size_t t = CodeAfter(labelIndex_.at(target));
          if (t >= lines_.size() || Fixed(t) || Patched(t)) break;
          const Parsed& q = parsed_[t];
          if (q.mnemonic != "jmp" || q.mode != Mode::Memory || !PlainLabel(q.operand) || q.operand == target) break;
          target = q.operand;
        }
        if (target != p.operand) {
          lines_[i].text = "\tjmp " + target;
          parsed_[i] = ParseLine(lines_[i].text);
          changed = true;
        }
      }
      const std::string& to = parsed_[i].operand;
      const bool forward = PlainLabel(to) || (!to.empty() && to.find_first_not_of('+') == std::string::npos);
      if ((jmp || IsBranch(p.mnemonic)) && forward && LabelAhead(i, to) && !Patched(i)) {
        Remove(i);
        changed = true;
        continue;
      }
      const bool end = (jmp || p.mnemonic == "rts" || p.mnemonic == "rti") && !Patched(i);
      if (!end) continue;
      for (size_t j = Next(i); j < lines_.size(); j = Next(j)) {
        if (parsed_[j].kind != LineKind::Instruction || Fixed(j)) break;
        Remove(j);
        changed = true;
      }
    }
    return changed;
  }

  // The bytes between the end of line `from` and label line `to` (forward),
  // or from label line `to` to the end of line `from` (backward), counted
  // with every instruction at its largest; nothing when a line's size is
  // unknown. `skip` is a line counted as empty.
  std::optional<int> Distance(size_t from, size_t to, size_t skip) const {
    int sum = 0;
    size_t lo = to > from ? from + 1 : to;
    size_t hi = to > from ? to : from + 1;
    for (size_t j = lo; j < hi; ++j) {
      if (deleted_[j] || j == skip) continue;
      auto s = MaxSize(parsed_[j]);
      if (!s) return std::nullopt;
      sum += *s;
      if (sum > 200) return std::nullopt;
    }
    return sum;
  }

  // Whether the branch on line i may be made short without proof of its
  // reach: the assembler checks it, and its source line is not one the
  // assembler already found out of reach.
  bool MayGuess(size_t i) const {
    const int32_t origin = lines_[i].origin;
    return facts_.reachChecked && origin >= 0 && facts_.counted.count(origin) == 0;
  }

  // "bXX L / jmp T / L" becomes "bYY T" where T is surely in reach; a
  // branch to a jmp goes to the jmp's target where that is surely in reach.
  // Where the assembler checks the reach, both happen everywhere but on
  // the source lines it found out of reach before (MayGuess).
  void ShortenBranches() {
    for (size_t i = 0; i < lines_.size(); ++i) {
      const Parsed& p = parsed_[i];
      if (deleted_[i] || Fixed(i) || p.kind != LineKind::Instruction || !IsBranch(p.mnemonic)) continue;
      if (PlainLabel(p.operand)) {
        size_t t = CodeAfter(labelIndex_.at(p.operand));
        if (t < lines_.size() && !Fixed(t) && !Patched(t) && parsed_[t].mnemonic == "jmp" &&
            parsed_[t].mode == Mode::Memory && PlainLabel(parsed_[t].operand)) {
          size_t to = labelIndex_.at(parsed_[t].operand);
          auto d = Distance(i, to, lines_.size());
          const bool proven = d && (to > i ? *d <= 127 : *d <= 128);
          if (proven || MayGuess(i)) {
            lines_[i].text = "\t" + p.mnemonic + " " + parsed_[t].operand;
            lines_[i].guessed = lines_[i].guessed || !proven;
            parsed_[i] = ParseLine(lines_[i].text);
          }
        }
      }
      size_t j = Next(i);
      if (j >= lines_.size() || Fixed(j) || Patched(j)) continue;
      const Parsed& q = parsed_[j];
      if (q.mnemonic != "jmp" || q.mode != Mode::Memory || !PlainLabel(q.operand)) continue;
      const std::string& over = p.operand;
      bool lands = false;
      for (size_t l = Next(j); l < lines_.size() && parsed_[l].kind == LineKind::Label; l = Next(l)) {
        if (parsed_[l].label == over || (over == "+" && parsed_[l].label == "+")) lands = true;
      }
      if (!lands) continue;
      size_t t = labelIndex_.at(q.operand);
      auto d = Distance(i, t, j);
      // Forward: the bytes after the branch; backward: the bytes from the
      // label up to and including the branch itself.
      const bool proven = d && (t > i ? *d <= 127 : *d <= 128);
      if (!proven && !MayGuess(i)) continue;
      lines_[i].guessed = lines_[i].guessed || !proven;
      lines_[i].text = "\t" + InvertedBranch(p.mnemonic) + " " + q.operand;
      parsed_[i] = ParseLine(lines_[i].text);
      Remove(j);
    }
  }

  std::vector<AsmLine>& lines_;
  const Facts& facts_;
  bool decimalMode_ = false;
  bool joins_ = true;
  bool overflowRead_ = false;
  std::vector<Parsed> parsed_;
  std::vector<bool> deleted_;
  std::vector<bool> frozen_;
  std::unordered_set<std::string> referenced_;
  std::unordered_set<std::string> escaped_;  // named other than as the target of a jump
  bool apply_ = true;                        // false while only finding what is known
  std::unordered_map<std::string, Known> incoming_, nextIncoming_;
  std::unordered_set<std::string> patchedLabels_;
  std::unordered_map<std::string, size_t> labelIndex_;
  std::unordered_set<std::string> duplicate_;
};

}  // namespace

void Optimize(std::vector<AsmLine>& lines, const Facts& facts) { Optimizer(lines, facts).Run(); }

}  // namespace tvx::opt
