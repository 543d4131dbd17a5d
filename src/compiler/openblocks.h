// The blocks the program has opened and not yet closed (IF, WHILE, FOR,
// SWITCH, FUNC), each with the index of its opening line, so that a block
// left open at the end or closed by the wrong word can be named.
//
// The label stacks of the context hold the labels of these blocks; this
// list only remembers where each one began. IF blocks, loops, SWITCH
// statements and functions are closed independently of each other, as the
// statements close them: ENDIF closes the innermost IF whatever loop was
// opened after it.
#pragma once

#include <cstdint>
#include <vector>

namespace tvx {

enum class BlockKind { If, While, For, Switch, Func };

// The keyword that opens a block of the kind, and the one that closes it.
const char* BlockOpener(BlockKind kind);
const char* BlockCloser(BlockKind kind);

struct OpenBlock {
  BlockKind kind = BlockKind::If;
  int32_t lineIndex = -1;  // the opening line in the compiled list; -1 when unknown
};

class OpenBlocks {
 public:
  void Open(BlockKind kind, int32_t lineIndex) { blocks_.push_back({kind, lineIndex}); }

  // The innermost open block of the given kinds, or nullptr.
  const OpenBlock* Innermost(BlockKind a, BlockKind b) const {
    for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
      if (it->kind == a || it->kind == b) return &*it;
    }
    return nullptr;
  }
  const OpenBlock* Innermost(BlockKind k) const { return Innermost(k, k); }

  // Closes the innermost open block of the given kinds, if there is one.
  void Close(BlockKind a, BlockKind b);
  void Close(BlockKind k) { Close(k, k); }
  // Closes every open block of the kind.
  void CloseAll(BlockKind k);

  // The blocks still open, innermost (most recently opened) first.
  std::vector<OpenBlock> InnermostFirst() const { return {blocks_.rbegin(), blocks_.rend()}; }
  bool Empty() const { return blocks_.empty(); }

 private:
  std::vector<OpenBlock> blocks_;  // in opening order
};

}  // namespace tvx
