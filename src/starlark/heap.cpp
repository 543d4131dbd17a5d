#include "starlark/heap.h"

#include "starlark/objects.h"

#include <vector>

namespace starlark {

int64_t liveValueBytes = 0;

namespace {

// Each generation is a circular list with a sentinel head.
struct GenList {
  Container* head = nullptr;
  size_t count = 0;
};

struct Sentinel final : Container {
  Sentinel() : Container(Kind::Cell, Unlinked{}) {}
  void Traverse(RefVisitor&) override {}
  void ClearRefs() override {}
};

struct Heap {
  Heap() {
    young.head = MakeSentinel();
    old.head = MakeSentinel();
  }
  static Container* MakeSentinel() {
    auto* s = new Sentinel();
    s->refs = kImmortalRefs;
    s->gcPrev = s;
    s->gcNext = s;
    return s;
  }
  GenList young;
  GenList old;
  size_t oldAtLastFull = 0;
  bool collecting = false;
};

Heap* heapInstance = nullptr;

Heap& GetHeap() {
  if (heapInstance == nullptr) heapInstance = new Heap();  // lives forever
  return *heapInstance;
}

void Link(GenList& g, Container* c) {
  Container* h = g.head;
  c->gcNext = h;
  c->gcPrev = h->gcPrev;
  h->gcPrev->gcNext = c;
  h->gcPrev = c;
  ++g.count;
}

void Unlink(Container* c) {
  c->gcPrev->gcNext = c->gcNext;
  c->gcNext->gcPrev = c->gcPrev;
  c->gcPrev = c->gcNext = nullptr;
}

constexpr uint8_t kOld = 1;         // gcFlags: in the old generation
constexpr uint8_t kCandidate = 2;   // gcFlags: in the set being collected
constexpr uint8_t kReachable = 4;   // gcFlags: found reachable

constexpr size_t kYoungThreshold = 20000;

// During a collection, gc_refs are kept in a side table indexed by position.
struct Work {
  std::vector<Container*> objs;
  std::vector<int64_t> refs;
};

thread_local Work* currentWork = nullptr;

// While collecting, a candidate's gcPrev holds its index in Work.
class Decrement final : public RefVisitor {
 public:
  void Visit(Object* o) override {
    if (!o->tracked) return;
    auto* c = static_cast<Container*>(o);
    if (!(c->gcFlags & kCandidate)) return;
    --currentWork->refs[reinterpret_cast<uintptr_t>(c->gcPrev)];
  }
};

class MarkReachable final : public RefVisitor {
 public:
  explicit MarkReachable(std::vector<Container*>* stack) : stack_(stack) {}
  void Visit(Object* o) override {
    if (!o->tracked) return;
    auto* c = static_cast<Container*>(o);
    if (!(c->gcFlags & kCandidate) || (c->gcFlags & kReachable)) return;
    c->gcFlags |= kReachable;
    stack_->push_back(c);
  }

 private:
  std::vector<Container*>* stack_;
};

}  // namespace

Container::Container(Kind k) : Object(k) {
  Heap& h = GetHeap();
  tracked = true;
  Link(h.young, this);
}

Container::~Container() {
  if (gcNext != nullptr) {
    Heap& h = GetHeap();
    if (gcFlags & kOld) {
      --h.old.count;
    } else {
      --h.young.count;
    }
    Unlink(this);
  }
}

void CollectCycles(bool full) {
  Heap& h = GetHeap();
  if (h.collecting) return;
  h.collecting = true;

  // Gather the candidates: the young list, plus the old one when full.
  Work work;
  auto gather = [&](GenList& g) {
    for (Container* c = g.head->gcNext; c != g.head; c = c->gcNext) work.objs.push_back(c);
  };
  gather(h.young);
  if (full) gather(h.old);

  // Number the candidates; while collecting, the list links are rebuilt
  // afterwards, so gcPrev holds the candidate number meanwhile.
  Container* youngHead = h.young.head;
  Container* oldHead = h.old.head;
  youngHead->gcNext = youngHead->gcPrev = youngHead;
  if (full) oldHead->gcNext = oldHead->gcPrev = oldHead;
  h.young.count = 0;
  if (full) h.old.count = 0;

  work.refs.resize(work.objs.size());
  for (size_t i = 0; i < work.objs.size(); ++i) {
    Container* c = work.objs[i];
    c->gcFlags |= kCandidate;
    c->gcPrev = reinterpret_cast<Container*>(static_cast<uintptr_t>(i));
    work.refs[i] = c->refs;
  }
  currentWork = &work;
  Decrement dec;
  for (Container* c : work.objs) c->Traverse(dec);

  std::vector<Container*> stack;
  MarkReachable mark(&stack);
  for (size_t i = 0; i < work.objs.size(); ++i) {
    Container* c = work.objs[i];
    if (work.refs[i] > 0 && !(c->gcFlags & kReachable)) {
      c->gcFlags |= kReachable;
      stack.push_back(c);
      while (!stack.empty()) {
        Container* top = stack.back();
        stack.pop_back();
        top->Traverse(mark);
      }
    }
  }
  currentWork = nullptr;

  // Survivors go to the old generation; the rest is garbage.
  std::vector<Container*> garbage;
  for (Container* c : work.objs) {
    bool reachable = (c->gcFlags & kReachable) != 0;
    c->gcFlags &= static_cast<uint8_t>(~(kCandidate | kReachable));
    if (reachable) {
      c->gcFlags |= kOld;
      Link(h.old, c);
    } else {
      c->gcFlags |= kOld;
      Link(h.old, c);  // unlinked again by its destructor
      garbage.push_back(c);
    }
  }
  // Keep the garbage alive while breaking its cycles, then let go.
  for (Container* c : garbage) IncRef(c);
  for (Container* c : garbage) c->ClearRefs();
  for (Container* c : garbage) DecRef(c);

  if (full) h.oldAtLastFull = h.old.count;
  h.collecting = false;
}

bool OldGenerationGrown(const Heap& h) { return h.old.count > 2 * h.oldAtLastFull + kYoungThreshold; }

void MaybeCollect() {
  Heap& h = GetHeap();
  if (h.young.count < kYoungThreshold) return;
  CollectCycles(OldGenerationGrown(h));
}

void CollectAfterRun() {
  Heap& h = GetHeap();
  CollectCycles(false);
  if (OldGenerationGrown(h)) CollectCycles(true);
}

HeapStats GetHeapStats() {
  Heap& h = GetHeap();
  return HeapStats{h.young.count, h.old.count};
}

// ---- freeing without recursion ----

namespace {
std::vector<Object*>* pendingFree = nullptr;
bool freeing = false;
}  // namespace

void ReleaseObject(Object* o) {
  if (freeing) {
    // Inside a destructor: queue it, the outermost release frees it.
    if (pendingFree == nullptr) pendingFree = new std::vector<Object*>();
    pendingFree->push_back(o);
    return;
  }
  freeing = true;
  delete o;
  while (pendingFree != nullptr && !pendingFree->empty()) {
    Object* p = pendingFree->back();
    pendingFree->pop_back();
    delete p;
  }
  freeing = false;
}

}  // namespace starlark
