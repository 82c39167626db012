// Counts the program's heap allocations, for benchmarks that must show a path
// allocates nothing, and the bytes held through operator new (now and at the
// peak since the last reset), for benchmarks that report memory. Include it in
// exactly one file of a benchmark program: it replaces the global operator new
// and delete.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace bench_support {
inline std::atomic<std::uint64_t> allocations{0};
inline std::atomic<std::int64_t> live_bytes{0};
inline std::atomic<std::int64_t> peak_bytes{0};
inline std::uint64_t allocation_count() { return allocations.load(std::memory_order_relaxed); }
// Bytes held now (as malloc hands them out, with its rounding).
inline std::int64_t bytes_in_use() { return live_bytes.load(std::memory_order_relaxed); }
// The most held at once since the last `reset_peak_bytes`.
inline std::int64_t peak_bytes_in_use() { return peak_bytes.load(std::memory_order_relaxed); }
inline void reset_peak_bytes() { peak_bytes.store(bytes_in_use(), std::memory_order_relaxed); }
}  // namespace bench_support

// GCC takes the malloc/free pairing of a replaced operator new for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  bench_support::allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    const auto held = static_cast<std::int64_t>(malloc_usable_size(p));
    const std::int64_t now = bench_support::live_bytes.fetch_add(held, std::memory_order_relaxed) + held;
    std::int64_t peak = bench_support::peak_bytes.load(std::memory_order_relaxed);
    while (now > peak && !bench_support::peak_bytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  if (p) bench_support::live_bytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop
