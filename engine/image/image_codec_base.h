// The abstract picture codec: reads picture files into surfaces of the
// display's pixel type (or into raw buffers) and writes surfaces back. It
// owns the conversion tables every codec shares, built on first use.
#pragma once
#include <cstdint>

#include "engine/core/status.h"

class MemoryFile;
class Surface;

// Ordered-dither patterns: a pixel at pattern position (x parity, phase)
// is rounded up when its remainder exceeds the index of its position in the
// pattern. Positions not in a pattern are never rounded up.
inline constexpr int kDither5X[7] = {0, 0, 1, 1, 0, 0, 1};
inline constexpr int kDither5Phase[7] = {0, 2, 1, 3, 1, 3, 0};
inline constexpr int kDither6X[3] = {0, 1, 0};
inline constexpr int kDither6Y[3] = {0, 1, 1};

struct DitherRanks {
  uint32_t rank5[2][4];
  uint32_t rank6[2][2];
};
constexpr DitherRanks MakeDitherRanks() {
  DitherRanks r{};
  for (auto& row : r.rank5)
    for (auto& v : row) v = 8;
  for (auto& row : r.rank6)
    for (auto& v : row) v = 4;
  for (int k = 6; k >= 0; --k) r.rank5[kDither5X[k]][kDither5Phase[k]] = k;
  for (int k = 2; k >= 0; --k) r.rank6[kDither6X[k]][kDither6Y[k]] = k;
  return r;
}
inline constexpr DitherRanks kDitherRanks = MakeDitherRanks();
inline constexpr auto& kDitherRank5 = kDitherRanks.rank5;
inline constexpr auto& kDitherRank6 = kDitherRanks.rank6;

class ImageCodecBase {
 public:
  ImageCodecBase() = default;
  ImageCodecBase(const ImageCodecBase&) = delete;
  ImageCodecBase& operator=(const ImageCodecBase&) = delete;
  virtual ~ImageCodecBase();

  // Decodes into the caller's buffer: rows of target_pitch pixels of
  // pixel_type, target_rows of them.
  virtual EngineStatus DecodeInto(void* target, int pixel_type, int target_pitch, int target_rows,
                                  MemoryFile* file) = 0;
  virtual EngineStatus DecodeFileInto(void* target, int pixel_type, int target_pitch,
                                      int target_rows, const char* path) = 0;
  // Creates the surface at the picture's size and fills it. A failed load
  // leaves the surface released.
  virtual EngineStatus LoadSurface(Surface* surface, MemoryFile* file) = 0;
  virtual EngineStatus LoadSurfaceFile(Surface* surface, const char* path) = 0;
  virtual EngineStatus SaveSurface(MemoryFile* file, Surface* surface) = 0;
  virtual EngineStatus SaveFile(const char* path, Surface* surface) = 0;
  virtual EngineStatus GetSize(int* width, int* height, MemoryFile* file) = 0;
  virtual EngineStatus GetSizeFile(int* width, int* height, const char* path) = 0;

  // width x height RGB555 pixels (bit 15 ignored) to 0x00RRGGBB or
  // 0xFFRRGGBB, same pitch on both sides. 4 when the table cannot be made.
  virtual EngineStatus Rows555To32(uint32_t* target, const uint16_t* source, int width, int height);
  virtual EngineStatus Rows555To32Alpha(uint32_t* target, const uint16_t* source, int width,
                                        int height);

 protected:
  // Each kOk or kErrMemory.
  EngineStatus BuildTable32();
  EngineStatus BuildTable32Alpha();
  EngineStatus BuildQuantiseTables();

  // Ordered dither of one 8-bit component (quantise tables built).
  uint32_t Dither5(uint8_t v, int x, int y) const {
    const uint32_t level = quantise5_[v];
    const uint32_t remainder = scaled5_[v] - 8 * level;
    return level + (remainder > kDitherRank5[x & 1][(y + (x & 2)) & 3] ? 1 : 0);
  }
  uint32_t Dither6(uint8_t v, int x, int y) const {
    const uint32_t level = quantise6_[v];
    const uint32_t remainder = scaled6_[v] - 4 * level;
    return level + (remainder > kDitherRank6[x & 1][y & 1] ? 1 : 0);
  }

  uint32_t* table32_ = nullptr;        // RGB555 -> 0x00RRGGBB
  uint32_t* table32_alpha_ = nullptr;  // RGB555 -> 0xFFRRGGBB
  uint16_t* quantise5_ = nullptr;      // floor(31 v / 255)
  uint16_t* quantise6_ = nullptr;      // floor(63 v / 255)
  uint16_t* scaled5_ = nullptr;        // floor(248 v / 255)
  uint16_t* scaled6_ = nullptr;        // floor(252 v / 255)
};
