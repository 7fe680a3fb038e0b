// convert_picture: turns ordinary PNG or BMP pictures into XIMG containers
// and back, for making and inspecting picture data.
//
//   convert_picture IN OUT     IN is a PNG, a BMP or a container (told by its
//                              bytes); OUT's extension chooses what is written:
//                              .xim container, .png PNG, .bmp 24-bit BMP
//   convert_picture info FILE  kind, width and height
//
// Pictures pass through a 32-bit surface: the stored colour values are kept
// (no gamma or colour-space correction; 16-bit samples are rounded to 8
// bits), alpha is not.
// Written PNGs have their colours the right way round for any viewer (the
// container's PNG has red and blue exchanged). Host names are UTF-8.
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/memory_file.h"
#include "engine/graphics/display_device.h"
#include "engine/graphics/surface.h"
#include "engine/image/image_codec.h"
#include "platform/encoding.h"

namespace convert_picture {

constexpr const char* kUsage =
    "usage: convert_picture IN OUT      (OUT ending in .xim, .png or .bmp)\n"
    "       convert_picture info FILE\n";

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

bool ReadHostFile(const std::string& path, Bytes& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteHostFile(const std::string& path, const void* data, size_t n) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
  return static_cast<bool>(out.flush());
}

// The engine's file layer takes Shift_JIS; only names that convert both ways
// unchanged reach the same host file.
bool ToEnginePath(const std::string& host, std::string& engine) {
  std::string back;
  return plat::Utf8ToCp932(host, engine) && plat::Cp932ToUtf8(engine, back) && back == host;
}

std::string Extension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// Any file opening like a PNG goes to libpng, so a damaged signature gets
// its diagnosis rather than a BMP reader's refusal.
bool IsPng(const Bytes& b) { return b.size() >= 4 && std::memcmp(b.data(), kPngSignature, 4) == 0; }
bool IsXimg(const Bytes& b) { return b.size() >= 4 && std::memcmp(b.data(), "XIMG", 4) == 0; }

// A PNG read from memory; libpng's error message lands here before the jump.
struct PngSource {
  const uint8_t* data;
  size_t size;
  size_t at;
  char message[160];
};

void ReadPngBytes(png_structp png, png_bytep out, size_t n) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > source->size - source->at) png_error(png, "the file ends early");
  std::memcpy(out, source->data + source->at, n);
  source->at += n;
}

void OnPngError(png_structp png, png_const_charp message) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->message, sizeof source->message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The functions that call setjmp hold plain C state only, so a libpng error
// jumps over no destructor.
//
// Reads the header and sets up the stored samples as 8-bit blue, green,
// red, alpha: no gamma or colour-space transform, whatever chunks the file
// carries, since the game shows pictures as stored.
bool ReadPngHeader(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_set_expand(png);    // palette, grey below 8 bits and tRNS to 8-bit channels
  png_set_scale_16(png);  // 16-bit samples rounded, not truncated
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  if (png_get_bit_depth(png, info) != 8 || png_get_channels(png, info) != 4 ||
      png_get_rowbytes(png, info) != size_t{*width} * 4)
    png_error(png, "unexpected pixel layout after conversion");
  return true;
}

bool ReadPngRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

// An ordinary PNG of any kind into the surface, its stored colours kept.
bool LoadOrdinaryPng(const std::string& path, const Bytes& bytes, Surface* surface,
                     std::ostream& err) {
  PngSource source{bytes.data(), bytes.size(), 0, "out of memory"};
  struct ReadStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
  } read;
  read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, OnPngError, OnPngWarning);
  if (read.png) read.info = png_create_info_struct(read.png);
  if (!read.info) {
    err << "convert_picture: out of memory\n";
    return false;
  }
  png_set_user_limits(read.png, kMaxSurfaceSide, kMaxSurfaceSide);
  png_set_read_fn(read.png, &source, ReadPngBytes);

  png_uint_32 width = 0, height = 0;
  if (!ReadPngHeader(read.png, read.info, &width, &height)) {
    err << "convert_picture: " << path << " is not a readable PNG: " << source.message << "\n";
    return false;
  }
  if (CheckSurfaceSize(static_cast<int>(width), static_cast<int>(height),
                       static_cast<int>(width), 4) != kOk ||
      surface->Create(static_cast<int>(width), static_cast<int>(height)) != kOk) {
    err << "convert_picture: a picture of " << width << " x " << height << " is too large\n";
    return false;
  }
  auto* bits = static_cast<uint32_t*>(surface->GetBits());
  if (!bits) {
    err << "convert_picture: out of memory\n";
    return false;
  }
  const size_t pitch = static_cast<size_t>(surface->Pitch());
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = reinterpret_cast<png_bytep>(bits + y * pitch);
  if (!ReadPngRows(read.png, rows.data())) {
    err << "convert_picture: " << path << " is a damaged PNG: " << source.message << "\n";
    return false;
  }
  // The top byte is no colour: keyed copies compare whole pixels.
  for (png_uint_32 y = 0; y < height; ++y)
    for (png_uint_32 x = 0; x < width; ++x) bits[y * pitch + x] &= 0x00FFFFFF;
  return true;
}

