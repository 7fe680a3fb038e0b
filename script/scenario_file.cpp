// The compiled scenario file: its tables, the jump patches, the outputs, the
// table loader, and the report of pictures the script never names.
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/archive/scrambler.h"
#include "engine/core/memory_file.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "runtime/game_app.h"
#include "script/code_listing.h"
#include "script/define_file.h"
#include "script/no_case.h"
#include "script/scenario_program.h"

// Expects the stream to stand at the end of the code, since that position becomes the start of the
// label table. With code ending at 1000, the number at offset 0 becomes 1000; the number at offset
// 4 gets the start of the texts, known only once the labels are written.
void ScenarioProgram::WriteTables() {
  const uint32_t labels_at = code_.Tell();
  code_.Seek(0);
  code_.WriteInt32(static_cast<int32_t>(labels_at));
  code_.Seek(labels_at);
  for (size_t i = 0; i < label_names_.size(); ++i) {
    code_.WriteString(label_names_[i].c_str());
    code_.WriteInt32(label_offsets_[i]);
  }
  // A zero byte closes each table.
  code_.WriteUInt8(0);
  const uint32_t texts_at = code_.Tell();
  code_.Seek(4);
  code_.WriteInt32(static_cast<int32_t>(texts_at));
  code_.Seek(texts_at);
  for (const std::string& text : texts_) code_.WriteString(text.c_str());
  code_.WriteUInt8(0);
}

void ScenarioProgram::PatchJumps() {
  const uint32_t end = code_.Tell();
  // The keys are views into label_names_, which must not change while the map lives.
  std::unordered_map<std::string_view, int32_t> first;  // the first definition wins
  for (size_t i = 0; i < label_names_.size(); ++i) first.emplace(label_names_[i], label_offsets_[i]);
  for (size_t i = 0; i < jump_names_.size(); ++i) {
    auto it = first.find(jump_names_[i]);
    if (it == first.end()) {
      Log(Text(CompilerText::kJumpMissingHead) + jump_names_[i] +
          Text(CompilerText::kJumpMissingTail));
      // The jump keeps the number it had, and the loop goes on so that one run logs every missing
      // label.
      missing_label_ = 1;
      continue;
    }
    code_.Seek(static_cast<uint32_t>(jump_offsets_[i]));
    code_.WriteInt32(it->second);
  }
  // WriteTables and SaveOutputs take the stream position as the size, so it must be back at the
  // end after the patches.
  code_.Seek(end);
}

// Copies the code out first because code_ itself then receives the scrambled bytes. The result is
// true only when both the scenario and the line map were saved; if the scenario fails, the line
// map is not written.
bool ScenarioProgram::SaveOutputs() {
  const uint32_t size = code_.Tell();
  MemoryFile content;
  content.Allocate(size);
  if (!content.Data()) return false;
  std::memcpy(content.Data(), code_.Data(), size);
  code_.Free();
  FileScrambler scrambler;
  if (scrambler.EncodeFile(&content, &code_) != kOk) return false;
  if (code_.SaveToFile((output_folder_ + "nx_sce.dat").c_str(), 0) != kOk) return false;
  const bool saved = line_map_.SaveToFile((output_folder_ + "modebug.bin").c_str(), 0) == kOk;
  line_map_.Free();
  return saved;
}

void ScenarioProgram::ReportUnusedPictures() {
  const char* program_folder = app_.ProgramFolder().Data();
  const std::string folder = std::string(program_folder ? program_folder : "") + "cg";
  std::vector<plat::FolderEntry> entries;
  if (!plat::ListFolder(folder.c_str(), entries)) {
    plat::ShowMessageBox(Text(CompilerText::kCgFolderMissing).c_str(), app_.Caption().Data(),
                         plat::kMbOk);
    return;
  }
  // Holds views into texts_ and ignores case, so a file "BG01.png" counts as used when the script
  // names "bg01".
  std::unordered_set<std::string_view, NoCaseHash, NoCaseEqual> used;
  for (int32_t index : used_pictures_) used.insert(texts_[index]);
  for (const plat::FolderEntry& entry : entries) {
    if (entry.is_directory) continue;
    std::string name = entry.name;
    // Takes the last four characters as dot and extension: "bg01.png" becomes "bg01". Shorter
    // names stay whole.
    if (name.size() >= 4) name.resize(name.size() - 4);  // the extension
    if (used.count(name)) continue;
    if (define_.IsSystemPartsFile(name.c_str())) continue;
    // Names that start with lower-case "sc" are left out of the report.
    if (name.compare(0, 2, "sc") == 0) continue;
    Log(Text(CompilerText::kPictureMissingHead) + name + Text(CompilerText::kPictureUnusedTail));
  }
}

// Replaces the labels and texts with those of the unscrambled file in code_, so it must run after
// decoding. The text index is emptied and not refilled here. The result is 1 in every case.
int ScenarioProgram::LoadTables() {
  CompiledTables tables;
  ReadCompiledTables(code_.Data(), code_.Size(), kMaxLabels, kMaxTexts, tables);
  text_index_.clear();
  label_names_ = std::move(tables.label_names);
  label_offsets_ = std::move(tables.label_offsets);
  texts_ = std::move(tables.texts);
  return 1;
}
