#pragma once

class QWidget;

// Start-up writes a few megabytes for the first time: the heap that Qt, the
// font configuration and the session fill, and the window's backing store.
// Each first write of a page is a page fault; mapping the pages ahead takes
// one system call for all of them, a small part of that cost. On virtual
// machines that trap to the hypervisor on every fault, the faults cost more
// than the work done in those pages.

// Sets the heap up for start-up and maps its first pages. First in main,
// before any thread starts.
void MapStartUpHeap();

// Sizes the window's backing store and maps it before the first frame is
// painted into it. Right after the window's show().
void MapBackingStore(QWidget& window);
