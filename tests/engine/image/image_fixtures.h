// Pictures made by the tests themselves: BMP bytes, PNGs written by libpng
// with chosen header fields, and containers built from them.
#pragma once
#include <algorithm>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/memory_file.h"

namespace fixtures {

using Bytes = std::vector<uint8_t>;

inline void PutLe(Bytes& b, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A BMP with both headers; pixel(x, y) gives the stored bytes of the pixel
// at column x, row y counted from the top. Padding bytes are 0xEE so that
// readers that use them show it.
inline Bytes MakeBmp(int width, int height, int depth,
                     const std::function<uint32_t(int, int)>& pixel) {
  const int bytes = depth / 8;
  const size_t padded = (static_cast<size_t>(width) * bytes + 3) & ~size_t{3};
  Bytes b(54 + padded * height, 0xEE);
  std::memset(b.data(), 0, 54);
  b[0] = 'B';
  b[1] = 'M';
  PutLe(b, 2, static_cast<uint32_t>(b.size()), 4);
  PutLe(b, 10, 54, 4);
  PutLe(b, 14, 40, 4);
  PutLe(b, 18, static_cast<uint32_t>(width), 4);
  PutLe(b, 22, static_cast<uint32_t>(height), 4);
  PutLe(b, 26, 1, 2);
  PutLe(b, 28, static_cast<uint32_t>(depth), 2);
  for (int y = 0; y < height; ++y) {
    const size_t row = 54 + static_cast<size_t>(height - 1 - y) * padded;
    for (int x = 0; x < width; ++x) PutLe(b, row + static_cast<size_t>(x) * bytes, pixel(x, y), bytes);
  }
  return b;
}

// Bytes in a memory file, position 0 (an empty vector leaves it without buffer).
inline void Fill(MemoryFile& file, const Bytes& bytes) {
  file.Free();
  if (bytes.empty()) return;
  file.Allocate(static_cast<uint32_t>(bytes.size()));
  std::memcpy(file.Data(), bytes.data(), bytes.size());
  file.Seek(0);
}

inline Bytes Contents(const MemoryFile& file, uint32_t n) {
  return Bytes(file.Data(), file.Data() + n);
}

struct PngSpec {
  uint32_t width;
  uint32_t height;
  int depth = 8;
  int colour = PNG_COLOR_TYPE_RGB_ALPHA;
  int interlace = PNG_INTERLACE_NONE;
  size_t idat_size = 0;  // > 0: split the data into IDAT chunks of this size
  std::vector<png_color> palette = {};       // PLTE of a palette picture
  std::vector<uint8_t> palette_alpha = {};   // its tRNS
  std::vector<png_color_16> transparent = {};  // one entry: tRNS of a grey or RGB picture
  double gamma = 0;                        // > 0: a gAMA chunk
  bool chrm = false;                       // a cHRM chunk (Adobe RGB primaries)
  bool srgb = false;  // an sRGB chunk; with gamma or chrm also the gAMA and cHRM that match it
};

namespace detail {
struct WriteState {
  Bytes* out;
};
inline void Append(png_structp png, png_bytep data, size_t n) {
  auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
  state->out->insert(state->out->end(), data, data + n);
}
inline void NoFlush(png_structp) {}
// Plain C state only across setjmp.
inline bool Write(png_structp png, png_infop info, const PngSpec* spec, const uint8_t* rows,
                  size_t row_bytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, spec->width, spec->height, spec->depth, spec->colour, spec->interlace,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (spec->idat_size > 0) png_set_compression_buffer_size(png, spec->idat_size);
  if (!spec->palette.empty())
    png_set_PLTE(png, info, spec->palette.data(), static_cast<int>(spec->palette.size()));
  if (!spec->palette_alpha.empty())
    png_set_tRNS(png, info, spec->palette_alpha.data(), static_cast<int>(spec->palette_alpha.size()),
                 nullptr);
  if (!spec->transparent.empty()) png_set_tRNS(png, info, nullptr, 0, spec->transparent.data());
  if (spec->srgb && (spec->gamma > 0 || spec->chrm)) {
    png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  } else if (spec->srgb) {
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  } else {
    if (spec->gamma > 0) png_set_gAMA(png, info, spec->gamma);
    if (spec->chrm) png_set_cHRM(png, info, 0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06);
  }
  png_write_info(png, info);
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < spec->height; ++y) png_write_row(png, rows + y * row_bytes);
  png_write_end(png, info);
  return true;
}
}  // namespace detail

// A PNG of the given header holding rows (row_bytes each, as libpng takes
// them for that depth and colour type).
inline Bytes WritePng(const PngSpec& spec, const Bytes& rows) {
  Bytes out;
  detail::WriteState state{&out};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &state, detail::Append, detail::NoFlush);
  const size_t row_bytes = rows.size() / spec.height;
  const bool ok = detail::Write(png, info, &spec, rows.data(), row_bytes);
  png_destroy_write_struct(&png, &info);
  if (!ok) out.clear();
  return out;
}

