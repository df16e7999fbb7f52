#include "driver/process_memory.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>

namespace vexint {

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;

// The part of the latest reservation below its 2 MiB boundary: allocated and never written.
void* reservation_head = nullptr;

}  // namespace

extern "C" {

// Link-time interposition (-Wl,--wrap=mmap) for the statically linked OpenBLAS, which takes its
// packing buffers as one large anonymous mapping: a product of a few hundred orders touches
// megabytes of it, page by page. Without the link option nothing calls this.
void* __real_mmap(void* addr, std::size_t length, int prot, int flags, int fd, off_t offset) __attribute__((weak));

void* __wrap_mmap(void* addr, std::size_t length, int prot, int flags, int fd, off_t offset) {
    void* p = __real_mmap(addr, length, prot, flags, fd, offset);
#ifdef MADV_HUGEPAGE
    if (p != MAP_FAILED && (flags & MAP_ANONYMOUS) && length >= 8 * huge_page) madvise(p, length, MADV_HUGEPAGE);
#endif
    return p;
}

}  // extern "C"

void keep_freed_memory() {
#ifdef __GLIBC__
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
#endif
}

void reserve_run_memory(double bytes) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    // Whole huge pages, at least one; a request that no address space holds is left alone.
    if (!(bytes < 0.25 * static_cast<double>(SIZE_MAX))) return;
    const std::size_t pages = bytes > 0.0 ? static_cast<std::size_t>(bytes) / huge_page + 1 : 1;
    const std::size_t size = pages * huge_page;
    // An earlier reservation's head may serve small blocks again.
    std::free(reservation_head);
    reservation_head = nullptr;
    // One huge page more, so that the reserved part can start at a 2 MiB boundary.
    char* block = static_cast<char*>(std::malloc(size + huge_page));
    if (!block) return;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t aligned = (start + huge_page - 1) & ~std::uintptr_t{huge_page - 1};
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    // Below the boundary the block shares its 2 MiB with memory in use, which keeps small pages
    // there. That head stays allocated; shrinking the block in place gives the rest back to
    // malloc as the top of the heap, which it hands out from the boundary on (less malloc's
    // 16-byte block header).
    const std::size_t head = aligned - start;
    if (head < 64) {
        std::free(block);
        return;
    }
    reservation_head = std::realloc(block, head - 16);
#else
    (void)bytes;
#endif
}

}  // namespace vexint
