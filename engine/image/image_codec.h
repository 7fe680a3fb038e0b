// The game's picture codec: XIMG containers (a PNG with its fixed bytes
// stripped behind the magic "XIMG") decoded with libpng, BMP otherwise.
//
// The PNG inside holds the surface's bytes as they lie in memory (blue,
// green, red, top byte) in the channels PNG calls red, green, blue, alpha;
// other PNG tools see red and blue exchanged.
#pragma once
#include <cstdint>

#include "engine/image/bmp_codec.h"

struct png_struct_def;
struct png_info_def;

// Container layout: magic, IHDR data and CRC, the first IDAT length, then the
// PNG from the first IDAT data byte through the last IDAT CRC, then one 0.
constexpr uint32_t kXimgMinSize = 26;
// A container is this much shorter than its PNG.
constexpr uint32_t kXimgShrink = 27;

class ImageCodec : public BmpCodec {
 public:
  ImageCodec() = default;
  // The libpng structures never outlive the operation that made them.
  ~ImageCodec() override = default;

  // A container decodes into a surface of any of the pixel types 2, 3, 5
  // and 6 (32-bit pixels get 0 in their top byte); a file without the magic
  // is read as a BMP. kErrMemory for a container shorter than 26 bytes,
  // kErrPng for a damaged one (a PNG that is not 8-bit RGBA without
  // interlace, a libpng error or data cut short), kErrPixelType another pixel
  // type. A failed load leaves the surface released.
  EngineStatus LoadSurface(Surface* surface, MemoryFile* file) override;
  // Saving through the codec writes PNG and XIMG.
  EngineStatus SaveSurface(MemoryFile* file, Surface* surface) override {
    return SavePng(file, surface);
  }
  EngineStatus SaveFile(const char* path, Surface* surface) override {
    return SaveXimgFile(path, surface);
  }

  // Encodes a 32-bit surface as 8-bit RGBA PNG; the PNG's length is the
  // memory file's position afterwards (the file grows as the PNG needs).
  // kErrNoStorage surface not created, kErrPixelType not 32-bit, kErrPng
  // libpng failed.
  virtual EngineStatus SavePng(MemoryFile* file, Surface* surface);
  // Writes the surface as a container; ".xim" is added when the path's last
  // component has no '.'; 2 when the path would not fit 260 bytes.
  virtual EngineStatus SaveXimgFile(const char* path, Surface* surface);

  // 32-bit pixels (bytes blue, green, red, ignored) to RGB555 or RGB565 with
  // the ordered dither; the source runs top-down in rows of source_width.
  virtual EngineStatus Rows32To555(void* target, int target_pitch, int target_rows,
                                   const void* source, int source_width, int source_rows);
  virtual EngineStatus Rows32To565(void* target, int target_pitch, int target_rows,
                                   const void* source, int source_width, int source_rows);

  // One row of the above; y is the row's index from the top (quantise
  // tables built).
  void Row32To555(uint16_t* target, const uint8_t* source, int width, int y) const;
  void Row32To565(uint16_t* target, const uint8_t* source, int width, int y) const;

 protected:
  // The libpng structures of the operation under way (null outside one).
  png_struct_def* png_ = nullptr;
  png_info_def* info_ = nullptr;

 private:
  EngineStatus LoadXimg(Surface* surface, MemoryFile* file);
};
