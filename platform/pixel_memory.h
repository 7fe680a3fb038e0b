// Memory for pictures' pixels.
#pragma once
#include <cstddef>
#include <cstdint>

namespace plat {

// Zeroed, cache-line aligned memory for bytes of pixels; null when there is
// none. Large pictures get huge pages where the system offers them: over a
// picture of small pages the raster operations lose up to half their speed
// to address translation.
uint8_t* AllocatePixels(size_t bytes);
// Gives back what AllocatePixels returned for the same byte count.
void FreePixels(uint8_t* pixels, size_t bytes);

// Pixels owned: count of T, zeroed when made, given back when destroyed;
// data() is null when there was no memory (or for an empty block).
template <class T>
class PixelBlock {
 public:
  PixelBlock() = default;
  explicit PixelBlock(size_t count)
      : bytes_(count * sizeof(T)), data_(reinterpret_cast<T*>(AllocatePixels(bytes_))) {}
  PixelBlock(PixelBlock&& other) noexcept : bytes_(other.bytes_), data_(other.data_) {
    other.data_ = nullptr;
  }
  PixelBlock& operator=(PixelBlock&& other) noexcept {
    if (this != &other) {
      FreePixels(reinterpret_cast<uint8_t*>(data_), bytes_);
      bytes_ = other.bytes_;
      data_ = other.data_;
      other.data_ = nullptr;
    }
    return *this;
  }
  PixelBlock(const PixelBlock&) = delete;
  PixelBlock& operator=(const PixelBlock&) = delete;
  ~PixelBlock() { FreePixels(reinterpret_cast<uint8_t*>(data_), bytes_); }
  T* data() const { return data_; }

 private:
  size_t bytes_ = 0;
  T* data_ = nullptr;
};

// The large pictures' way on its own: whole huge pages, aligned to one. The
// address sanitizer sees past the end of heap blocks only, so its builds keep
// pictures on the heap and reach this from tests alone.
uint8_t* MapPixels(size_t bytes);
void UnmapPixels(uint8_t* pixels, size_t bytes);

}  // namespace plat
