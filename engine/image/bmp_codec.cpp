/*
 * Converts between BMP files held in a MemoryFile and pixel rows in a surface or a caller's
 * buffer. Loading checks the headers and that the stored rows lie inside the file, sizes the
 * surface, then picks a row converter by source depth and target pixel type; 16 and 24 bits are
 * read, and writing is 24 bits only. Stored rows run bottom to top, so both directions flip them.
 * The parsed picture points into the file's own memory, so the file must stay alive and unchanged
 * until conversion ends.
 */
#include "engine/image/bmp_codec.h"

#include <cstring>
#include <string>

#include "engine/core/memory_file.h"
#include "engine/graphics/display_device.h"
#include "engine/graphics/surface.h"
#include "engine/image/picture_path.h"
#include "platform/rgb555.h"

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kHeaderBytes = kFileHeaderBytes + 40;
// About 72 dots per inch: 2834 x 0.0254 is 71.98.
constexpr int32_t kPixelsPerMetre = 2834;

// Built from bytes because header fields such as the one at offset 10 are not aligned, and so that
// the result does not depend on the machine's byte order. Each byte is widened first, since
// shifting an int left by 24 could reach the sign bit.
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Bytes of one stored row: the pixel bytes rounded up to a multiple of 4.
size_t PaddedRow(int width, int bytes_per_pixel) {
  // Five 24-bit pixels take 15 bytes: 15 + 3 with the low two bits cleared is 16.
  return (static_cast<size_t>(width) * static_cast<size_t>(bytes_per_pixel) + 3) & ~size_t{3};
}

// The two headers at the current position. 30 when they are cut short or
// the signature is not "BM".
EngineStatus ReadHeaders(MemoryFile* file, uint8_t* header) {
  uint32_t got = 0;
  EngineStatus status = file->Read(header, kHeaderBytes, &got);
  if (status != kOk) return status;
  if (got < kHeaderBytes || header[0] != 'B' || header[1] != 'M') return kErrNotBmp;
  return kOk;
}

struct BmpPicture {
  int width = 0;
  int height = 0;
  int depth = 0;
  const uint8_t* rows = nullptr;  // the stored rows, bottom row first
};

// Reads and checks a whole BMP from offset 0 for conversion into pixels of
// target_bytes bytes: depth, a size a surface may have, and every stored row
// inside the file.
EngineStatus ParseBmp(MemoryFile* file, int target_bytes, BmpPicture* picture) {
  EngineStatus status = file->Seek(0);
  if (status != kOk) return status;
  uint8_t header[kHeaderBytes];
  status = ReadHeaders(file, header);
  if (status != kOk) return status;
  // BMP keeps the pixel offset at byte 10, width at 18, height at 22 and bits per pixel at 28.
  // Going by the offset lets a file with a gap before its pixels still be read.
  const uint32_t offset = Le32(header + 10);
  const int width = static_cast<int32_t>(Le32(header + 18));
  // A negative height marks a top-down BMP; CheckSurfaceSize refuses it, so the later code can
  // rely on bottom-up rows and on height - 1 not going below zero.
  const int height = static_cast<int32_t>(Le32(header + 22));
  const int depth = Le16(header + 28);
  if (depth != 16 && depth != 24) return kErrBmpDepth;
  // An unknown target type has 0 bytes, which would switch the area limit off, so it counts as 1
  // here; the type itself is judged later, in ConvertRows.
  status = CheckSurfaceSize(width, height, width, target_bytes > 0 ? target_bytes : 1);
  if (status != kOk) return status;
  const uint64_t pixel_bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(depth / 8);
  // The last row need not carry its padding: 5 x 2 pixels of 24 bits at offset 54 need 54 + 16 +
  // 15 = 85 bytes, though a fully padded file has 86. The sum is 64-bit because an offset near the
  // top of its 32-bit range would otherwise wrap and pass.
  const uint64_t end = uint64_t{offset} +
                       static_cast<uint64_t>(height - 1) * PaddedRow(width, depth / 8) +
                       pixel_bytes;
  if (end > file->Size()) return kErrNotBmp;
  picture->width = width;
  picture->height = height;
  picture->depth = depth;
  picture->rows = file->Data() + offset;
  return kOk;
}

