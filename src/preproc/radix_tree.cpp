#include "preproc/radix_tree.h"

#include <cstring>
#include <utility>

namespace tvx {

// A node is reached over the edge `edge` from its parent (the root's edge is
// empty). Children are kept sorted by the first byte of their edges; no two
// children share a first byte, and `firsts` mirrors those bytes so that a
// child is found by a binary search over a compact string.
struct RadixTree::Node {
  std::string edge;
  bool hasValue = false;
  std::string value;
  std::string firsts;
  std::vector<std::unique_ptr<Node>> children;

  // Index of the child whose edge starts with b, or the insertion point
  // (with *found false).
  size_t FindChild(unsigned char b, bool* found) const {
    size_t lo = 0, hi = firsts.size();
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      unsigned char m = static_cast<unsigned char>(firsts[mid]);
      if (m < b) {
        lo = mid + 1;
      } else if (m > b) {
        hi = mid;
      } else {
        *found = true;
        return mid;
      }
    }
    *found = false;
    return lo;
  }

  const Node* Child(unsigned char b) const {
    bool found = false;
    size_t i = FindChild(b, &found);
    return found ? children[i].get() : nullptr;
  }

  void InsertChild(size_t at, std::unique_ptr<Node> c) {
    firsts.insert(firsts.begin() + static_cast<std::ptrdiff_t>(at), c->edge[0]);
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(at), std::move(c));
  }

  void EraseChild(size_t at) {
    firsts.erase(at, 1);
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(at));
  }

  // Absorbs the only child: its edge is appended and its contents taken.
  void MergeWithOnlyChild() {
    std::unique_ptr<Node> c = std::move(children[0]);
    edge += c->edge;
    hasValue = c->hasValue;
    value = std::move(c->value);
    firsts = std::move(c->firsts);
    children = std::move(c->children);
  }
};

RadixTree::RadixTree() : root_(std::make_unique<Node>()) {}
RadixTree::~RadixTree() = default;
RadixTree::RadixTree(RadixTree&&) noexcept = default;
RadixTree& RadixTree::operator=(RadixTree&&) noexcept = default;

namespace {

size_t CommonPrefixLen(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

bool RadixTree::Insert(std::string_view key, std::string value) {
  Node* n = root_.get();
  size_t i = 0;
  for (;;) {
    if (i == key.size()) {
      bool isNew = !n->hasValue;
      n->hasValue = true;
      n->value = std::move(value);
      if (isNew) ++size_;
      return isNew;
    }
    bool found = false;
    size_t ci = n->FindChild(static_cast<unsigned char>(key[i]), &found);
    if (!found) {
      auto leaf = std::make_unique<Node>();
      leaf->edge = std::string(key.substr(i));
      leaf->hasValue = true;
      leaf->value = std::move(value);
      if (n == root_.get()) startBytes_[static_cast<unsigned char>(key[i])] = true;
      n->InsertChild(ci, std::move(leaf));
      ++size_;
      return true;
    }
    Node* c = n->children[ci].get();
    size_t common = CommonPrefixLen(c->edge, key.substr(i));
    if (common < c->edge.size()) {
      // Split the edge: a new node takes the shared part and adopts c.
      auto mid = std::make_unique<Node>();
      mid->edge = c->edge.substr(0, common);
      c->edge.erase(0, common);
      mid->firsts.push_back(c->edge[0]);
      mid->children.push_back(std::move(n->children[ci]));
      n->children[ci] = std::move(mid);
      c = n->children[ci].get();
    }
    n = c;
    i += common;
  }
}

bool RadixTree::Delete(std::string_view key) {
  // Remember the path so that emptied nodes can be pruned on the way back.
  std::vector<std::pair<Node*, size_t>> path;  // parent and child index
  Node* n = root_.get();
  size_t i = 0;
  while (i < key.size()) {
    bool found = false;
    size_t ci = n->FindChild(static_cast<unsigned char>(key[i]), &found);
    if (!found) return false;
    Node* c = n->children[ci].get();
    if (key.size() - i < c->edge.size() || key.compare(i, c->edge.size(), c->edge) != 0) return false;
    path.emplace_back(n, ci);
    n = c;
    i += c->edge.size();
  }
  if (!n->hasValue) return false;
  n->hasValue = false;
  n->value.clear();
  n->value.shrink_to_fit();
  --size_;

  if (path.empty()) return true;  // the root keeps its place
  auto [parent, ci] = path.back();
  if (n->children.empty()) {
    if (parent == root_.get()) startBytes_[static_cast<unsigned char>(n->edge[0])] = false;
    parent->EraseChild(ci);
    // The parent may now be a valueless pass-through node.
    if (parent != root_.get() && !parent->hasValue && parent->children.size() == 1) {
      parent->MergeWithOnlyChild();
    }
  } else if (n->children.size() == 1) {
    n->MergeWithOnlyChild();
  }
  return true;
}

const std::string* RadixTree::Get(std::string_view key) const {
  const Node* n = root_.get();
  size_t i = 0;
  while (i < key.size()) {
    const Node* c = n->Child(static_cast<unsigned char>(key[i]));
    if (c == nullptr) return nullptr;
    if (key.size() - i < c->edge.size() || key.compare(i, c->edge.size(), c->edge) != 0) return nullptr;
    n = c;
    i += c->edge.size();
  }
  return n->hasValue ? &n->value : nullptr;
}

bool RadixTree::LongestPrefix(std::string_view text, size_t* keyLen, const std::string** value) const {
  const Node* n = root_.get();
  bool found = n->hasValue;
  size_t bestLen = 0;
  const std::string* bestValue = found ? &n->value : nullptr;
  size_t i = 0;
  while (i < text.size()) {
    const Node* c = n->Child(static_cast<unsigned char>(text[i]));
    if (c == nullptr) break;
    size_t el = c->edge.size();
    if (text.size() - i < el || std::memcmp(text.data() + i, c->edge.data(), el) != 0) break;
    i += el;
    n = c;
    if (n->hasValue) {
      found = true;
      bestLen = i;
      bestValue = &n->value;
    }
  }
  if (found) {
    *keyLen = bestLen;
    *value = bestValue;
  }
  return found;
}

void RadixTree::Walk(const std::function<void(std::string_view key, const std::string& value)>& fn) const {
  std::string key;
  std::function<void(const Node*)> visit = [&](const Node* n) {
    size_t mark = key.size();
    key += n->edge;
    if (n->hasValue) fn(key, n->value);
    for (const auto& c : n->children) visit(c.get());
    key.resize(mark);
  };
  visit(root_.get());
}

}  // namespace tvx
