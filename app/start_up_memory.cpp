#include "app/start_up_memory.h"

#include <QBackingStore>
#include <QImage>
#include <QWidget>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// By its first frame the program has written a little over 2 MiB of heap.
constexpr std::size_t kStartUpHeap = 3 << 20;
// Blocks up to this size come from the heap.
constexpr int kLargestHeapBlock = 1 << 20;

// Maps the pages of [begin, end) for writing. A kernel without the call
// (before Linux 5.14) refuses it, and the pages fault in as they are written.
void MapAhead(const void* begin, const void* end) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(begin) & ~(page - 1);
    const auto last = reinterpret_cast<std::uintptr_t>(end);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

}  // namespace

void MapStartUpHeap() {
    // The heap grows in large steps: in small ones it takes dozens of calls
    // while the program starts, each slow while the second core runs a thread
    // of this process. Memory freed later is still given back.
    mallopt(M_TOP_PAD, 16 << 20);
    // One heap for every thread, with the session's images in it, so that
    // the pages mapped below serve them all: each thread's own heap, and
    // each block given its own mapping, would be written page by page.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);

    // A block larger than the free space at the top makes the heap grow now,
    // by the step above, instead of in the middle of Qt's start.
    const struct mallinfo2 before = mallinfo2();
    char* const heap = static_cast<char*>(sbrk(0)) - before.arena;
    if (before.keepcost < kLargestHeapBlock / 2) {
        void* volatile block = std::malloc(before.keepcost + 4096);
        std::free(block);
    }
    MapAhead(heap, std::min(static_cast<char*>(sbrk(0)), heap + kStartUpHeap));
}

void MapBackingStore(QWidget& window) {
    QBackingStore* const store = window.backingStore();
    if (!store) return;
    // Qt sizes the store when it paints the first frame; sized already, it
    // is kept as it is.
    store->resize(window.size());
    const QPaintDevice* const device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image) return;
    const auto* const image = static_cast<const QImage*>(device);
    MapAhead(image->constBits(), image->constBits() + image->sizeInBytes());
}