// Rows and pixels a converter touches.
struct RowSpan {
  int rows;
  int pixels;
};
// Clips to the smaller of target and source, so a converter neither writes past a target row nor
// reads past a stored one: an 800-pixel row into a pitch of 640 gives 640. A negative count
// becomes an empty span, and nothing is written.
RowSpan Span(int target_pitch, int target_rows, int source_width, int source_rows) {
  int rows = target_rows < source_rows ? target_rows : source_rows;
  int pixels = target_pitch < source_width ? target_pitch : source_width;
  if (rows < 0 || pixels < 0) return {0, 0};
  return {rows, pixels};
}

// Source row that target row i takes (rows stored bottom-up).
const uint8_t* SourceRow(const void* source, int source_rows, int i, size_t padded) {
  // Counts back from the full source height, not the clipped one, so a shorter target receives the
  // top of the picture. With 480 rows, target row 0 takes stored row 479.
  return static_cast<const uint8_t*>(source) + static_cast<size_t>(source_rows - 1 - i) * padded;
}

template <class T>
T* TargetRow(void* target, int target_pitch, int i) {
  return static_cast<T*>(target) + static_cast<size_t>(i) * static_cast<size_t>(target_pitch);
}

}  // namespace

// The device's pixel type decides the size check and normally the conversion. After Create only
// the byte widths are compared, so a 16-bit surface on a 16-bit device is filled in the device's
// format. A null argument or a missing device returns before the surface is touched; any later
// failure leaves it released.
EngineStatus BmpCodec::LoadSurface(Surface* surface, MemoryFile* file) {
  if (!surface || !file || !surface->Device()) return kErrNull;
  int pixel_type = surface->Device()->GetPixelType();
  BmpPicture picture;
  EngineStatus status = ParseBmp(file, BytesPerPixel(pixel_type), &picture);
  if (status == kOk) status = surface->Create(picture.width, picture.height);
  // A 32-bit canvas of the RGB555 device takes 32-bit rows: pixels of the
  // device's size would not fill it, nor would wider ones fit a narrower one.
  if (status == kOk && BytesPerPixel(pixel_type) != BytesPerPixel(surface->GetPixelType())) {
    pixel_type = surface->GetPixelType();
  }
  if (status == kOk) {
    void* bits = surface->GetBits();
    if (!bits) {
      status = surface->LastError();
      if (status == kOk) status = kErrNoPixels;
    } else {
      status = ConvertRows(pixel_type, bits, surface->Pitch(), surface->Height(), picture.depth,
                           picture.rows, picture.width, picture.height);
      // ReleaseBits runs even when conversion failed, but its status is reported only if nothing
      // went wrong earlier.
      EngineStatus released = surface->ReleaseBits();
      if (status == kOk) status = released;
    }
  }
  // Never leave a picture half decoded.
  if (status != kOk) surface->Release();
  return status;
}

EngineStatus BmpCodec::LoadSurfaceFile(Surface* surface, const char* path) {
  if (!surface || !path) return kErrNull;
  MemoryFile file;
  EngineStatus status = file.LoadFromFile(path, 0);
  if (status != kOk) {
    surface->Release();
    return status;
  }
  // Virtual: a derived codec reads its own formats from the file too.
  return LoadSurface(surface, &file);
}

// The target must hold target_rows rows of target_pitch pixels; larger pictures are clipped to
// that. The 8-bit and 24-bit types pass the range check but have no converter, so they end in
// kErrBmpDepth. A file that fails ParseBmp leaves the target unwritten.
EngineStatus BmpCodec::DecodeInto(void* target, int pixel_type, int target_pitch, int target_rows,
                                  MemoryFile* file) {
  if (!target || !file) return kErrNull;
  if (pixel_type < kPixel8 || pixel_type > kPixel32Alpha) return kErrArgument;
  BmpPicture picture;
  EngineStatus status = ParseBmp(file, BytesPerPixel(pixel_type), &picture);
  if (status != kOk) return status;
  return ConvertRows(pixel_type, target, target_pitch, target_rows, picture.depth, picture.rows,
                     picture.width, picture.height);
}

