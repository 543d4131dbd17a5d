#include "compiler/openblocks.h"

#include <algorithm>

namespace tvx {

const char* BlockOpener(BlockKind kind) {
  switch (kind) {
    case BlockKind::If: return "IF";
    case BlockKind::While: return "WHILE";
    case BlockKind::For: return "FOR";
    case BlockKind::Switch: return "SWITCH";
    case BlockKind::Func: return "FUNC";
  }
  return "";
}

const char* BlockCloser(BlockKind kind) {
  switch (kind) {
    case BlockKind::If: return "ENDIF";
    case BlockKind::While: return "WEND";
    case BlockKind::For: return "NEXT";
    case BlockKind::Switch: return "ENDSWITCH";
    case BlockKind::Func: return "FEND";
  }
  return "";
}

void OpenBlocks::Close(BlockKind a, BlockKind b) {
  for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
    if (it->kind == a || it->kind == b) {
      blocks_.erase(std::next(it).base());
      return;
    }
  }
}

void OpenBlocks::CloseAll(BlockKind k) {
  blocks_.erase(std::remove_if(blocks_.begin(), blocks_.end(), [k](const OpenBlock& b) { return b.kind == k; }),
                blocks_.end());
}

}  // namespace tvx
