// Heap set-up for a short compiler run.
#pragma once

namespace tvx {

// PrepareHeap makes the C heap grow in large steps, keeps large blocks on it
// instead of in separate mappings, never gives memory back during the run,
// and asks the kernel to back it with huge pages where it offers them. A
// compile touches a few megabytes once; taking them as a few huge pages
// instead of a thousand small ones saves most of the page-fault cost. The
// program's allocator calls it before the first block it takes from malloc;
// it only tunes the allocator, so it is safe anywhere.
void PrepareHeap();

}  // namespace tvx