EngineStatus BmpCodec::DecodeFileInto(void* target, int pixel_type, int target_pitch,
                                      int target_rows, const char* path) {
  if (!target || !path) return kErrNull;
  MemoryFile file;
  EngineStatus status = file.LoadFromFile(path, 0);
  if (status != kOk) return status;
  return DecodeInto(target, pixel_type, target_pitch, target_rows, &file);
}

// Reads from the current position without seeking, unlike ParseBmp, so the caller must have the
// file at its header. The sizes are returned as stored, unchecked: they can be zero, negative or
// too large for a surface. Either output may be null, and neither is written on failure.
EngineStatus BmpCodec::GetSize(int* width, int* height, MemoryFile* file) {
  if (!file) return kErrNull;
  uint8_t header[kHeaderBytes];
  EngineStatus status = ReadHeaders(file, header);
  if (status != kOk) return status;
  if (width) *width = static_cast<int32_t>(Le32(header + 18));
  if (height) *height = static_cast<int32_t>(Le32(header + 22));
  return kOk;
}

EngineStatus BmpCodec::GetSizeFile(int* width, int* height, const char* path) {
  if (!path) return kErrNull;
  MemoryFile file;
  EngineStatus status = file.LoadFromFile(path, 0);
  if (status != kOk) return status;
  return GetSize(width, height, &file);
}

// Writes an uncompressed 24-bit bottom-up BMP whatever the surface's format. The checks and
// GetBits come before the file is emptied, so a refusal up to there leaves its old contents. Once
// GetBits has succeeded, each way out calls ReleaseBits.
EngineStatus BmpCodec::SaveSurface(MemoryFile* file, Surface* surface) {
  if (!file || !surface) return kErrNull;
  if (surface->Flags() == 0) return kErrNoStorage;
  const int type = surface->GetPixelType();
  if (type < kPixelRgb555 || type > kPixel32Alpha) return kErrPixelType;
  const int width = surface->Width();
  const int height = surface->Height();
  const int pitch = surface->Pitch();
  if (width <= 0 || height <= 0 || pitch < width) return kErrArgument;
  const size_t padded = PaddedRow(width, 3);
  const uint64_t total = kHeaderBytes + static_cast<uint64_t>(height) * padded;
  if (total > UINT32_MAX) return kErrArgument;

  const uint8_t* bits = static_cast<const uint8_t*>(surface->GetBits());
  if (!bits) {
    EngineStatus error = surface->LastError();
    return error != kOk ? error : kErrNoPixels;
  }
  file->Free();
  file->Allocate(static_cast<uint32_t>(total));
  uint8_t* out = file->Data();
  if (!out) {
    surface->ReleaseBits();
    return kErrMemory;
  }

  uint8_t* h = out;
  // Zero is the right value for the fields not set below: no compression, no palette, and an image
  // size that may be 0 for uncompressed rows.
  std::memset(h, 0, kHeaderBytes);
  h[0] = 'B';
  h[1] = 'M';
  PutLe32(h + 2, static_cast<uint32_t>(total));
  PutLe32(h + 10, kHeaderBytes);
  PutLe32(h + 14, 40);
  PutLe32(h + 18, static_cast<uint32_t>(width));
  PutLe32(h + 22, static_cast<uint32_t>(height));
  PutLe16(h + 26, 1);
  PutLe16(h + 28, 24);
  PutLe32(h + 38, kPixelsPerMetre);
  PutLe32(h + 42, kPixelsPerMetre);

  const size_t bytes = static_cast<size_t>(BytesPerPixel(type));
  for (int j = 0; j < height; ++j) {
    // File row j is surface row height - 1 - j. Pitch is in pixels, so it is scaled by the pixel
    // size, and stepping by it skips the surface's row padding.
    const uint8_t* src = bits + static_cast<size_t>(height - 1 - j) * pitch * bytes;
    uint8_t* dst = out + kHeaderBytes + static_cast<size_t>(j) * padded;
    for (int x = 0; x < width; ++x, dst += 3) {
      switch (type) {
        case kPixelRgb555: {
          uint16_t v;
          std::memcpy(&v, src + x * 2, 2);
          const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
          dst[0] = static_cast<uint8_t>(plat::Widen5(b));
          dst[1] = static_cast<uint8_t>(g * 8);  // green keeps its low three bits clear
          dst[2] = static_cast<uint8_t>(plat::Widen5(r));
          break;
        }
        case kPixelRgb565: {
          uint16_t v;
          std::memcpy(&v, src + x * 2, 2);
          const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
          dst[0] = static_cast<uint8_t>(plat::Widen5(b));
          dst[1] = static_cast<uint8_t>(g * 4);
          dst[2] = static_cast<uint8_t>(plat::Widen5(r));
          break;
        }
        case kPixel24:
          std::memcpy(dst, src + x * 3, 3);
          break;
        default:  // 32-bit: blue, green, red; the top byte is dropped
          std::memcpy(dst, src + x * 4, 3);
          break;
      }
    }
    // dst now stands just past the last pixel, so this clears the 0 to 3 padding bytes: one for a
    // width of 5, none for 4.
    std::memset(dst, 0, out + kHeaderBytes + static_cast<size_t>(j + 1) * padded - dst);
  }
  // Position at the end, so that SaveToFile(path, 0) writes the whole file
  // (the seek reports the clamp to the end, which is what we want).
  file->Seek(static_cast<uint32_t>(total));
  return surface->ReleaseBits();
}

