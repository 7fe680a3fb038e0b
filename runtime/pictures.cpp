// Pictures by name, the data lookup shared by the loaders, the screen
// snapshot and thumbnails.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/memory_file.h"
#include "engine/graphics/canvas.h"
#include "engine/graphics/surface.h"
#include "engine/image/image_codec.h"
#include "platform/disc.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/rgb555.h"
#include "platform/sjis.h"
#include "runtime/game_app.h"

namespace {

// The missing-picture box: these two texts around the picture's name.
// Written in UTF-8 and converted once, like the other system texts.
const std::string& MissingPictureText(int part) {
  static const std::string kParts[2] = {
      plat::ToCp932("画像ファイル「"),
      plat::ToCp932("」は存在しません。\r\n\r\n"
                    "正常にインストールされていない可能性などがあるので、連絡おねがいします。"),
  };
  return kParts[part];
}

bool CanOpenForReading(const std::string& path) {
  const int fd = plat::OpenFile(path.c_str(), plat::OpenMode::kRead);
  if (fd < 0) return false;
  plat::CloseFile(fd);
  return true;
}

// The decode's result decides, and a failure leaves nothing behind.
bool DecodeFile(Surface* surface, const std::string& path) {
  ImageCodec codec;
  if (codec.LoadSurfaceFile(surface, path.c_str()) == kOk) return true;
  surface->Release();
  return false;
}

bool DecodeMemory(Surface* surface, MemoryFile* file) {
  ImageCodec codec;
  if (codec.LoadSurface(surface, file) == kOk) return true;
  surface->Release();
  return false;
}

// Truncates toward zero; a result no int can hold (or no number) gives 0.
int Truncate(float v) {
  if (!std::isfinite(v) || v >= 2147483648.0f || v <= -2147483648.0f) return 0;
  return static_cast<int>(v);
}

// out := numerator / denominator x factor, with a zero denominator giving 0.
int Scale(int numerator, int denominator, int factor) {
  if (denominator == 0) return 0;
  return Truncate(float(numerator) / float(denominator) * float(factor));
}

struct Rgb {
  uint32_t r, g, b;
};

bool IsRgb555(int type) { return type == kPixelRgb555; }
bool Is32(int type) { return type == kPixel32 || type == kPixel32Alpha; }

}  // namespace

bool GameApp::IsPictureName(const char* name) {
  if (!name) return false;
  if (strnlen(name, kMaxPictureName) >= size_t(kMaxPictureName)) return false;
  // "c:" and the like: a drive in front.
  const char letter = static_cast<char>(name[0] | 0x20);
  if (letter >= 'a' && letter <= 'z' && name[1] == ':') return false;
  for (const char* p = name; *p; p = plat::NextChar(p)) {
    // 0x5C may be the trail byte of a two-byte character: only single-byte
    // characters count.
    if (plat::CharLength(p) != 1) continue;
    if (*p == '/' || *p == '\\') return false;
    if (p[0] == '.' && p[1] == '.') return false;
  }
  return true;
}

int GameApp::LoadImage(Surface* surface, const char* name) {
  if (!surface || !name) return 0;
  // Empty from here on, whatever follows.
  surface->Release();
  if (!IsPictureName(name)) return 0;
  const std::string folder = cg_folder_.Data() ? cg_folder_.Data() : "";
  if (loose_pictures_) {
    if (DecodeFile(surface, folder + name + ".xim")) return 1;
    if (DecodeFile(surface, folder + name + ".bmp")) return 1;
    const std::string text = MissingPictureText(0) + name + MissingPictureText(1);
    plat::ShowMessageBox(text.c_str(), caption_.Data(), plat::kMbIconWarning);
    return 0;
  }
  MemoryFile entry;
  if (graphics_pack_.ReadByName((std::string(name) + ".xim").c_str(), &entry) == kOk) {
    // An entry that doesn't decode is a failed load, not a picture.
    return DecodeMemory(surface, &entry) ? 1 : 0;
  }
  if (DecodeFile(surface, folder + name + ".bmp")) return 1;
  if (DecodeFile(surface, folder + name + ".xim")) return 1;
  return 0;
}

int GameApp::ImageExists(const char* name) {
  if (!IsPictureName(name)) return 0;
  if (loose_pictures_) {
    const std::string folder = cg_folder_.Data() ? cg_folder_.Data() : "";
    if (CanOpenForReading(folder + name + ".bmp")) return 1;
    if (CanOpenForReading(folder + name + ".xim")) return 1;
    return 0;
  }
  MemoryFile entry;
  return graphics_pack_.ReadByName((std::string(name) + ".xim").c_str(), &entry) == kOk ? 1 : 0;
}

void GameApp::OpenGraphicsPack() {
  // The program folder ends in a separator; the doubled one collapses.
  std::string folder = program_folder_.Data() ? program_folder_.Data() : "";
  folder += "\\cg\\";
  cg_folder_.Assign(folder.c_str());
  const char* pack_name = DataFileName(1);
  std::string candidate = folder + pack_name;
  if (!CanOpenForReading(candidate)) {
    String root;
    candidate.clear();
    if (FindDiscDrive(&root)) candidate = std::string(root.Data()) + "setup\\cg\\" + pack_name;
  }
  // Pictures are always read as loose files; the pack only stands by.
  loose_pictures_ = 1;
  graphics_pack_.Open(candidate.c_str());
}

