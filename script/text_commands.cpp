// The animation switches, the message window's font and colours, the eye
// blinks' timing, free text drawn on the window picture and the run-time
// alias (64, 106..115, 123..125, 140..146).
#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "runtime/game_app.h"
#include "runtime/save_slots.h"
#include "runtime/system_data.h"
#include "script/scenario_program.h"
#include "script/vm_host.h"

namespace {

constexpr uint32_t kFreeTextKey = 0xFF00FF;
constexpr int kDefaultFontSize = 20;

}  // namespace

void ScenarioProgram::OpAnimeSwitch(VmStep& s) {
  // Every mode: a scan to a case leaves the switches as the story set them.
  const int32_t on = (s.op - 106) % 2 == 0 ? 1 : 0;
  if (s.op <= 107) {
    saves_.live.fullAnimeEnabled = on;
  } else if (s.op <= 109) {
    system_.block.mepachiSwitch = on;
  } else {
    system_.block.kutiSwitch = on;
  }
}

void ScenarioProgram::OpFont(VmStep& s) {
  const int size = s.op == 112 ? ReadByte() : kDefaultFontSize;
  const char* face = s.op == 113 || s.op == 114 ? ReadText() : "";
  switch (s.op) {
    case 112:
      if (s.mode == kVmRun) host_.SetFontSize(size);
      break;
    case 113: host_.SetFaceName(face); break;
    case 114: host_.AddFaceName(face); break;
    default: host_.SetFontSize(size); break;
  }
}

void ScenarioProgram::OpWindowSetting(VmStep& s) {
  int32_t v[3] = {};
  if (s.op == 125) {
    for (int32_t& value : v) value = ReadInt32();
  } else {
    v[0] = ReadByte();
  }
  if (s.mode != kVmRun) return;
  if (s.op == 123) {
    // Grey-level text needs the full-colour display.
    app_.SetFullColour(app_.ColourDepth() == 24 && v[0] == 1 ? 1 : 0);
  } else if (s.op == 124) {
    host_.SetColorIndex(v[0]);
    system_.block.colourSetIndex = v[0];
  } else {
    host_.SetMepachiTime(v[0], v[1], v[2]);
  }
}

void ScenarioProgram::DrawFreeText(const char* text, int x, int y, int w, int h) {
  (void)free_text_.ClearAndDrawAll(text);
  Canvas* picture = Primary();
  Canvas* layout = free_text_.GetSurface();
  if (!picture || !layout) return;
  const Rect source{0, 0, w, h};
  (void)picture->BltKeyed(x, y, layout, &source, kFreeTextKey);
}

void ScenarioProgram::PresentArea(int x, int y, int w, int h) {
  DisplayDevice* device = app_.Device();
  if (!device) return;
  const Rect area = RectAt(x, y, w, h);
  (void)device->Present(&area);
}

void ScenarioProgram::OpFreeText(VmStep& s) {
  int32_t v[4] = {};
  const int numbers = s.op == 140 ? 2 : s.op == 143 || s.op == 145 ? 0 : 4;
  for (int i = 0; i < numbers; ++i) v[i] = ReadInt32();
  const char* text = "";
  if (s.op == 142) {
    const uint8_t tag = ReadByte();
    if (tag == kTagVariable) {
      const char* variable = StringVariable(ReadUInt16());
      text = variable ? variable : "";
    } else {
      text = ResolveStringRef(ReadText());
    }
  } else if (s.op == 143) {
    text = ResolveStringRef(ReadText());
  }
  if (s.mode == kVmScan) return;
  // The layout and its area are set in a skip too; drawing waits for play.
  if (s.op == 140) {
    free_text_.Release();
    (void)free_text_.Attach(app_.Device(), v[0], v[1]);
    return;
  }
  if (s.op == 141) {
    free_text_area_ = FreeTextArea{v[0], v[1], v[2], v[3]};
    return;
  }
  if (s.mode != kVmRun) return;
  const FreeTextArea& a = free_text_area_;
  switch (s.op) {
    case 142: DrawFreeText(text, v[0], v[1], v[2], v[3]); break;
    case 143: DrawFreeText(text, a.x, a.y, a.w, a.h); break;
    case 144: PresentArea(v[0], v[1], v[2], v[3]); break;
    default: PresentArea(a.x, a.y, a.w, a.h); break;
  }
}

int32_t ScenarioProgram::ReadPlaceValue(bool* valid) {
  uint8_t tag = 0;
  int32_t n = 0;
  // A number written in place of a flag is the place itself.
  if (!ReadFlagTarget(&tag, &n)) return n;
  if (!CheckFlagNumber(n)) {
    *valid = false;
    return 0;
  }
  if (debug_mode_) host_.OnFlagChanged(tag, n);
  return *FlagCell(tag, n);
}

void ScenarioProgram::OpTextDrawFlag(VmStep& s) {
  if (s.mode == kVmScan) return;
  bool valid = true;
  const int32_t x = ReadPlaceValue(&valid);
  const int32_t y = ReadPlaceValue(&valid);
  const int32_t w = ReadInt32();
  const int32_t h = ReadInt32();
  // A flag number past the table names no place: nothing is shown.
  if (valid) PresentArea(x, y, w, h);
}

void ScenarioProgram::OpRuntimeAlias(VmStep& s) {
  const char* name = ReadText();
  const char* target = ReadText();
  if (s.mode == kVmRun) (void)AddAlias(name, target);
}
