// make_demo_data: writes the sample game's pictures, sounds, music and
// movies into a game folder (the folder the program runs from).
//
//   make_demo_data OUT_DIR [NAME...]   all assets, or only the named ones
//   make_demo_data --list              the asset table, one line per file
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "demo/generator/art.h"
#include "demo/generator/asset_table.h"
#include "demo/generator/audio.h"
#include "demo/generator/movies.h"
#include "demo/generator/pictures.h"
#include "engine/archive/pack_archive.h"
#include "engine/core/memory_file.h"
#include "engine/graphics/display_device.h"
#include "engine/graphics/surface.h"
#include "engine/image/bmp_codec.h"
#include "engine/image/image_codec.h"
#include "platform/encoding.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// One pack entry, held in memory until the whole table is done, because WritePack passes the
// number of entries to BeginBuild before adding the first.
struct PackItem {
  std::string name;
  Bytes data;
};

// Replaces the file, making its folder first. A failed open leaves the stream in a failed state,
// and the explicit flush brings out late write errors, so both come back as false.
bool WriteHost(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out.flush());
}

bool ReadHost(const fs::path& path, Bytes& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The engine's writers get CP932 paths, while folder creation and the host helpers use fs::path
// directly.
bool EnginePath(const fs::path& host, std::string& out) { return plat::Utf8ToCp932(host.string(), out); }

// Paints into an Art, copies it to an engine surface and lets an engine codec write the file. The
// size is checked again after painting because the copy reads a.width by a.height pixels. The
// failure returns use the comma operator: error is set, then false is returned.
bool WritePicture(const demo::Asset& a, const fs::path& path, std::string& error) {
  demo::Art art(a.width, a.height);
  if (!demo::PaintPicture(a, art)) return error = "no painter " + a.recipe, false;
  if (art.Width() != a.width || art.Height() != a.height) return error = "painted at another size", false;
  DisplayDevice32 device;
  Surface* surface = device.CreateSurface(kSurfaceMemory);
  if (!surface || surface->Create(a.width, a.height) != kOk) return error = "no surface", false;
  auto* bits = static_cast<uint32_t*>(surface->GetBits());
  // Pitch counts 32-bit pixels here, as bits is a uint32_t pointer. A surface row may be longer
  // than the picture is wide, so the width cannot replace it.
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) bits[size_t(y) * size_t(surface->Pitch()) + size_t(x)] = art.At(x, y);
  surface->ReleaseBits();
  fs::create_directories(path.parent_path());
  std::string engine_path;
  if (!EnginePath(path, engine_path)) return error = "path not Shift_JIS", false;
  EngineStatus st;
  if (a.format == "bmp") {
    BmpCodec codec;
    st = codec.SaveFile(engine_path.c_str(), surface);
  } else {
    ImageCodec codec;
    st = codec.SaveFile(engine_path.c_str(), surface);
  }
  device.DestroySurface(surface);
  if (st != kOk) return error = "picture writer status " + std::to_string(st), false;
  return true;
}

// Synthesises one entry and encodes it by format: wav, bare ogg, and for anything else an Ogg
// stream behind the ZWQ header. An entry placed in the wave pack is only queued in wave_pack and
// reaches the disk when WritePack runs.
bool WriteSound(const demo::Asset& a, const fs::path& root, std::vector<PackItem>& wave_pack,
                std::string& error) {
  const std::vector<int16_t> pcm = demo::Synthesise(a);
  if (pcm.empty()) return error = "no synthesiser " + a.recipe, false;
  Bytes bytes;
  if (a.format == "wav") {
    bytes = demo::EncodeWav(pcm);
  } else {
    const Bytes ogg = demo::EncodeOgg(pcm, a.kind == demo::Kind::kMusic ? 0.3f : 0.2f);
    if (ogg.empty()) return error = "vorbis encoder failed", false;
    // pcm counts 16-bit samples, so the decoded size is twice that: one second is 88200 samples
    // and 176400 bytes.
    bytes = a.format == "ogg" ? ogg : demo::WrapZwq(ogg, uint32_t(pcm.size() * 2));
  }
  if (a.place == demo::Place::kWavePack) {
    wave_pack.push_back({demo::PackEntryName(a), std::move(bytes)});
    return true;
  }
  if (!WriteHost(root / demo::RelativePath(a), bytes)) return error = "cannot write", false;
  return true;
}

