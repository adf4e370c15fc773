// Heap accounting for the memory counters of the benchmarks: replaces the global new and
// delete of the one benchmark program that includes it. Counting is off until switched on,
// so throughput runs do not pay for it.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace zerlinth::bench {

inline std::atomic<bool> heap_counting{false};
inline std::atomic<std::size_t> heap_live_bytes{0};
inline std::atomic<std::size_t> heap_peak_bytes{0};

inline void note_allocation(void* pointer) {
  if (pointer == nullptr || !heap_counting.load(std::memory_order_relaxed)) return;
  const std::size_t size = malloc_usable_size(pointer);
  const std::size_t now = heap_live_bytes.fetch_add(size) + size;
  std::size_t peak = heap_peak_bytes.load();
  while (now > peak && !heap_peak_bytes.compare_exchange_weak(peak, now)) {
  }
}

inline void note_release(void* pointer) {
  if (pointer != nullptr && heap_counting.load(std::memory_order_relaxed)) {
    heap_live_bytes.fetch_sub(malloc_usable_size(pointer));
  }
}

}  // namespace zerlinth::bench

// GCC cannot see that these replace the global pair and warns that malloc'd memory reaches
// delete; the pairing is correct.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  void* pointer = std::malloc(size == 0 ? 1 : size);
  if (pointer == nullptr) throw std::bad_alloc();
  zerlinth::bench::note_allocation(pointer);
  return pointer;
}
void operator delete(void* pointer) noexcept {
  zerlinth::bench::note_release(pointer);
  std::free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
  zerlinth::bench::note_release(pointer);
  std::free(pointer);
}
