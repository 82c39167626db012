// Counts the program's heap allocations, for benchmarks that must show a path
// allocates nothing, and the bytes held through operator new (now and at the
// peak since the last reset), for benchmarks that report memory. Include it in
// exactly one file of a benchmark program: it replaces every form of the
// global operator new and delete (plain, array, sized, aligned, nothrow).
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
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

namespace bench_support {
// Every replaced operator new comes here and every operator delete goes to
// `release`: a program that replaces one form must replace all of them, or a
// block from the library's own new[] or aligned new reaches this free (or the
// other way round), which AddressSanitizer stops as a mismatch. Aligned blocks
// come from aligned_alloc, so free releases them too.
inline void* allocate(std::size_t size, std::size_t alignment) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;
  void* p = nullptr;
  if (alignment <= alignof(std::max_align_t)) {
    p = std::malloc(size);
  } else {
    // aligned_alloc wants a whole number of alignments.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    if (rounded >= size) p = std::aligned_alloc(alignment, rounded);
  }
  if (!p) return nullptr;
  const auto held = static_cast<std::int64_t>(malloc_usable_size(p));
  const std::int64_t now = live_bytes.fetch_add(held, std::memory_order_relaxed) + held;
  std::int64_t peak = peak_bytes.load(std::memory_order_relaxed);
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return p;
}
inline void* allocate_or_throw(std::size_t size, std::size_t alignment) {
  if (void* p = allocate(size, alignment)) return p;
  throw std::bad_alloc();
}
inline void release(void* p) noexcept {
  if (p) live_bytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
inline constexpr std::size_t plain = alignof(std::max_align_t);
}  // namespace bench_support

// GCC takes the malloc/free pairing of a replaced operator new for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) { return bench_support::allocate_or_throw(size, bench_support::plain); }
void* operator new[](std::size_t size) { return bench_support::allocate_or_throw(size, bench_support::plain); }
void* operator new(std::size_t size, std::align_val_t a) {
  return bench_support::allocate_or_throw(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return bench_support::allocate_or_throw(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return bench_support::allocate(size, bench_support::plain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return bench_support::allocate(size, bench_support::plain);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return bench_support::allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return bench_support::allocate(size, static_cast<std::size_t>(a));
}

void operator delete(void* p) noexcept { bench_support::release(p); }
void operator delete[](void* p) noexcept { bench_support::release(p); }
void operator delete(void* p, std::size_t) noexcept { bench_support::release(p); }
void operator delete[](void* p, std::size_t) noexcept { bench_support::release(p); }
void operator delete(void* p, std::align_val_t) noexcept { bench_support::release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { bench_support::release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { bench_support::release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { bench_support::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { bench_support::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { bench_support::release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { bench_support::release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { bench_support::release(p); }
#pragma GCC diagnostic pop
