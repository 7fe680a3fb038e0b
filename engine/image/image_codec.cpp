/*
 * Rebuilds a PNG in memory from an XIMG container and runs libpng over it into a new surface;
 * saving goes the other way, PNG first, then the container cut out of it. LoadXimg and SavePng own
 * the libpng structures, the buffers and the hold on the surface's bits, and hand a job struct to
 * DecodePng and EncodePng, which call setjmp. A libpng error during the work jumps back there, and
 * the owner then cleans up on the same path as after success. Rows for 16-bit surfaces pass
 * through the Row32To functions, which need the dither tables built beforehand.
 */
#include "engine/image/image_codec.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/memory_file.h"
#include "engine/graphics/surface.h"
#include "engine/image/picture_path.h"

namespace {

constexpr uint8_t kMagic[4] = {'X', 'I', 'M', 'G'};
constexpr uint8_t kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// Chunk length 13 and type: the same in every PNG, so the container leaves them out and LoadXimg
// puts them back.
constexpr uint8_t kIhdrHead[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
constexpr uint8_t kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
// PNG offsets: IHDR data at 16, the first IDAT's type at 37, its data at 41.
constexpr uint32_t kPngIhdrData = 16;
constexpr uint32_t kPngIdatType = 37;
constexpr uint32_t kPngIdatData = 41;

// Limits on what a picture file may make libpng allocate.
constexpr png_alloc_size_t kPngChunkMallocMax = png_alloc_size_t{8} << 20;
constexpr png_uint_32 kPngChunkCacheMax = 128;

// libpng's errors end the operation under way through its jump buffer and
// print nothing; warnings are dropped.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// All state of a decode or an encode lives in these, outside the frame that
// calls setjmp: a libpng error jumps over no destructor, and the caller
// frees what they hold whatever happened.
struct PngReadJob {
  ImageCodec* codec;
  png_structp png;
  png_infop info;
  MemoryFile* input;  // the rebuilt PNG
  Surface* surface;
  uint8_t* row;       // one decoded row for the 16-bit surfaces
  // Set once GetBits has succeeded; tells LoadXimg that ReleaseBits is due.
  bool bits_taken;
};

// SavePng owns out and frees it. size never exceeds capacity, so the subtraction in the write
// callback cannot wrap.
struct PngWriteJob {
  png_structp png;
  png_infop info;
  Surface* surface;
  const uint8_t* bits;
  uint8_t* out;  // the PNG so far
  size_t size;
  size_t capacity;
  EngineStatus status;  // a failure of our own inside libpng's call
};

void PngReadCallback(png_structp png, png_bytep target, size_t length) {
  if (length == 0) return;
  auto* job = static_cast<PngReadJob*>(png_get_io_ptr(png));
  uint32_t got = 0;
  // A read past the end of the rebuilt PNG is a damaged picture.
  if (length > UINT32_MAX || job->input->Read(target, static_cast<uint32_t>(length), &got) != kOk ||
      got != length) {
    png_error(png, "truncated");
  }
}

void PngWriteCallback(png_structp png, png_bytep data, size_t length) {
  auto* job = static_cast<PngWriteJob*>(png_get_io_ptr(png));
  if (length > job->capacity - job->size) {
    // A memory file holds less than 4 GiB.
    if (length > UINT32_MAX - job->size) {
      // Stored before the jump, because setjmp only delivers a 1 and EncodePng could not tell this
      // failure from libpng's own.
      job->status = kErrArgument;
      png_error(png, "too large");
    }
    size_t capacity = job->capacity * 2;
    if (capacity < job->size + length) capacity = job->size + length;
    // The cap still leaves room for size + length, which was checked against the same limit above.
    if (capacity > UINT32_MAX) capacity = UINT32_MAX;
    auto* grown = static_cast<uint8_t*>(std::realloc(job->out, capacity));
    // A failed realloc leaves the old block valid in job->out, so SavePng can still free it.
    if (!grown) {
      job->status = kErrMemory;
      png_error(png, "out of memory");
    }
    job->out = grown;
    job->capacity = capacity;
  }
  std::memcpy(job->out + job->size, data, length);
  job->size += length;
}

// Must exist though it does nothing: given a null flush function, libpng may fall back to its own,
// which treats the io pointer as a FILE.
void PngFlush(png_structp) {}

// Reads the header and the image into the surface. Returns at once after a
// libpng error; the caller cleans up.
EngineStatus DecodePng(PngReadJob* job) {
  // Later libpng errors resume here with the second return. Whatever must survive the jump is
  // therefore kept in the job, not in locals changed after this line.
  if (setjmp(png_jmpbuf(job->png))) return kErrPng;
  png_structp png = job->png;
  png_infop info = job->info;
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  // Exactly what the container holds; anything else is damaged.
  if (depth != 8 || colour != PNG_COLOR_TYPE_RGB_ALPHA || interlace != PNG_INTERLACE_NONE)
    return kErrPng;
  // Four bytes a pixel is what both branches below rely on: rows are decoded straight into the
  // surface, or into a buffer of width * 4 bytes.
  if (png_get_rowbytes(png, info) != size_t{width} * 4) return kErrPng;

  Surface* surface = job->surface;
  EngineStatus status = surface->Create(static_cast<int>(width), static_cast<int>(height));
  if (status != kOk) return status;
  // Pitch counts pixels, not bytes. A pitch below the width would let a decoded row run into the
  // next one, and past the end on the last.
  if (surface->Width() != static_cast<int>(width) || surface->Height() != static_cast<int>(height) ||
      surface->Pitch() < surface->Width())
    return kErrPng;
  const int type = surface->GetPixelType();
  const bool full_colour = type == kPixel32 || type == kPixel32Alpha;
  if (!full_colour && type != kPixelRgb555 && type != kPixelRgb565) return kErrPixelType;
  void* bits = surface->GetBits();
  if (!bits) {
    status = surface->LastError();
    return status != kOk ? status : kErrNoPixels;
  }
  job->bits_taken = true;
  const size_t pitch = static_cast<size_t>(surface->Pitch());

  if (full_colour) {
    for (png_uint_32 y = 0; y < height; ++y) {
      uint32_t* row = static_cast<uint32_t*>(bits) + y * pitch;
      png_read_row(png, reinterpret_cast<png_bytep>(row), nullptr);
      // The top byte is no colour: keyed copies compare whole pixels.
      for (png_uint_32 x = 0; x < width; ++x) row[x] &= 0x00FFFFFF;
    }
  } else {
    // Held in the job so that LoadXimg frees it even when png_read_row jumps out of the loop.
    job->row = static_cast<uint8_t*>(std::malloc(size_t{width} * 4));
    if (!job->row) return kErrMemory;
    for (png_uint_32 y = 0; y < height; ++y) {
      uint16_t* target = static_cast<uint16_t*>(bits) + y * pitch;
      png_read_row(png, job->row, nullptr);
      if (type == kPixelRgb555) {
        job->codec->Row32To555(target, job->row, static_cast<int>(width), static_cast<int>(y));
      } else {
        job->codec->Row32To565(target, job->row, static_cast<int>(width), static_cast<int>(y));
      }
    }
  }
  // Reads on through IEND, so damage behind the last row still fails the load.
  png_read_end(png, nullptr);
  return kOk;
}

EngineStatus EncodePng(PngWriteJob* job) {
  if (setjmp(png_jmpbuf(job->png))) return job->status != kOk ? job->status : kErrPng;
  png_structp png = job->png;
  png_infop info = job->info;
  Surface* surface = job->surface;
  const png_uint_32 width = static_cast<png_uint_32>(surface->Width());
  const png_uint_32 height = static_cast<png_uint_32>(surface->Height());
  const size_t pitch_bytes = static_cast<size_t>(surface->Pitch()) * 4;
  png_set_write_fn(png, job, PngWriteCallback, PngFlush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // With nothing but IHDR set in info, the first IDAT follows directly at offset 33. An extra
  // chunk set here, such as text or gamma, would come between them and make SaveXimgFile refuse
  // the PNG.
  png_write_info(png, info);
  for (png_uint_32 y = 0; y < height; ++y) {
    png_write_row(png, job->bits + y * pitch_bytes);
  }
  png_write_end(png, info);
  return kOk;
}

}  // namespace

EngineStatus ImageCodec::LoadSurface(Surface* surface, MemoryFile* file) {
  if (!surface || !file) return kErrNull;
  EngineStatus status = LoadXimg(surface, file);
  // Never leave a picture half decoded.
  if (status != kOk) surface->Release();
  return status;
}

EngineStatus ImageCodec::LoadXimg(Surface* surface, MemoryFile* file) {
  const uint32_t size = file->Size();
  EngineStatus status = file->Seek(0);
  if (status != kOk) return status;
  uint8_t magic[4];
  uint32_t got = 0;
  status = file->Read(magic, 4, &got);
  if (status != kOk) return status;
  // A file shorter than 4 bytes also goes this way. The call must name BmpCodec: a plain
  // LoadSurface would dispatch back to this class and recurse without end.
  if (got < 4 || std::memcmp(magic, kMagic, 4) != 0) return BmpCodec::LoadSurface(surface, file);
  // The upper bound keeps size + kXimgShrink from wrapping in the allocation below.
  if (size < kXimgMinSize || size > UINT32_MAX - kXimgShrink) return kErrMemory;

  // Rebuild the PNG: signature, IHDR, the first IDAT's header, the data,
  // IEND (the container's last byte is not used).
  const uint8_t* in = file->Data();
  // What remains after 25 leading bytes and the unused last one. A container of 1000 bytes gives n
  // = 974 and a PNG of 41 + 974 + 12 = 1027 bytes, which is size + kXimgShrink.
  const uint32_t n = size - kXimgMinSize;
  MemoryFile png_file;
  png_file.Allocate(size + kXimgShrink);
  uint8_t* out = png_file.Data();
  if (!out) return kErrMemory;
  std::memcpy(out, kPngSignature, 8);
  std::memcpy(out + 8, kIhdrHead, 8);
  // 13 bytes of IHDR data and their 4-byte CRC.
  std::memcpy(out + 16, in + 4, 17);
  std::memcpy(out + 33, in + 21, 4);
  std::memcpy(out + 37, "IDAT", 4);
  // Further IDAT chunks come along whole in this block, with their own lengths, types and CRCs;
  // only the first one's header was taken apart.
  std::memcpy(out + 41, in + 25, n);
  std::memcpy(out + 41 + n, kIend, 12);

  // The dither tables, for the 16-bit surfaces.
  status = BuildQuantiseTables();
  if (status != kOk) return status;

  PngReadJob job{this, nullptr, nullptr, &png_file, surface, nullptr, false};
  png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, PngError, PngWarning);
  if (!png_) return kErrPng;
  info_ = png_create_info_struct(png_);
  if (!info_) {
    png_destroy_read_struct(&png_, nullptr, nullptr);
    return kErrPng;
  }
  // A header with a longer side fails inside png_read_info, before any surface is created.
  png_set_user_limits(png_, kMaxSurfaceSide, kMaxSurfaceSide);
  png_set_chunk_malloc_max(png_, kPngChunkMallocMax);
  png_set_chunk_cache_max(png_, kPngChunkCacheMax);
  png_set_read_fn(png_, &job, PngReadCallback);
  job.png = png_;
  job.info = info_;

  status = DecodePng(&job);

  // Also sets png_ and info_ back to null, which keeps them null outside an operation.
  png_destroy_read_struct(&png_, &info_, nullptr);
  std::free(job.row);
  if (job.bits_taken) {
    EngineStatus released = surface->ReleaseBits();
    // The first failure wins; an error from ReleaseBits counts only after a good decode.
    if (status == kOk) status = released;
  }
  return status;
}

EngineStatus ImageCodec::SavePng(MemoryFile* file, Surface* surface) {
  if (!file || !surface) return kErrNull;
  if (surface->Flags() == 0) return kErrNoStorage;
  const int type = surface->GetPixelType();
  if (type != kPixel32 && type != kPixel32Alpha) return kErrPixelType;
  const int width = surface->Width();
  const int height = surface->Height();
  if (width <= 0 || height <= 0 || surface->Pitch() < width) return kErrArgument;
  // Computed in 64 bits so the limit test sees the true size: 65536 x 16384 pixels take 2^32
  // bytes, which 32-bit arithmetic would wrap to 0. For 640 x 480 planned is 1228854, and the
  // first buffer below 615451 bytes.
  const uint64_t planned = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 + 54;
  if (planned > UINT32_MAX) return kErrArgument;

  const auto* bits = static_cast<const uint8_t*>(surface->GetBits());
  if (!bits) {
    EngineStatus error = surface->LastError();
    return error != kOk ? error : kErrNoPixels;
  }

  PngWriteJob job{nullptr, nullptr, surface, bits, nullptr, 0, 0, kOk};
  EngineStatus status = kOk;
  // Start at half the raw size; the callback grows the buffer as needed.
  job.capacity = static_cast<size_t>(planned / 2 + 1024);
  job.out = static_cast<uint8_t*>(std::malloc(job.capacity));
  if (!job.out) status = kErrMemory;
  if (status == kOk) {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, PngError, PngWarning);
    if (png_) info_ = png_create_info_struct(png_);
    if (!png_ || !info_) {
      status = kErrPng;
    } else {
      job.png = png_;
      job.info = info_;
      status = EncodePng(&job);
    }
    // info_ is still null when only the second create call failed, and then just the write
    // structure is destroyed.
    if (png_) png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
    png_ = nullptr;
    info_ = nullptr;
  }
  if (status == kOk) {
    // The memory file is sized for the raw pixels, more when the PNG is longer.
    file->Free();
    // The file is replaced only after a successful encode, so a libpng error leaves its former
    // contents alone. It usually ends up larger than the PNG, so callers must take the length from
    // Tell, not Size.
    file->Allocate(static_cast<uint32_t>(job.size > planned ? job.size : planned));
    if (!file->Data()) {
      status = kErrMemory;
    } else {
      file->Seek(0);
      file->Write(job.out, static_cast<uint32_t>(job.size));
    }
  }
  std::free(job.out);
  // Reached on every path after GetBits succeeded; the returns further up all come before the bits
  // are held.
  EngineStatus released = surface->ReleaseBits();
  return status != kOk ? status : released;
}