EngineStatus BmpCodec::SaveFile(const char* path, Surface* surface) {
  if (!path || !surface) return kErrNull;
  std::string full;
  EngineStatus status = PicturePathWithExtension(path, ".bmp", &full);
  if (status != kOk) return status;
  MemoryFile file;
  // The qualified name bypasses any override, so the .bmp path gets BMP data even from a derived
  // codec.
  status = BmpCodec::SaveSurface(&file, surface);
  if (status != kOk) return status;
  return file.SaveToFile(full.c_str(), 0);
}

// Both 32-bit types share a converter. A pair without one returns kErrBmpDepth with the target
// untouched, also when it is the pixel type that is unsupported.
EngineStatus BmpCodec::ConvertRows(int pixel_type, void* target, int target_pitch,
                                   int target_rows, int source_depth, const void* source,
                                   int source_width, int source_rows) {
  if (source_depth == 16) {
    switch (pixel_type) {
      case kPixelRgb555:
        return Rows16To555(target, target_pitch, target_rows, source, source_width, source_rows);
      case kPixelRgb565:
        return Rows16To565(target, target_pitch, target_rows, source, source_width, source_rows);
      case kPixel32:
      case kPixel32Alpha:
        return Rows16To32(target, target_pitch, target_rows, source, source_width, source_rows);
      default:
        break;
    }
  } else if (source_depth == 24) {
    switch (pixel_type) {
      case kPixelRgb555:
        return Rows24To555(target, target_pitch, target_rows, source, source_width, source_rows);
      case kPixelRgb565:
        return Rows24To565(target, target_pitch, target_rows, source, source_width, source_rows);
      case kPixel32:
      case kPixel32Alpha:
        return Rows24To32(target, target_pitch, target_rows, source, source_width, source_rows);
      default:
        break;
    }
  }
  return kErrBmpDepth;
}

EngineStatus BmpCodec::Rows16To555(void* target, int target_pitch, int target_rows,
                                   const void* source, int source_width, int source_rows) {
  const RowSpan span = Span(target_pitch, target_rows, source_width, source_rows);
  const size_t padded = PaddedRow(source_width, 2);
  for (int i = 0; i < span.rows; ++i) {
    const uint8_t* src = SourceRow(source, source_rows, i, padded);
    uint16_t* dst = TargetRow<uint16_t>(target, target_pitch, i);
    for (int x = 0; x < span.pixels; ++x) {
      uint16_t v;
      // Copied with memcpy because the file's offset may put the rows at an odd address.
      std::memcpy(&v, src + x * 2, 2);
      dst[x] = v & 0x7FFF;  // RGB555 keeps bit 15 clear
    }
  }
  return kOk;
}

EngineStatus BmpCodec::Rows16To565(void* target, int target_pitch, int target_rows,
                                   const void* source, int source_width, int source_rows) {
  const RowSpan span = Span(target_pitch, target_rows, source_width, source_rows);
  const size_t padded = PaddedRow(source_width, 2);
  for (int i = 0; i < span.rows; ++i) {
    const uint8_t* src = SourceRow(source, source_rows, i, padded);
    uint16_t* dst = TargetRow<uint16_t>(target, target_pitch, i);
    for (int x = 0; x < span.pixels; ++x) {
      uint16_t v;
      std::memcpy(&v, src + x * 2, 2);
      const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      // Green grows from 5 to 6 bits by repeating its top bit at the bottom, so both ends of the
      // range are kept: 0 gives 0, 16 gives 33 and 31 gives 63.
      dst[x] = static_cast<uint16_t>(r << 11 | (g * 2 + (g >> 4)) << 5 | b);
    }
  }
  return kOk;
}