// Builds an archive at path, or succeeds without touching the disk when there are no entries.
// After the first bad status the later steps are skipped, so st still holds that status for the
// message. Entry numbers passed to the archive start at 1.
bool WritePack(const fs::path& path, const std::vector<PackItem>& entries, std::string& error) {
  if (entries.empty()) return true;
  fs::create_directories(path.parent_path());
  PackArchive pack;
  EngineStatus st = pack.BeginBuild(uint32_t(entries.size()));
  for (size_t i = 0; st == kOk && i < entries.size(); ++i) {
    MemoryFile memory;
    memory.Allocate(uint32_t(entries[i].data.size()));
    if (!memory.Data()) return error = "out of memory", false;
    std::copy(entries[i].data.begin(), entries[i].data.end(), memory.Data());
    st = pack.AddEntryFromMemory(entries[i].name.c_str(), &memory, uint32_t(i + 1));
  }
  std::string engine_path;
  if (st == kOk && !EnginePath(path, engine_path)) return error = "path not Shift_JIS", false;
  if (st == kOk) st = pack.WriteAll(engine_path.c_str());
  if (st != kOk) return error = "pack status " + std::to_string(st), false;
  return true;
}

int List() {
  for (const demo::Asset& a : demo::Assets()) {
    // An empty relative path means that the entry has no file of its own, so its place is shown as
    // pack:entry.
    const std::string where = demo::RelativePath(a).empty() ? std::string(demo::kWavePack) + ":" + demo::PackEntryName(a)
                                                            : demo::RelativePath(a);
    std::cout << a.name << "\t" << where;
    if (a.width) std::cout << "\t" << a.width << "x" << a.height;
    if (a.ms) std::cout << "\t" << a.ms << " ms";
    std::cout << "\n";
  }
  return 0;
}

}  // namespace

// Returns 2 for missing arguments, 1 if anything was counted as a failure, else 0. An asset that
// reports failure is printed and counted, and the loop goes on to the next.
int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--list") return List();
  if (argc < 2) {
    std::cerr << "usage: make_demo_data OUT_DIR [NAME...] | --list\n";
    return 2;
  }
  const fs::path root = argv[1];
  // Empty when only OUT_DIR is given, which means all assets.
  std::set<std::string> only(argv + 2, argv + argc);
  const auto start = std::chrono::steady_clock::now();
  std::vector<PackItem> wave_pack, picture_pack;
  int failures = 0;
  for (const demo::Asset& a : demo::Assets()) {
    if (!only.empty() && !only.count(a.name)) continue;
    std::string error;
    bool ok = false;
    switch (a.kind) {
      case demo::Kind::kPicture: {
        const fs::path path = root / demo::RelativePath(a);
        ok = WritePicture(a, path, error);
        if (ok && a.in_picture_pack) {
          // The pack takes the bytes of the file just written, so the entry is the same encoded
          // picture.
          PackItem e{demo::PackEntryName(a), {}};
          ok = ReadHost(path, e.data);
          picture_pack.push_back(std::move(e));
        }
        break;
      }
      case demo::Kind::kSound:
      case demo::Kind::kMusic: ok = WriteSound(a, root, wave_pack, error); break;
      case demo::Kind::kMovie: {
        const fs::path path = root / demo::RelativePath(a);
        fs::create_directories(path.parent_path());
        ok = demo::WriteMovie(a, path.string(), &error);
        break;
      }
    }
    if (!ok) {
      std::cerr << "make_demo_data: " << a.name << ": " << error << "\n";
      ++failures;
    }
  }
  // Partial runs (named assets) leave the packs as they are.
  if (only.empty()) {
    std::string error;
    // Here || stops at the first failed pack, so error belongs to that one.
    if (!WritePack(root / demo::kWavePack, wave_pack, error) ||
        !WritePack(root / demo::kPicturePack, picture_pack, error)) {
      std::cerr << "make_demo_data: packs: " << error << "\n";
      ++failures;
    }
  }
  // Each such text counts as a failure, so the exit code is 1 even if all files were written.
  for (const std::string& t : demo::UndrawableTexts()) {
    std::cerr << "make_demo_data: text without a Shift_JIS form: " << t << "\n";
    ++failures;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << "make_demo_data: " << demo::Assets().size() << " assets into " << root.string() << " in "
            << seconds << " s\n";
  return failures ? 1 : 0;
}
