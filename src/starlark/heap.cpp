#include "starlark/heap.h"

#include "starlark/objects.h"

#include <vector>

namespace starlark {

int64_t live_value_bytes = 0;

namespace {

// Each generation is a circular list with a sentinel head.
struct GenList {
  Container* head = nullptr;
  size_t count = 0;
};

struct Sentinel final : Container {
  Sentinel() : Container(Kind::kCell, Unlinked{}) {}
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
    s->gc_prev = s;
    s->gc_next = s;
    return s;
  }
  GenList young;
  GenList old;
  size_t old_at_last_full = 0;
  bool collecting = false;
};

Heap* heap_instance = nullptr;

Heap& GetHeap() {
  if (heap_instance == nullptr) heap_instance = new Heap();  // lives forever
  return *heap_instance;
}

void Link(GenList& g, Container* c) {
  Container* h = g.head;
  c->gc_next = h;
  c->gc_prev = h->gc_prev;
  h->gc_prev->gc_next = c;
  h->gc_prev = c;
  ++g.count;
}

void Unlink(Container* c) {
  c->gc_prev->gc_next = c->gc_next;
  c->gc_next->gc_prev = c->gc_prev;
  c->gc_prev = c->gc_next = nullptr;
}

constexpr uint8_t kOld = 1;         // gc_flags: in the old generation
constexpr uint8_t kCandidate = 2;   // gc_flags: in the set being collected
constexpr uint8_t kReachable = 4;   // gc_flags: found reachable

constexpr size_t kYoungThreshold = 20000;

// During a collection, gc_refs are kept in a side table indexed by position.
struct Work {
  std::vector<Container*> objs;
  std::vector<int64_t> refs;
};

thread_local Work* current_work = nullptr;

// While collecting, a candidate's gc_prev holds its index in Work.
class Decrement final : public RefVisitor {
 public:
  void Visit(Object* o) override {
    if (!o->tracked) return;
    auto* c = static_cast<Container*>(o);
    if (!(c->gc_flags & kCandidate)) return;
    --current_work->refs[reinterpret_cast<uintptr_t>(c->gc_prev)];
  }
};

class MarkReachable final : public RefVisitor {
 public:
  explicit MarkReachable(std::vector<Container*>* stack) : stack_(stack) {}
  void Visit(Object* o) override {
    if (!o->tracked) return;
    auto* c = static_cast<Container*>(o);
    if (!(c->gc_flags & kCandidate) || (c->gc_flags & kReachable)) return;
    c->gc_flags |= kReachable;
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
  if (gc_next != nullptr) {
    Heap& h = GetHeap();
    if (gc_flags & kOld) {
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
    for (Container* c = g.head->gc_next; c != g.head; c = c->gc_next) work.objs.push_back(c);
  };
  gather(h.young);
  if (full) gather(h.old);

  // Number the candidates; while collecting, the list links are rebuilt
  // afterwards, so gc_prev holds the candidate number meanwhile.
  Container* young_head = h.young.head;
  Container* old_head = h.old.head;
  young_head->gc_next = young_head->gc_prev = young_head;
  if (full) old_head->gc_next = old_head->gc_prev = old_head;
  h.young.count = 0;
  if (full) h.old.count = 0;

  work.refs.resize(work.objs.size());
  for (size_t i = 0; i < work.objs.size(); ++i) {
    Container* c = work.objs[i];
    c->gc_flags |= kCandidate;
    c->gc_prev = reinterpret_cast<Container*>(static_cast<uintptr_t>(i));
    work.refs[i] = c->refs;
  }
  current_work = &work;
  Decrement dec;
  for (Container* c : work.objs) c->Traverse(dec);

  std::vector<Container*> stack;
  MarkReachable mark(&stack);
  for (size_t i = 0; i < work.objs.size(); ++i) {
    Container* c = work.objs[i];
    if (work.refs[i] > 0 && !(c->gc_flags & kReachable)) {
      c->gc_flags |= kReachable;
      stack.push_back(c);
      while (!stack.empty()) {
        Container* top = stack.back();
        stack.pop_back();
        top->Traverse(mark);
      }
    }
  }
  current_work = nullptr;

  // Survivors go to the old generation; the rest is garbage.
  std::vector<Container*> garbage;
  for (Container* c : work.objs) {
    bool reachable = (c->gc_flags & kReachable) != 0;
    c->gc_flags &= static_cast<uint8_t>(~(kCandidate | kReachable));
    if (reachable) {
      c->gc_flags |= kOld;
      Link(h.old, c);
    } else {
      c->gc_flags |= kOld;
      Link(h.old, c);  // unlinked again by its destructor
      garbage.push_back(c);
    }
  }
  // Keep the garbage alive while breaking its cycles, then let go.
  for (Container* c : garbage) IncRef(c);
  for (Container* c : garbage) c->ClearRefs();
  for (Container* c : garbage) DecRef(c);

  if (full) h.old_at_last_full = h.old.count;
  h.collecting = false;
}

bool OldGenerationGrown(const Heap& h) { return h.old.count > 2 * h.old_at_last_full + kYoungThreshold; }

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
std::vector<Object*>* pending_free = nullptr;
bool freeing = false;
}  // namespace

void ReleaseObject(Object* o) {
  if (freeing) {
    // Inside a destructor: queue it, the outermost release frees it.
    if (pending_free == nullptr) pending_free = new std::vector<Object*>();
    pending_free->push_back(o);
    return;
  }
  freeing = true;
  delete o;
  while (pending_free != nullptr && !pending_free->empty()) {
    Object* p = pending_free->back();
    pending_free->pop_back();
    delete p;
  }
  freeing = false;
}

}  // namespace starlark