EngineStatus ImageCodec::SaveXimgFile(const char* path, Surface* surface) {
  if (!path || !surface) return kErrNull;
  std::string full;
  EngineStatus status = PicturePathWithExtension(path, ".xim", &full);
  if (status != kOk) return status;
  MemoryFile png_file;
  status = SavePng(&png_file, surface);
  if (status != kOk) return status;
  // The position SavePng left is the PNG's length. The test below checks it first, so that the
  // comparisons stay inside the PNG and b - 52 cannot wrap.
  const uint32_t b = png_file.Tell();
  const uint8_t* png = png_file.Data();
  // The container only holds a PNG whose IDAT follows IHDR and ends in IEND.
  if (b < kPngIdatData + sizeof kIend || std::memcmp(png, kPngSignature, 8) != 0 ||
      std::memcmp(png + 8, kIhdrHead, 8) != 0 || std::memcmp(png + kPngIdatType, "IDAT", 4) != 0 ||
      std::memcmp(png + b - sizeof kIend, kIend, sizeof kIend) != 0) {
    return kErrPng;
  }
  MemoryFile container;
  container.Allocate(b - kXimgShrink);
  if (!container.Data()) return kErrMemory;
  container.Write(kMagic, 4);
  container.Write(png + kPngIhdrData, 21);
  // One byte more than the IDAT chunks: the first byte of IEND's length, always 0, becomes the
  // container's closing 0. For b = 1027 this writes 975 bytes, and 4 + 21 + 975 = 1000 = b -
  // kXimgShrink.
  container.Write(png + kPngIdatData, b - 52);
  // The container has its own copy by now; png points to nothing after this.
  png_file.Free();
  return container.SaveToFile(full.c_str(), 0);
}

