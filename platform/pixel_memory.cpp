#include "platform/pixel_memory.h"

#include <sys/mman.h>

#include <cstring>
#include <new>

namespace plat {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// Below this the picture spans too few pages to matter, and rounding up to
// whole huge pages would waste more than it holds.
constexpr size_t kLarge = size_t{1} << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLarge = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMapLarge = false;
#else
constexpr bool kMapLarge = true;
#endif
#else
constexpr bool kMapLarge = true;
#endif

size_t Mapped(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

bool IsMapped(size_t bytes) { return kMapLarge && bytes >= kLarge; }

}  // namespace

uint8_t* MapPixels(size_t bytes) {
  // Over-map by one huge page, then trim to an aligned run of whole ones, so
  // the kernel can back all of it with huge pages. Fresh mappings read as 0.
  const size_t size = Mapped(bytes == 0 ? 1 : bytes);
  void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto* base = static_cast<uint8_t*>(raw);
  const size_t head = (kHugePage - reinterpret_cast<uintptr_t>(base) % kHugePage) % kHugePage;
  if (head) munmap(base, head);
  munmap(base + head + size, kHugePage - head);
  uint8_t* p = base + head;
  madvise(p, size, MADV_HUGEPAGE);  // advice only: small pages still work
  return p;
}

void UnmapPixels(uint8_t* pixels, size_t bytes) {
  if (pixels) munmap(pixels, Mapped(bytes == 0 ? 1 : bytes));
}

uint8_t* AllocatePixels(size_t bytes) {
  if (IsMapped(bytes)) return MapPixels(bytes);
  auto* p = static_cast<uint8_t*>(
      ::operator new[](bytes == 0 ? 1 : bytes, std::align_val_t{64}, std::nothrow));
  if (p) std::memset(p, 0, bytes);
  return p;
}

void FreePixels(uint8_t* pixels, size_t bytes) {
  if (!pixels) return;
  if (IsMapped(bytes)) {
    UnmapPixels(pixels, bytes);
  } else {
    ::operator delete[](pixels, std::align_val_t{64});
  }
}

}  // namespace plat
