// Screen effects, environment effects, waits, the game screen's modes,
// program control, event areas, recollections, saves and the queries (2..4,
// 14, 20, 21, 78..85, 88, 105, 126..129, 156..162, 181..185, 240).
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/graphics/canvas.h"
#include "platform/clock.h"
#include "runtime/effect_params.h"
#include "runtime/game_app.h"
#include "runtime/input_state.h"
#include "runtime/save_slots.h"
#include "runtime/screen.h"
#include "runtime/system_data.h"
#include "script/fixed_text.h"
#include "script/scenario_program.h"
#include "script/vm_host.h"

namespace {

constexpr int kSkippedFlashMs = 10;
constexpr int kRecollections = 100;
constexpr int kRecollectionScreen = 8;
constexpr int kAutoSaveSlot = 0;
constexpr int kCtrlKey = 17;
constexpr size_t kStringVariableBytes = 101;
constexpr int kMemoryFlag = 289;

// The modes the machine asks of the game screen.
constexpr int kModeSkipEnds = 1;
constexpr int kModeMovieKeyWait = 9;
constexpr int kModeKeyWait = 12;
constexpr int kModeOpenMap = 16;
constexpr int kModeNoSubmenu = 18;
constexpr int kModeEventInput = 21;

}  // namespace

void ScenarioProgram::SetScreenMode(int mode) {
  Screen* current = app_.GetScreen(app_.CurrentScreen());
  if (current) current->SetMode(mode);
}

// ---- Effects -------------------------------------------------------------------------

void ScenarioProgram::OpFlash(VmStep& s) {
  EffectParams params{};
  int effect = 0;
  if (s.op == 78) {
    // Read as r0, g0, b0, r1, g1, b1, ms; the effect takes the time first.
    for (int i = 1; i <= 6; ++i) params.values[i] = ReadInt32();
    params.values[0] = ReadInt32();
    effect = 72;
  } else if (s.op == 79) {
    params.values[0] = ReadUInt16();
    effect = 71;
  } else {
    for (int i = 0; i < 4; ++i) params.values[i] = ReadUInt16();
    effect = 70;
  }
  if (s.mode != kVmRun) return;
  if (Skipping()) {
    // A flash still flashes, briefly; the others become a plain copy.
    if (s.op == 78 || s.op == 79) params.values[0] = kSkippedFlashMs;
    if (s.op != 79) effect = 0;
  }
  host_.StartTransition(screen_, effect, &params, nullptr, nullptr);
}

void ScenarioProgram::OpEffectPattern(VmStep& s) {
  const char* name = ReadText();
  if (s.mode == kVmScan) return;
  DrawAllCharacters();
  EffectParams params{};
  CopyField(params.name, name);
  if (s.mode == kVmRun)
    host_.StartTransition(screen_, Skipping() ? 0 : 50, &params, nullptr, nullptr);
  DrawOverlays(screen_);
}

void ScenarioProgram::OpEnvEffect(VmStep& s) {
  const int type = s.op == 83 ? ReadByte() : 0;
  const char* alpha = s.op == 88 ? ReadText() : "";
  if (s.mode == kVmScan) return;
  if (s.op == 88) {
    host_.LoadEnvAlpha(alpha);
    return;
  }
  if (s.op == 83) {
    host_.StartEnvEffect(type);
  } else if (s.op == 84) {
    host_.StopEnvEffect();
  } else {
    host_.StopEnvEffectNoCreate();
  }
  saves_.live.envEffectType = type;
}

// ---- Waits and the game screen -------------------------------------------------------

void ScenarioProgram::OpSleep(VmStep& s) {
  const int32_t ms = ReadValue();
  if (s.mode != kVmRun) return;
  if (Skipping()) {
    app_.SetWaitDeadline(1);
    return;
  }
  app_.SetWaitFlag(1);
  app_.SetWaitDeadline(static_cast<uint32_t>(ms));
}

void ScenarioProgram::OpScreenCommand(VmStep& s) {
  if (s.op == 182) (void)ReadByte();
  // A scan passes over them: a case the player did not pick opens nothing.
  if (s.mode == kVmScan) return;
  GameState& game = saves_.live;
  switch (s.op) {
    case 14: SetScreenMode(kModeSkipEnds); break;
    case 181:
      app_.SnapshotScreen(0);
      game.awaitingScreen = 1;
      SetScreenMode(kModeOpenMap);
      s.early = kStepToScreen;
      break;
    case 182:
      game.awaitingScreen = 1;
      SetScreenMode(kModeNoSubmenu);
      s.early = kStepToScreen;
      break;
    case 183:
      if (s.mode != kVmRun) break;
      game.localFlags[0] = -1;
      SetScreenMode(kModeEventInput);
      break;
    case 184: SetScreenMode(kModeMovieKeyWait); break;
    default: SetScreenMode(kModeKeyWait); break;
  }
}

void ScenarioProgram::OpProgram(VmStep& s) {
  const int32_t a = ReadInt32();
  (void)ReadInt32();
  if (s.mode == kVmScan) return;
  auto to_screen = [this](int id) {
    app_.FadeMusic(3);
    input_.ClearKey();
    (void)app_.SetScreen(id);
    Screen* current = app_.GetScreen(app_.CurrentScreen());
    if (current) current->Reset();
  };
  switch (a) {
    case 0: to_screen(kScreenTitle); break;
    case 1:
      // The scenario starts again within this step; a restart that comes
      // round again without a wait runs on the next slice, not deeper.
      Restart();
      s.moved = true;
      if (!restarting_) {
        restarting_ = true;
        Run(kVmRun);
        restarting_ = false;
      }
      break;
    case 2: (void)app_.SetScreen(kScreenQuit); break;
    case 4: to_screen(5); break;
    default: break;
  }
}

