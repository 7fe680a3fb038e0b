// convert_picture: turns ordinary PNG or BMP pictures into XIMG containers
// and back, for making and inspecting picture data.
//
//   convert_picture IN OUT     IN is a PNG, a BMP or a container (told by its
//                              bytes); OUT's extension chooses what is written:
//                              .xim container, .png PNG, .bmp 24-bit BMP
//   convert_picture info FILE  kind, width and height
//
// Pictures pass through a 32-bit surface: colours are kept, alpha is not.
// Written PNGs have their colours the right way round for any viewer (the
// container's PNG has red and blue exchanged). Host names are UTF-8.
#include <png.h>

#include <algorithm>
#include <cctype>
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

bool IsPng(const Bytes& b) { return b.size() >= 8 && std::memcmp(b.data(), kPngSignature, 8) == 0; }
bool IsXimg(const Bytes& b) { return b.size() >= 4 && std::memcmp(b.data(), "XIMG", 4) == 0; }

// An ordinary PNG of any kind into the surface, colours as any viewer shows them.
bool LoadOrdinaryPng(const Bytes& bytes, Surface* surface, std::ostream& err) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    err << "convert_picture: not a readable PNG: " << image.message << "\n";
    return false;
  }
  if (CheckSurfaceSize(static_cast<int>(image.width), static_cast<int>(image.height),
                       static_cast<int>(image.width), 4) != kOk ||
      surface->Create(static_cast<int>(image.width), static_cast<int>(image.height)) != kOk) {
    err << "convert_picture: a picture of " << image.width << " x " << image.height
        << " is too large\n";
    png_image_free(&image);
    return false;
  }
  // Blue, green, red, alpha: the bytes of a 32-bit pixel in memory.
  image.format = PNG_FORMAT_BGRA;
  auto* bits = static_cast<uint32_t*>(surface->GetBits());
  const int pitch = surface->Pitch();
  if (!png_image_finish_read(&image, nullptr, bits, pitch * 4, nullptr)) {
    err << "convert_picture: damaged PNG: " << image.message << "\n";
    return false;
  }
  for (int y = 0; y < surface->Height(); ++y)
    for (int x = 0; x < surface->Width(); ++x) bits[y * pitch + x] &= 0x00FFFFFF;
  return true;
}

bool Load(const std::string& path, Surface* surface, std::ostream& err) {
  Bytes bytes;
  if (!ReadHostFile(path, bytes)) {
    err << "convert_picture: cannot read " << path << "\n";
    return false;
  }
  if (IsPng(bytes)) return LoadOrdinaryPng(bytes, surface, err);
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
