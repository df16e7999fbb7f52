// How the process holds its memory. A run touches every page of its arrays once, and on this
// kind of machine a first touch of a 4 KiB page costs tens of microseconds: at a few hundred
// orders the page faults of a run cost as much as its dense products. So freed memory stays in
// the process, and the heap that the run's arrays come from is offered to the kernel for
// transparent huge pages (one fault per 2 MiB).
#pragma once

namespace vexint {

// Keeps freed memory with malloc for the life of the process: no block is handed back to the
// kernel (its pages would fault in again at the next layer's arrays), and large blocks come
// from the heap rather than from mappings of their own. Call once, at the start of main.
void keep_freed_memory();

// Readies `bytes` of heap on transparent huge pages, starting at a 2 MiB boundary, for the
// allocations that follow. Only address space is taken: a page becomes resident when it is
// first written. Best effort: where the heap cannot grow or the kernel offers no huge pages,
// nothing changes but the speed.
void reserve_run_memory(double bytes);

}  // namespace vexint
