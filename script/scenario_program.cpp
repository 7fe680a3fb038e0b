// The scenario object's life: loading by the run mode, the scene's surfaces,
// the debug line map and source lines, seeking, restarting, releasing.
#include "script/scenario_program.h"

#include <cstring>
#include <string>

#include "engine/archive/scrambler.h"
#include "engine/core/memory_file.h"
#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "runtime/game_app.h"
#include "script/define_file.h"

// The references are kept for the object's whole life. The application must outlive it, because
// the destructor asks it for the device when it releases the surfaces.
ScenarioProgram::ScenarioProgram(GameApp& app, DefineFile& define, SystemData& system,
                                 SaveSlots& saves, InputState& input, VmHost& host)
    : app_(app), define_(define), system_(system), saves_(saves), input_(input), host_(host) {
  for (int i = 0; i < kViewControls; ++i) view_ids_[i] = kFirstViewControl + i;
}

ScenarioProgram::~ScenarioProgram() { ReleaseData(); }

void ScenarioProgram::SetOutputFolder(const char* folder) {
  output_folder_ = folder ? folder : "";
}

std::string ScenarioProgram::SourceFolder() const {
  const char* folder = app_.ProgramFolder().Data();
  return folder ? folder : "";
}

// Without an output folder, compiled files are looked for beside the source. If the program folder
// is null too, the result is empty and paths become relative to the current folder.
std::string ScenarioProgram::CompiledFolder() const {
  return output_folder_.empty() ? SourceFolder() : output_folder_;
}

// ---- The scenario link -------------------------------------------------------------

void ScenarioProgram::ResolveAlias(const char* token, String* out) {
  if (out) out->Assign(ResolveAlias(token));
}

const char* ScenarioProgram::SystemText(int n) { return define_.SystemMessage(n); }

// ---- Loading -----------------------------------------------------------------------

int ScenarioProgram::Load(const char* name, int run_mode) {
  // The define compiler's messages therefore survive only in run mode 4.
  plat::DeleteFile((CompiledFolder() + "compile.log").c_str());
  if (!name) return 0;
  const std::string source_path = SourceFolder() + name + ".txt";
  std::string data_folder = SourceFolder();
  // Only the compile runs look at the source.
  const bool compile_run = run_mode == 2 || run_mode == 3;
  // Mode 2 compiles and gives 0 whatever the outcome. Mode 3 goes on to play after a good compile
  // and gives 0 after a failed one; if its source does not open, it plays the compiled file
  // already in the program folder. Other modes go straight to that file.
  if (compile_run && source_.Open(source_path.c_str()) == kOk) {
    if (run_mode == 2) {
      if (Compile() == kCompileDone) code_.Free();
      return 0;
    }
    if (Compile() != kCompileDone) return 0;
    code_.Free();
    // Play what was just compiled.
    data_folder = CompiledFolder();
  } else if (run_mode == 2) {
    return 0;
  }

  MemoryFile file;
  if (file.LoadFromFile((data_folder + name + ".dat").c_str(), 0) != kOk) return 0;
  // Neither a file that does not unscramble nor one whose tables lie
  // outside it can be played.
  FileScrambler scrambler;
  // The order matters: the table offsets can be checked only in the unscrambled bytes, and
  // LoadTables must not run before they pass.
  if (scrambler.DecodeFile(&file, &code_) != kOk || !TablesInside()) {
    code_.Free();
    return 0;
  }
  // Creation can fail half way, so whatever was made is destroyed before giving up.
  if (!CreateSurfaces()) {
    DestroySurfaces();
    return 0;
  }
  LoadTables();
  debug_mode_ = run_mode == 1 || run_mode == 5 || run_mode == 6 ? 1 : 0;
  if (debug_mode_) LoadDebugData(source_path);
  return 1;
}

// Both table offsets must lie from kHeaderBytes up to, but not including, the size: in a file of
// 1000 bytes, 999 passes and 1000 does not. A negative offset fails the first comparison, before
// the cast could turn it into a large number. Only where the tables start is checked, not their
// contents.
bool ScenarioProgram::TablesInside() const {
  const uint32_t size = code_.Size();
  if (!code_.Data() || size <= static_cast<uint32_t>(kHeaderBytes)) return false;
  int32_t labels_at;
  int32_t texts_at;
  std::memcpy(&labels_at, code_.Data(), 4);
  std::memcpy(&texts_at, code_.Data() + 4, 4);
  auto inside = [size](int32_t at) {
    return at >= kHeaderBytes && static_cast<uint32_t>(at) < size;
  };
  return inside(labels_at) && inside(texts_at);
}

bool ScenarioProgram::CreateSurfaces() {
  DestroySurfaces();
  DisplayDevice* device = app_.Device();
  if (!device) return false;
  // Remembered before the first surface is made, so that DestroySurfaces can hand back a
  // half-finished set to the right device.
  surfaces_device_ = device;
  screen_ = device->CreateCanvas(kSurfaceMemory);
  background_ = device->CreateCanvas(kSurfaceMemory);
  scene_copy_ = device->CreateCanvas(kSurfaceMemory);
  for (Canvas*& c : pictures_) c = device->CreateCanvas(kSurfaceMemory);
  for (Surface*& s : characters_) s = device->CreateSurface(kSurfaceMemory);

  free_text_.Release();
  (void)free_text_.Attach(device, 200, 200);
  if (free_text_.GetDefaultState(&free_text_state_) != kOk) return false;
  // The face stays the default one: the message window's current face, as
  // it is before the window starts.
  free_text_state_.font.font.height = 20;
  free_text_state_.font.font.width = 10;
  free_text_state_.font.text_colour = 0xFFFFFF;
  free_text_state_.font.shadow_colour = 0x000000;
  free_text_state_.font.shadow = 1;
  free_text_state_.font.thicken = 1;
  (void)free_text_.SetState(&free_text_state_);

  // Only these three get their size here and start black; the pictures and characters are left as
  // the device made them.
  for (Canvas* c : {screen_, scene_copy_, background_}) {
    if (!c || c->Create(kSceneWidth, kSceneHeight) != kOk) return false;
    (void)c->FillRect(0x000000, nullptr);
  }
  return true;
}

