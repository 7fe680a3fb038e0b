// Uncompressed BMP pictures: 16-bit (always taken as RGB555) and 24-bit
// rows read into RGB555, RGB565 or 32-bit pixels, with an ordered dither
// where 8-bit components shrink; any surface written as a 24-bit BMP.
#pragma once
#include <cstdint>

#include "engine/image/image_codec_base.h"

class BmpCodec : public ImageCodecBase {
 public:
  // Reads from offset 0. kErrNull null argument or a surface without a
  // device, kErrNotBmp not a BMP (signature, or headers or rows outside the
  // file), kErrBmpDepth a depth other than 16 or 24 or no converter for the
  // device's pixel type, kErrArgument a size no surface may have; the memory
  // file's and the surface's codes pass through.
  EngineStatus LoadSurface(Surface* surface, MemoryFile* file) override;
  EngineStatus LoadSurfaceFile(Surface* surface, const char* path) override;
  // As LoadSurface into the caller's buffer; kErrArgument for a pixel type
  // outside 1..6.
  EngineStatus DecodeInto(void* target, int pixel_type, int target_pitch, int target_rows,
                          MemoryFile* file) override;
  EngineStatus DecodeFileInto(void* target, int pixel_type, int target_pitch, int target_rows,
                              const char* path) override;
  // The whole 24-bit BMP (54 + height x padded row bytes), position left at
  // its end. kErrNoStorage surface not created, kErrPixelType pixel type
  // outside 2..6.
  EngineStatus SaveSurface(MemoryFile* file, Surface* surface) override;
  // ".bmp" is added when the path's last component has no '.'; kErrArgument
  // when the path would not fit 260 bytes.
  EngineStatus SaveFile(const char* path, Surface* surface) override;
  // Reads the headers at the file's current position.
  EngineStatus GetSize(int* width, int* height, MemoryFile* file) override;
  EngineStatus GetSizeFile(int* width, int* height, const char* path) override;

  // Converts rows of a bottom-up BMP of source_depth bits into pixel_type;
  // kErrBmpDepth for a combination without a converter.
  virtual EngineStatus ConvertRows(int pixel_type, void* target, int target_pitch,
                                   int target_rows, int source_depth, const void* source,
                                   int source_width, int source_rows);
  // Each converts min(target rows, source rows) rows of min(target pitch,
  // source width) pixels; target row i takes source row rows - 1 - i, source
  // rows padded to 4 bytes. 4 when a table cannot be made.
  virtual EngineStatus Rows16To555(void* target, int target_pitch, int target_rows,
                                   const void* source, int source_width, int source_rows);
  virtual EngineStatus Rows16To565(void* target, int target_pitch, int target_rows,
                                   const void* source, int source_width, int source_rows);
  virtual EngineStatus Rows16To32(void* target, int target_pitch, int target_rows,
                                  const void* source, int source_width, int source_rows);
  virtual EngineStatus Rows24To555(void* target, int target_pitch, int target_rows,
                                   const void* source, int source_width, int source_rows);
  virtual EngineStatus Rows24To565(void* target, int target_pitch, int target_rows,
                                   const void* source, int source_width, int source_rows);
  virtual EngineStatus Rows24To32(void* target, int target_pitch, int target_rows,
                                  const void* source, int source_width, int source_rows);
};