EngineStatus BmpCodec::Rows16To32(void* target, int target_pitch, int target_rows,
                                  const void* source, int source_width, int source_rows) {
  // A failed table build stops the conversion before any pixel is written.
  if (EngineStatus s = BuildTable32(); s != kOk) return s;
  const RowSpan span = Span(target_pitch, target_rows, source_width, source_rows);
  const size_t padded = PaddedRow(source_width, 2);
  for (int i = 0; i < span.rows; ++i) {
    const uint8_t* src = SourceRow(source, source_rows, i, padded);
    uint32_t* dst = TargetRow<uint32_t>(target, target_pitch, i);
    for (int x = 0; x < span.pixels; ++x) {
      uint16_t v;
      std::memcpy(&v, src + x * 2, 2);
      // The mask drops bit 15, which keeps the index within 0 to 32767.
      dst[x] = table32_[v & 0x7FFF];
    }
  }
  return kOk;
}

EngineStatus BmpCodec::Rows24To555(void* target, int target_pitch, int target_rows,
                                   const void* source, int source_width, int source_rows) {
  if (EngineStatus s = BuildQuantiseTables(); s != kOk) return s;
  const RowSpan span = Span(target_pitch, target_rows, source_width, source_rows);
  const size_t padded = PaddedRow(source_width, 3);
  for (int i = 0; i < span.rows; ++i) {
    const uint8_t* src = SourceRow(source, source_rows, i, padded);
    uint16_t* dst = TargetRow<uint16_t>(target, target_pitch, i);
    for (int x = 0; x < span.pixels; ++x, src += 3) {
      // Stored order is blue, green, red, so src[2] goes to the top field. Dither5 is given the
      // target column and row, not the stored row, which counts from the bottom.
      dst[x] = static_cast<uint16_t>(Dither5(src[2], x, i) << 10 | Dither5(src[1], x, i) << 5 |
                                     Dither5(src[0], x, i));
    }
  }
  return kOk;
}

EngineStatus BmpCodec::Rows24To565(void* target, int target_pitch, int target_rows,
                                   const void* source, int source_width, int source_rows) {
  if (EngineStatus s = BuildQuantiseTables(); s != kOk) return s;
  const RowSpan span = Span(target_pitch, target_rows, source_width, source_rows);
  const size_t padded = PaddedRow(source_width, 3);
  for (int i = 0; i < span.rows; ++i) {
    const uint8_t* src = SourceRow(source, source_rows, i, padded);
    uint16_t* dst = TargetRow<uint16_t>(target, target_pitch, i);
    for (int x = 0; x < span.pixels; ++x, src += 3) {
      // Green goes through Dither6 because its field here is 6 bits wide, between 5 bits of red
      // and 5 of blue.
      dst[x] = static_cast<uint16_t>(Dither5(src[2], x, i) << 11 | Dither6(src[1], x, i) << 5 |
                                     Dither5(src[0], x, i));
    }
  }
  return kOk;
}

EngineStatus BmpCodec::Rows24To32(void* target, int target_pitch, int target_rows,
                                  const void* source, int source_width, int source_rows) {
  const RowSpan span = Span(target_pitch, target_rows, source_width, source_rows);
  const size_t padded = PaddedRow(source_width, 3);
  for (int i = 0; i < span.rows; ++i) {
    const uint8_t* src = SourceRow(source, source_rows, i, padded);
    uint32_t* dst = TargetRow<uint32_t>(target, target_pitch, i);
    for (int x = 0; x < span.pixels; ++x, src += 3) {
      // Bytes 0x10, 0x20, 0x30 become 0x00302010; the top byte is 0 for the alpha type too.
      dst[x] = uint32_t{src[2]} << 16 | uint32_t{src[1]} << 8 | src[0];
    }
  }
  return kOk;
}
