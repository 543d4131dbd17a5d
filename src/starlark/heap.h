// Containers and the cycle collector.
//
// Reference counting frees acyclic data as soon as it is dropped. Values
// that refer to themselves (a list holding itself, a function stored in the
// globals it refers to) are found by a trial-deletion collector: every
// container is linked into a list; a collection
// subtracts the references that containers hold to each other from their
// counts, keeps whatever is still referenced from outside (and everything
// reachable from it), and breaks up the rest.
//
// New containers are "young"; survivors of a collection become "old". A
// young collection runs at the end of every ExecFile and when many
// containers were made since the last one; old containers are included
// when their number has doubled since the last full collection.
#pragma once

#include "starlark/value.h"

#include <cstddef>

namespace starlark {

class RefVisitor {
 public:
  virtual void Visit(Object* o) = 0;

 protected:
  ~RefVisitor() = default;
};

struct Container : Object {
  explicit Container(Kind k);
  ~Container() override;

  // For list heads of the collector only: not linked anywhere.
  struct Unlinked {};
  Container(Kind k, Unlinked) : Object(k) {}

  // Calls v.Visit for every heap object this container refers to.
  virtual void Traverse(RefVisitor& v) = 0;
  // Drops every reference to other objects (breaks cycles of garbage).
  virtual void ClearRefs() = 0;

  Container* gcPrev = nullptr;
  Container* gcNext = nullptr;
};

// Visits `v` if it is a heap value.
inline void VisitValue(RefVisitor& rv, const Value& v) {
  if (v.IsHeap()) rv.Visit(v.Obj());
}

// Runs a collection if enough containers were made since the last one.
// Safe at any point where every live object is held by a counted reference.
void MaybeCollect();
// Collects now; `full` includes the old generation.
void CollectCycles(bool full);
// Called at the end of a run: collects the young generation, and the old one
// too when it has grown much since the last full collection.
void CollectAfterRun();

struct HeapStats {
  size_t young = 0;
  size_t old = 0;
};
HeapStats GetHeapStats();

}  // namespace starlark