// ---- Event areas ---------------------------------------------------------------------

void ScenarioProgram::OpEventArea(VmStep& s) {
  int32_t v[6] = {};
  if (s.op == 127)
    for (int32_t& value : v) value = ReadInt32();
  if (s.mode != kVmRun) return;
  if (s.op == 126) {
    event_count_ = 0;
    return;
  }
  // Only ids the input knows, and no more areas than the table holds.
  if (v[4] < 0 || v[4] >= InputState::kAreaCount || event_count_ >= kMaxEventAreas) return;
  event_areas_[event_count_++] = EventArea{v[0], v[1], v[2], v[3], v[4], v[5]};
}

void ScenarioProgram::EnableEventAreas() {
  input_.DisableAllHitAreas();
  for (int i = 0; i < event_count_; ++i) {
    const EventArea& a = event_areas_[i];
    input_.SetHitArea(a.id, a.x, a.y, a.w, a.h);
  }
}

// ---- Recollections and saves ---------------------------------------------------------

void ScenarioProgram::OpVideo(VmStep& s) {
  const int n = s.op == 4 ? 0 : ReadByte();
  if (s.mode == kVmScan) return;
  GameState& game = saves_.live;
  if (s.op == 4) {
    if (replay_mode_ == 0) return;
    (void)app_.SetScreen(kRecollectionScreen);
    s.early = kStepToScreen;
    return;
  }
  // Past the record: no mark and no rewrite.
  if (n >= kRecollections) return;
  SystemBlock& block = system_.block;
  if (block.recollectionSeen[n] == 0) {
    block.recollectionSeen[n] = 1;
    block.recollectionMusic[n] = game.musicTrack;
    block.recollectionPositions[n] = static_cast<int32_t>(s.next);
    CopyField(block.recollectionBackgrounds[n], game.backgroundName);
    (void)system_.Save();
  }
  if (s.op == 3 && replay_mode_ == 0 && game.gosubDepth > 0 &&
      game.gosubDepth <= SaveSlots::kMaxGosubDepth) {
    // In normal play the scene's body, reached by a call, is left at once.
    --game.gosubDepth;
    JumpTo(s, game.gosubReturns[game.gosubDepth]);
  }
}

void ScenarioProgram::OpSave(VmStep& s) {
  const char* title = s.op == 20 ? ReadText() : "";
  if (s.mode == kVmScan) return;
  GameState& game = saves_.live;
  if (s.op == 20) {
    CopyField(game.saveTitle, title);
    game.saveMemo[0] = 0;
  } else {
    (void)saves_.SaveToSlot(kAutoSaveSlot);
  }
}

// ---- Queries -------------------------------------------------------------------------

void ScenarioProgram::OpFlagQuery(VmStep& s) {
  if (s.mode == kVmScan) return;
  uint8_t tag = 0;
  int32_t n = 0;
  // A number where the flag should be receives nothing.
  if (!ReadFlagTarget(&tag, &n) || !CheckFlagNumber(n)) return;
  int32_t& flag = *FlagCell(tag, n);
  switch (s.op) {
    case 128: flag = static_cast<int32_t>(plat::TimeMs()); break;
    case 129: flag = app_.IsSoundEffectPlaying(); break;
    case 159: flag = system_.block.effectLevel; break;
    case 160: flag = Skipping() ? 1 : 0; break;
    default: flag = input_.GetKey() == kCtrlKey ? 1 : 0; break;
  }
}

void ScenarioProgram::OpSaveQuery(VmStep& s) {
  char* v = StringVariable(ReadUInt16());
  const int32_t k = ReadInt32();
  if (s.mode == kVmScan || !v) return;
  // No such slot: an empty text.
  if (k < 0 || k >= SaveSlots::kSlotCount) {
    v[0] = 0;
    return;
  }
  const GameState& slot = saves_.slots[k];
  if (s.op == 156) {
    std::snprintf(v, kStringVariableBytes, "%04u/%02u/%02u %02u:%02u", unsigned{slot.saveYear},
                  unsigned{slot.saveMonth}, unsigned{slot.saveDay}, unsigned{slot.saveHour},
                  unsigned{slot.saveMinute});
    return;
  }
  // The memo gives the title too. A title read from the file may fill its
  // field without an end.
  const std::string title(slot.saveTitle, strnlen(slot.saveTitle, sizeof slot.saveTitle));
  CopyFittingText(v, kStringVariableBytes, title.c_str());
}

void ScenarioProgram::OpMemoryLoad(VmStep&) {
  // Every mode. Past the list's end it starts again at its first entry.
  if (memory_index_ < 0 || memory_index_ >= kMemoryListSize) memory_index_ = 0;
  int32_t v = memory_list_[memory_index_];
  if (v < 0) {
    memory_index_ = 0;
    v = memory_list_[0];
  }
  saves_.live.localFlags[kMemoryFlag] = v;
  ++memory_index_;
}