int GameApp::FindDiscDrive(String* root) {
  std::string found;
  const bool present = plat::FindDataDisc(disc_label_.Data() ? disc_label_.Data() : "", found);
  if (root) root->Assign(present ? found.c_str() : "");
  return present ? 1 : 0;
}

void GameApp::SnapshotScreen(int /*flag*/) {
  if (!screen_surface_ || !snapshot_surface_) return;
  if (snapshot_surface_->GetPixelType() == screen_surface_->GetPixelType()) {
    const Rect whole{0, 0, kClientWidth, kClientHeight};
    snapshot_surface_->Blt(0, 0, screen_surface_, &whole);
    return;
  }
  // A 32-bit snapshot of an RGB555 screen (or the reverse): the one-to-one
  // reduction converts each pixel.
  ShrinkBoxFilter(kClientWidth, kClientHeight, screen_surface_, snapshot_surface_);
}

EngineStatus GameApp::MakeThumbnail(Surface* source, Surface* destination, int max_width,
                                    int max_height) {
  if (!source || !destination) return kErrNull;
  int width = 0, height = 0;
  FitSize(source->Width(), source->Height(), &width, &height, max_width, max_height);
  return ShrinkBoxFilter(width, height, source, destination);
}

void GameApp::FitSize(int width, int height, int* out_width, int* out_height, int max_width,
                      int max_height) {
  if (!out_width || !out_height) return;
  int w = width, h = height;
  if (width > max_width || height > max_height) {
    if (width < height) {
      if (height > max_height) {
        w = Scale(max_height, height, width);
        h = max_height;
      }
      if (w > max_width) {
        h = Scale(max_width, w, h);
        w = max_width;
      }
    } else {
      if (width > max_width) {
        h = Scale(max_width, width, height);
        w = max_width;
      }
      if (h > max_height) {
        w = Scale(max_height, h, w);
        h = max_height;
      }
    }
  }
  *out_width = w;
  *out_height = h;
}

EngineStatus GameApp::ShrinkBoxFilter(int width, int height, Surface* source,
                                      Surface* destination) {
  if (!source || !destination) return kErrNull;
  // Creating the destination would free the pixels being read.
  if (source == destination) return kErrArgument;
  if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
    return kErrArgument;
  const int source_type = source->GetPixelType();
  if (!IsRgb555(source_type) && !Is32(source_type)) return kErrPixelType;
  const int source_pitch = source->Pitch();
  const int source_height = source->Height();
  if (source_pitch <= 0 || source_height <= 0) return kErrNoPixels;

  const int rounded = (width + 7) & ~7;
  EngineStatus status = destination->Create(rounded, height);
  if (status != kOk) return status;
  const int destination_type = destination->GetPixelType();
  if (!IsRgb555(destination_type) && !Is32(destination_type)) return kErrPixelType;

  const float sx = float(source_pitch) / float(rounded);
  const float sy = float(source_height) / float(height);
  // A scale below 1 (an enlargement) still takes one pixel.
  const int nx = std::max(1, Truncate(sx));
  const int ny = std::max(1, Truncate(sy));
  const uint64_t n = uint64_t(nx) * uint64_t(ny);
  const int64_t end = int64_t(source_pitch) * source_height;

  const void* in = source->GetBits();
  if (!in) return kErrNoPixels;
  void* out = destination->GetBits();
  if (!out) {
    source->ReleaseBits();
    return kErrNoPixels;
  }
  const int out_pitch = destination->Pitch();

  auto read = [&](int64_t i) -> Rgb {
    if (i >= end) return {255, 255, 255};  // past the pixels: white
    if (IsRgb555(source_type)) {
      const uint32_t p = static_cast<const uint16_t*>(in)[i];
      return {plat::Widen5(p >> 10 & 31), plat::Widen5(p >> 5 & 31), plat::Widen5(p & 31)};
    }
    const uint32_t p = static_cast<const uint32_t*>(in)[i];
    return {p >> 16 & 255, p >> 8 & 255, p & 255};
  };

  for (int y = 0; y < height; ++y) {
    const int64_t top = Truncate(float(y) * sy);
    for (int x = 0; x < rounded; ++x) {
      const int64_t left = Truncate(float(x) * sx);
      uint64_t r = 0, g = 0, b = 0;
      for (int j = 0; j < ny; ++j) {
        const int64_t row = (top + j) * source_pitch + left;
        for (int i = 0; i < nx; ++i) {
          const Rgb c = read(row + i);
          r += c.r;
          g += c.g;
          b += c.b;
        }
      }
      const uint32_t ar = uint32_t(r / n), ag = uint32_t(g / n), ab = uint32_t(b / n);
      const int64_t at = int64_t(y) * out_pitch + x;
      if (IsRgb555(destination_type)) {
        static_cast<uint16_t*>(out)[at] = uint16_t((ar >> 3) << 10 | (ag >> 3) << 5 | ab >> 3);
      } else {
        static_cast<uint32_t*>(out)[at] = ar << 16 | ag << 8 | ab;
      }
    }
  }
  destination->ReleaseBits();
  source->ReleaseBits();
  return kOk;
}
