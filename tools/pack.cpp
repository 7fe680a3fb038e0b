// pack: builds, lists and extracts packs.
//
//   pack create OUT.pck FILE|FOLDER...   a folder adds its regular files, by name
//   pack list PACK                       name, key, offset and size per entry
//   pack extract PACK NAME [OUT]         one entry, to OUT or to its own name
//
// Host names are UTF-8; names inside a pack are Shift_JIS.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "engine/archive/pack_archive.h"
#include "engine/core/memory_file.h"
#include "platform/encoding.h"
#include "platform/sjis.h"

namespace pack_tool {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: pack create OUT.pck FILE|FOLDER...\n"
    "       pack list PACK\n"
    "       pack extract PACK NAME [OUT]\n";

// Shift_JIS form of a host name, only when it converts both ways unchanged
// (the engine's file layer turns it back into this very name).
bool ToPackText(const std::string& utf8, std::string& sjis) {
  std::string back;
  return plat::Utf8ToCp932(utf8, sjis) && plat::Cp932ToUtf8(sjis, back) && back == utf8;
}

// A host path as the engine's file layer takes it: Shift_JIS with '\'. A '/'
// is never a trail byte, so replacing it byte-wise is safe.
bool ToEnginePath(const std::string& host, std::string& engine) {
  if (host.find('\\') != std::string::npos) return false;
  if (!ToPackText(host, engine)) return false;
  std::replace(engine.begin(), engine.end(), '/', '\\');
  return true;
}

struct Input {
  std::string host_path;
  std::string name;  // UTF-8 file name
};

bool CollectInputs(const std::vector<std::string>& args, const fs::path& output,
                   std::vector<Input>& inputs, std::ostream& err) {
  std::error_code ec;
  for (const std::string& arg : args) {
    fs::path p(arg);
    if (fs::is_directory(p, ec)) {
      std::vector<Input> found;
      for (const fs::directory_entry& e : fs::directory_iterator(p, ec)) {
        std::error_code ec2;
        if (!e.is_regular_file(ec2)) continue;
        // An old pack of the same name in the folder is not packed into itself.
        if (fs::exists(output, ec2) && fs::equivalent(e.path(), output, ec2)) continue;
        found.push_back({e.path().string(), e.path().filename().string()});
      }
      if (ec) {
        err << "pack: cannot read folder " << arg << ": " << ec.message() << "\n";
        return false;
      }
      std::sort(found.begin(), found.end(),
                [](const Input& a, const Input& b) { return a.name < b.name; });
      inputs.insert(inputs.end(), found.begin(), found.end());
    } else if (fs::is_regular_file(p, ec)) {
      inputs.push_back({arg, p.filename().string()});
    } else {
      err << "pack: not a file or folder: " << arg << "\n";
      return false;
    }
  }
  return true;
}

int Create(const std::string& out, const std::vector<std::string>& args, std::ostream& log,
           std::ostream& err) {
  std::vector<Input> inputs;
  if (!CollectInputs(args, fs::path(out), inputs, err)) return 1;
  if (inputs.empty()) {
    err << "pack: no files to pack\n";
    return 1;
  }

  std::vector<std::string> names;
  std::vector<std::string> paths;
  for (const Input& in : inputs) {
    std::string name, path;
    if (!ToPackText(in.name, name) || !ToEnginePath(in.host_path, path)) {
      err << "pack: name cannot be stored as Shift_JIS: " << in.host_path << "\n";
      return 1;
    }
    if (name.size() > PackArchive::kMaxNameLength) {
      err << "pack: name longer than " << PackArchive::kMaxNameLength << " bytes: " << in.name
          << "\n";
      return 1;
    }
    // Lookups ignore case and find the first match: a second entry of the
    // same name could never be read.
    for (size_t i = 0; i < names.size(); ++i) {
      if (plat::CompareNoCase(names[i].c_str(), name.c_str()) == 0) {
        err << "pack: duplicate name: " << inputs[i].host_path << " and " << in.host_path
            << "\n";
        return 1;
      }
    }
    names.push_back(name);
    paths.push_back(path);
  }

  std::string out_path;
  if (!ToEnginePath(out, out_path)) {
    err << "pack: output path cannot be stored as Shift_JIS: " << out << "\n";
    return 1;
  }

  PackArchive pack;
  EngineStatus st = pack.BeginBuild(static_cast<uint32_t>(paths.size()));
  for (size_t i = 0; st == kOk && i < paths.size(); ++i) {
    st = pack.AddFile(paths[i].c_str());
    if (st != kOk) err << "pack: cannot add " << inputs[i].host_path << " (status " << st << ")\n";
  }
  if (st != kOk) return 1;
  st = pack.WriteAll(out_path.c_str());
  if (st != kOk) {
    err << "pack: cannot write " << out << " (status " << st << ")\n";
    return 1;
  }
  log << "packed " << paths.size() << " files into " << out << "\n";
  return 0;
}

bool OpenPack(PackArchive& pack, const std::string& host, std::ostream& err) {
  std::string path;
  if (!ToEnginePath(host, path)) {
    err << "pack: path cannot be stored as Shift_JIS: " << host << "\n";
    return false;
  }
  EngineStatus st = pack.Open(path.c_str());
  if (st != kOk) {
    err << "pack: cannot read pack " << host << " (status " << st << ")\n";
    return false;
  }
  return true;
}

int List(const std::string& pack_path, std::ostream& out, std::ostream& err) {
  PackArchive pack;
  if (!OpenPack(pack, pack_path, err)) return 1;
  for (uint32_t i = 0; i < pack.Count(); ++i) {
    const PackEntry* e = pack.Entry(i);
    out << plat::ToUtf8(pack.EntryName(i)) << '\t' << e->key << '\t' << e->offset << '\t'
        << e->size << '\n';
  }
  return 0;
}

int Extract(const std::string& pack_path, const std::string& name, const std::string* target,
            std::ostream& log, std::ostream& err) {
  PackArchive pack;
  if (!OpenPack(pack, pack_path, err)) return 1;
  std::string sjis;
  if (!ToPackText(name, sjis)) {
    err << "pack: name cannot be stored as Shift_JIS: " << name << "\n";
    return 1;
  }
  int32_t index = pack.FindByName(sjis.c_str());
  if (index < 0) {
    err << "pack: no entry named " << name << "\n";
    return 1;
  }
  MemoryFile data;
  EngineStatus st = pack.ReadByName(sjis.c_str(), &data);
  if (st != kOk) {
    err << "pack: cannot read entry " << name << " (status " << st << ")\n";
    return 1;
  }
  const std::string out_path =
      target ? *target : plat::ToUtf8(pack.EntryName(static_cast<uint32_t>(index)));
  std::ofstream file(out_path, std::ios::binary | std::ios::trunc);
  if (data.Size() > 0)
    file.write(reinterpret_cast<const char*>(data.Data()), static_cast<std::streamsize>(data.Size()));
  file.close();
  if (!file) {
    err << "pack: cannot write " << out_path << "\n";
    return 1;
  }
  log << "extracted " << name << " (" << data.Size() << " bytes) to " << out_path << "\n";
  return 0;
}

int Run(int argc, char** argv, std::ostream& out, std::ostream& err) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.size() >= 3 && args[0] == "create")
    return Create(args[1], std::vector<std::string>(args.begin() + 2, args.end()), out, err);
  if (args.size() == 2 && args[0] == "list") return List(args[1], out, err);
  if ((args.size() == 3 || args.size() == 4) && args[0] == "extract")
    return Extract(args[1], args[2], args.size() == 4 ? &args[3] : nullptr, out, err);
  err << kUsage;
  return 2;
}

}  // namespace pack_tool

#ifndef PACK_TOOL_NO_MAIN
int main(int argc, char** argv) { return pack_tool::Run(argc, argv, std::cout, std::cerr); }
#endif