// The container of a PNG whose IDAT follows IHDR: magic, PNG bytes 16..36,
// PNG bytes 41 up to the last 11.
inline Bytes PngToXimg(const Bytes& png) {
  // Sized once and filled: GCC 12 misreads a short vector grown by insert.
  Bytes c(25 + (png.end() - 11 - (png.begin() + 41)));
  std::copy(png.begin() + 12, png.begin() + 37, c.begin());
  std::copy(png.begin() + 41, png.end() - 11, c.begin() + 25);
  c[0] = 'X', c[1] = 'I', c[2] = 'M', c[3] = 'G';
  return c;
}

// A container built by hand: IHDR fields as given (CRC computed unless
// bad_crc), then one IDAT chunk of idat bytes.
inline Bytes MakeXimg(uint32_t width, uint32_t height, int depth, int colour, int interlace,
                      const Bytes& idat, bool bad_crc = false) {
  uint8_t ihdr[17] = {'I', 'H', 'D', 'R'};
  PutBe32(ihdr + 4, width);
  PutBe32(ihdr + 8, height);
  ihdr[12] = static_cast<uint8_t>(depth);
  ihdr[13] = static_cast<uint8_t>(colour);
  ihdr[14] = 0;
  ihdr[15] = 0;
  ihdr[16] = static_cast<uint8_t>(interlace);
  Bytes c = {'X', 'I', 'M', 'G'};
  c.insert(c.end(), ihdr + 4, ihdr + 17);
  uint8_t crc[4];
  PutBe32(crc, static_cast<uint32_t>(crc32(0, ihdr, 17)) ^ (bad_crc ? 1u : 0u));
  c.insert(c.end(), crc, crc + 4);
  uint8_t len[4];
  PutBe32(len, static_cast<uint32_t>(idat.size()));
  c.insert(c.end(), len, len + 4);
  c.insert(c.end(), idat.begin(), idat.end());
  Bytes typed = {'I', 'D', 'A', 'T'};
  typed.insert(typed.end(), idat.begin(), idat.end());
  PutBe32(crc, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
  c.insert(c.end(), crc, crc + 4);
  c.push_back(0);
  return c;
}

// zlib data of n zero bytes.
inline Bytes Deflate(const Bytes& raw) {
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(n);
  compress(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()));
  out.resize(n);
  return out;
}

// Counts the IDAT chunks of a PNG.
inline int CountIdat(const Bytes& png) {
  int count = 0;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t len = Be32(&png[at]);
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) ++count;
    at += 12 + static_cast<size_t>(len);
  }
  return count;
}

// Decodes a PNG as any PNG reader would, to R, G, B, A bytes.
inline bool ReadPngRgba(const Bytes& png, uint32_t* width, uint32_t* height, Bytes* rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
  image.format = PNG_FORMAT_RGBA;
  rgba->assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  *width = image.width;
  *height = image.height;
  return true;
}

// A fixed pseudo-random stream for picture contents.
struct Lcg {
  uint32_t state;
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state;
  }
};

}  // namespace fixtures