void ImageCodec::Row32To555(uint16_t* target, const uint8_t* source, int width, int y) const {
  for (int x = 0; x < width; ++x, source += 4) {
    // For v = 100 the level is 12 and the remainder 97 - 96 = 1, so only pattern positions of rank
    // 0, such as x = 0, y = 0, give 13. At v = 255 the level is 31 with remainder 0, so rounding
    // up never spills into the neighbouring field.
    target[x] = static_cast<uint16_t>(Dither5(source[2], x, y) << 10 |
                                      Dither5(source[1], x, y) << 5 | Dither5(source[0], x, y));
  }
}

void ImageCodec::Row32To565(uint16_t* target, const uint8_t* source, int width, int y) const {
  for (int x = 0; x < width; ++x, source += 4) {
    // Green has six bits and its own 2 x 2 pattern: v = 100 gives level 24 and remainder 98 - 96 =
    // 2, hence 25 where x and y are both even or both odd, and 24 elsewhere.
    target[x] = static_cast<uint16_t>(Dither5(source[2], x, y) << 11 |
                                      Dither6(source[1], x, y) << 5 | Dither5(source[0], x, y));
  }
}

namespace {
struct Span32 {
  int rows;
  int pixels;
};
// The part that source and target share; a negative size gives an empty span, so the row loops do
// nothing. A source of 800 x 600 into a pitch of 640 and 480 rows converts 480 rows of 640 pixels.
Span32 Span(int target_pitch, int target_rows, int source_width, int source_rows) {
  int rows = target_rows < source_rows ? target_rows : source_rows;
  int pixels = target_pitch < source_width ? target_pitch : source_width;
  if (rows < 0 || pixels < 0) return {0, 0};
  return {rows, pixels};
}
}  // namespace

