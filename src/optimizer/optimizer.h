// The optimizer behind -O: rewrites the statements' assembler lines before
// ACME sees them. It works on a plain list of lines, each with its source
// origin and a mark for lines it must leave exactly as they are (ASM blocks,
// script and macro output, LABEL statements, code under #PRAGMA
// _P_OPTIMIZE 0). Lines are deleted or rewritten in place, never moved, so
// every line keeps its origin; no code moves across a label that anything
// can reach.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tvx::opt {

struct AsmLine {
  std::string text;
  int32_t origin = -1;  // index of the source line, or -1
  bool fixed = false;   // never changed, and a barrier to what is known
  uint32_t tag = 0;     // the caller's own mark, left alone and kept with the line
  bool guessed = false;  // out: a branch made short whose reach the assembler must confirm
};

struct Facts {
  // The program's ordinary variables (not absolute ones) and whether each
  // is a word: memory that only the program's own statements write, so a
  // register can be known to hold the value of `name` (or a word's `name+1`).
  std::unordered_map<std::string, bool> variables;
  // Further text that may name labels of the lines (the deferred ASM blocks):
  // a label named anywhere can be reached from elsewhere.
  std::vector<std::string> otherText;
  // The assembler checks every branch's reach (a build): a branch over a
  // jmp becomes the short inverted branch even where counting bytes cannot
  // prove the reach, and is marked `guessed`; the build makes the lines of
  // the source lines in `counted` again with only proven short branches
  // when the assembler finds one out of reach. Without it (compile alone)
  // every short branch is proven.
  bool reachChecked = false;
  std::unordered_set<int32_t> counted;
};

// Optimizes lines in place.
void Optimize(std::vector<AsmLine>& lines, const Facts& facts);

}  // namespace tvx::opt