bool Load(const std::string& path, Surface* surface, std::ostream& err) {
  Bytes bytes;
  if (!ReadHostFile(path, bytes)) {
    err << "convert_picture: cannot read " << path << "\n";
    return false;
  }
  if (IsPng(bytes)) return LoadOrdinaryPng(path, bytes, surface, err);
  if (bytes.empty()) {
    err << "convert_picture: " << path << " is empty\n";
    return false;
  }
  MemoryFile file;
  file.Allocate(static_cast<uint32_t>(bytes.size()));
  if (!file.Data()) {
    err << "convert_picture: out of memory\n";
    return false;
  }
  std::memcpy(file.Data(), bytes.data(), bytes.size());
  ImageCodec codec;
  const EngineStatus status = codec.LoadSurface(surface, &file);
  if (status != kOk) {
    err << "convert_picture: " << path << " is not a picture we read (status " << status << ")\n";
    return false;
  }
  return true;
}

bool SaveOrdinaryPng(const std::string& path, Surface* surface, std::ostream& err) {
  const int width = surface->Width(), height = surface->Height(), pitch = surface->Pitch();
  const auto* bits = static_cast<const uint8_t*>(surface->GetBits());
  Bytes bgr(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      std::memcpy(&bgr[(static_cast<size_t>(y) * width + x) * 3],
                  bits + (static_cast<size_t>(y) * pitch + x) * 4, 3);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_BGR;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, bgr.data(), 0, nullptr)) {
    err << "convert_picture: PNG encoding failed: " << image.message << "\n";
    return false;
  }
  Bytes png(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, bgr.data(), 0, nullptr)) {
    err << "convert_picture: PNG encoding failed: " << image.message << "\n";
    return false;
  }
  if (!WriteHostFile(path, png.data(), size)) {
    err << "convert_picture: cannot write " << path << "\n";
    return false;
  }
  return true;
}

bool Save(const std::string& path, Surface* surface, std::ostream& err) {
  const std::string ext = Extension(path);
  if (ext == ".png") return SaveOrdinaryPng(path, surface, err);
  if (ext != ".xim" && ext != ".bmp") {
    err << "convert_picture: " << path << ": the output must end in .xim, .png or .bmp\n";
    return false;
  }
  std::string engine_path;
  if (!ToEnginePath(path, engine_path)) {
    err << "convert_picture: " << path << ": the name has no Shift_JIS form\n";
    return false;
  }
  ImageCodec ximg;
  BmpCodec bmp;
  const EngineStatus status = ext == ".xim" ? ximg.SaveXimgFile(engine_path.c_str(), surface)
                                            : bmp.SaveFile(engine_path.c_str(), surface);
  if (status != kOk) {
    err << "convert_picture: cannot write " << path << " (status " << status << ")\n";
    return false;
  }
  return true;
}

int Info(const std::string& path, std::ostream& out, std::ostream& err) {
  Bytes bytes;
  if (!ReadHostFile(path, bytes)) {
    err << "convert_picture: cannot read " << path << "\n";
    return 1;
  }
  const char* kind = IsPng(bytes) ? "PNG" : IsXimg(bytes) ? "XIMG" : "BMP";
  DisplayDevice32 device;
  Surface* surface = device.CreateSurface(kSurfaceMemory);
  if (!surface || !Load(path, surface, err)) return 1;
  out << kind << " " << surface->Width() << " x " << surface->Height() << "\n";
  return 0;
}

int Run(int argc, char** argv, std::ostream& out, std::ostream& err) {
  if (argc == 3 && std::strcmp(argv[1], "info") == 0) return Info(argv[2], out, err);
  if (argc != 3) {
    err << kUsage;
    return 2;
  }
  DisplayDevice32 device;
  Surface* surface = device.CreateSurface(kSurfaceMemory);
  if (!surface) {
    err << "convert_picture: out of memory\n";
    return 1;
  }
  if (!Load(argv[1], surface, err) || !Save(argv[2], surface, err)) return 1;
  return 0;
}

}  // namespace convert_picture

#ifndef CONVERT_PICTURE_NO_MAIN
int main(int argc, char** argv) { return convert_picture::Run(argc, argv, std::cout, std::cerr); }
#endif