EngineStatus ImageCodec::Rows32To555(void* target, int target_pitch, int target_rows,
                                     const void* source, int source_width, int source_rows) {
  if (EngineStatus s = BuildQuantiseTables(); s != kOk) return s;
  const Span32 span = Span(target_pitch, target_rows, source_width, source_rows);
  for (int y = 0; y < span.rows; ++y) {
    // The target advances in 16-bit pixels, the source in bytes and by its full width, so pixels
    // cut off at the right are skipped. y also selects the dither row.
    Row32To555(static_cast<uint16_t*>(target) + static_cast<size_t>(y) * target_pitch,
               static_cast<const uint8_t*>(source) + static_cast<size_t>(y) * source_width * 4,
               span.pixels, y);
  }
  return kOk;
}

EngineStatus ImageCodec::Rows32To565(void* target, int target_pitch, int target_rows,
                                     const void* source, int source_width, int source_rows) {
  // A failure returns before the target is touched.
  if (EngineStatus s = BuildQuantiseTables(); s != kOk) return s;
  const Span32 span = Span(target_pitch, target_rows, source_width, source_rows);
  for (int y = 0; y < span.rows; ++y) {
    Row32To565(static_cast<uint16_t*>(target) + static_cast<size_t>(y) * target_pitch,
               static_cast<const uint8_t*>(source) + static_cast<size_t>(y) * source_width * 4,
               span.pixels, y);
  }
  return kOk;
}