void ScenarioProgram::DestroySurfaces() {
  // A device that is gone took its surfaces with it.
  DisplayDevice* device = app_.Device();
  // Surfaces go back only to the device that made them. If it is gone or another has taken its
  // place, the free text is abandoned and the pointers are merely dropped. With no device
  // recorded, as before the first creation, the free text is released normally.
  const bool owner_alive = device && device == surfaces_device_;
  if (owner_alive || !surfaces_device_) {
    free_text_.Release();
  } else {
    free_text_.Abandon();
  }
  auto destroy = [&](auto*& s) {
    if (s && owner_alive) (void)device->DestroySurface(s);
    // Cleared in either case, so a second call finds nothing left to destroy.
    s = nullptr;
  };
  destroy(screen_);
  destroy(background_);
  destroy(scene_copy_);
  for (Surface*& s : characters_) destroy(s);
  for (Canvas*& c : pictures_) destroy(c);
  surfaces_device_ = nullptr;
}

void ScenarioProgram::LoadDebugData(const std::string& source_path) {
  line_map_table_.clear();
  if (line_map_reader_.LoadFromFile((CompiledFolder() + "modebug.bin").c_str(), 0) == kOk) {
    const uint32_t records = line_map_reader_.Size() / sizeof(LineMapEntry);
    // The division drops an incomplete last record, and records beyond kMaxLineMap are not copied.
    line_map_table_.resize(records < static_cast<uint32_t>(kMaxLineMap) ? records : kMaxLineMap);
    std::memcpy(line_map_table_.data(), line_map_reader_.Data(),
                line_map_table_.size() * sizeof(LineMapEntry));
    line_map_reader_.Free();
  }

  source_lines_.clear();
  if (source_line_reader_.Open(source_path.c_str()) != kOk) return;
  (void)source_line_reader_.SetDelimiters("\n");
  // One buffer serves all lines: the file size plus the terminator is enough even if the whole
  // file is a single line.
  std::string line(source_line_reader_.Size() + 1, '\0');
  while (source_line_reader_.Tell() < source_line_reader_.Size()) {
    // Emptied each time so that the text of the line before cannot be taken for this one.
    line[0] = 0;
    const EngineStatus status = source_line_reader_.ReadToken(line.data(), line.size());
    if (status != kOk) break;
    // Numbered by the line ends before it, so blank lines keep their place.
    const int32_t number = source_line_reader_.GetLine() + 1;
    // Past the limit a message appears and reading stops; the lines already stored stay usable.
    if (number > kMaxSourceLines) {
      plat::ShowMessageBox(Text(CompilerText::kSourceLinesLimit).c_str(),
                           Text(CompilerText::kSystemCaption).c_str(), plat::kMbOk);
      break;
    }
    size_t length = std::strlen(line.c_str());
    // Only the line feed delimits here, so a file with CR LF line ends leaves a CR on each line.
    if (length && line[length - 1] == '\r') --length;
    source_lines_.resize(static_cast<size_t>(number));
    source_lines_[number - 1] = std::to_string(number) + " " + line.substr(0, length);
  }
  source_line_reader_.Free();
}

// Lines count from 1. The result is null outside the table and for an empty entry; otherwise the
// pointer holds only until the source lines are reloaded or released.
const char* ScenarioProgram::SourceLine(int n) const {
  if (n < 1 || static_cast<size_t>(n) > source_lines_.size()) return nullptr;
  const std::string& s = source_lines_[static_cast<size_t>(n) - 1];
  return s.empty() ? nullptr : s.c_str();
}

// ---- Running ------------------------------------------------------------------------

void ScenarioProgram::Seek(int offset) {
  (void)code_.Seek(offset < 0 ? 0 : static_cast<uint32_t>(offset));
}

void ScenarioProgram::SetReplayMode(int value) {
  // Only the low byte is kept, so 256 would become 0.
  replay_mode_ = static_cast<uint8_t>(value);
  memory_index_ = 0;
}

// Goes back to the first instruction, just after the header. The character surfaces are released
// but the objects stay, so the scene can run again without CreateSurfaces.
void ScenarioProgram::Restart() {
  for (Surface* s : characters_) {
    if (s) (void)s->Release();
  }
  ResetSlots();
  Seek(kHeaderBytes);
}

// Clears whole slots first, then sets the default positions, which the clearing would otherwise
// wipe. Slots 0 to 2 stand at x 200, 400 and 600, slots 3 and 4 at 200 and 400; slots 5 to 9
// repeat this.
void ScenarioProgram::ResetSlots() {
  std::memset(slots_, 0, sizeof slots_);
  static constexpr int32_t kDefaultX[10] = {200, 400, 600, 200, 400, 200, 400, 600, 200, 400};
  for (int i = 0; i < 10; ++i) {
    slots_[i].x = kDefaultX[i];
    slots_[i].y = 300;
  }
}

// Can be called more than once: the lists are simply emptied again and DestroySurfaces skips null
// pointers. The code stream is not freed here.
void ScenarioProgram::ReleaseData() {
  label_names_.clear();
  label_offsets_.clear();
  jump_names_.clear();
  jump_offsets_.clear();
  text_index_.clear();
  texts_.clear();
  DestroySurfaces();
  source_lines_.clear();
}
