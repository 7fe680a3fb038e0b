/*
 * Shows the settings page and writes choices straight into the shared system block, with no
 * separate step to accept them. Update loads the surfaces once, then a prepare phase sets the hit
 * areas and fades the page in before input is handled; two yes/no dialogs are phases of their own
 * and go back through prepare. The selected id ties input, tables and drawing together. A sample
 * text in the message window previews the speed and wait settings: full redraws reset it, and
 * Update advances it between them.
 */
#include "screens/config_screen.h"

#include <algorithm>
#include <cstring>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/clock.h"
#include "platform/sjis.h"
#include "runtime/font_list.h"
#include "runtime/game_app.h"
#include "runtime/input_state.h"
#include "runtime/message_window.h"
#include "runtime/save_slots.h"
#include "runtime/system_data.h"
#include "runtime/transition_effect.h"
#include "screens/masked_text.h"
#include "screens/return_to_game.h"

namespace {

using Setting = ConfigScreen::Setting;

constexpr Rect kWhole{0, 0, kClientWidth, kClientHeight};
constexpr int kFadeEffect = 20;
// Bounds the preview loops, so they end even if DrawText keeps reporting more text.
constexpr int kPreviewMaxSteps = 200;
constexpr Rect kPreviewText{10, 620, 1024, 768};
// The automatic wait is counted in these units: a setting of 50 means 2000 ms.
constexpr int kAutoUnitMs = 40;
constexpr int kNameSize = 400;   // the text surface and the plate
constexpr int kNameHeight = 60;
// The current face above the list, and the list's three rows.
constexpr Rect kCurrentFaceArea{72, 457, 472, 488};
constexpr int kCurrentFaceX = 76, kCurrentFaceY = 461;
constexpr Rect kListArea{552, 457, 952, 554};
constexpr int kListX = 556, kListY = 461, kListStep = 30;
constexpr int kFaceRows = 3;
constexpr uint32_t kRowDarken = 0x888888;
constexpr int kResetQuestionY = 320;
constexpr int kClearQuestionY = 360;

// Takes the shared dialog layout and replaces just the ids, so that its buttons report the values
// Activate switches on.
constexpr DialogGeometry ConfigDialog() {
  DialogGeometry g = kMessageBoxDialog;
  g.yes_id = ConfigScreen::kYesId;
  g.no_id = ConfigScreen::kNoId;
  return g;
}
constexpr DialogGeometry kDialog = ConfigDialog();

// Wraps negative values too: with 10 fonts, -3 becomes 7. n must be positive, so callers test for
// an empty font list first.
int FloorMod(int v, int n) { return ((v % n) + n) % n; }

// The signed difference keeps working when the 32-bit clock wraps: with a deadline of 0xFFFFFFF0
// and a clock of 0x10 it is 32, so due. It holds for deadlines less than 2^31 ms away, about 24
// days.
bool Due(uint32_t deadline) { return int32_t(plat::TimeMs() - deadline) >= 0; }

}  // namespace

// An item's index must equal its id, because Activate and DrawHover index the table by id.
// ArrowLeftRight also relies on the order: pairs for the switches up to id 7, then two groups of
// four for speed and wait.
const ConfigScreen::SettingItem ConfigScreen::kSettingItems[16] = {
    {0, {227, 115, 120, 28}, Setting::kDisplay, 1, {240, 768, 360, 796}, {120, 768, 240, 796}},
    {1, {378, 115, 120, 28}, Setting::kDisplay, 0, {240, 796, 360, 824}, {120, 796, 240, 824}},
    {2, {227, 145, 120, 28}, Setting::kEffect, 0, {240, 824, 360, 852}, {120, 824, 240, 852}},
    {3, {378, 145, 120, 28}, Setting::kEffect, 2, {240, 852, 360, 880}, {120, 852, 240, 880}},
    {4, {378, 217, 120, 28}, Setting::kSkipUnread, 0, {240, 908, 360, 936}, {120, 908, 240, 936}},
    {5, {227, 217, 120, 28}, Setting::kSkipUnread, 1, {240, 880, 360, 908}, {120, 880, 240, 908}},
    {6, {227, 247, 120, 28}, Setting::kKeepSkip, 1, {240, 936, 360, 964}, {120, 936, 240, 964}},
    {7, {378, 247, 120, 28}, Setting::kKeepSkip, 0, {240, 964, 360, 992}, {120, 964, 240, 992}},
    {8, {228, 321, 56, 28}, Setting::kSpeed, 200, {112, 992, 168, 1020}, {56, 992, 112, 1020}},
    {9, {305, 321, 80, 28}, Setting::kSpeed, 100, {160, 1020, 240, 1048}, {80, 1020, 160, 1048}},
    {10, {405, 321, 56, 28}, Setting::kSpeed, 10, {112, 1048, 168, 1076}, {56, 1048, 112, 1076}},
    {11, {484, 321, 80, 28}, Setting::kSpeed, 1, {160, 1076, 240, 1104}, {80, 1076, 160, 1104}},
    {12, {228, 351, 56, 28}, Setting::kAutoWait, 50, {112, 1104, 168, 1132}, {56, 1104, 112, 1132}},
    {13, {305, 351, 80, 28}, Setting::kAutoWait, 30, {160, 1132, 240, 1160}, {80, 1132, 160, 1160}},
    {14, {405, 351, 56, 28}, Setting::kAutoWait, 10, {112, 1160, 168, 1188}, {56, 1160, 112, 1188}},
    {15, {484, 351, 80, 28}, Setting::kAutoWait, 1, {160, 1188, 240, 1216}, {80, 1188, 160, 1216}},
};

// The face rows have no hover picture, as DrawHover darkens the row instead. Order does not matter
// here; the table is searched by id.
const ConfigScreen::ButtonItem ConfigScreen::kButtons[8] = {
    {kResetId, {814, 13, 192, 32}, {552, 800, 744, 828}},
    {kClearId, {601, 13, 192, 32}, {552, 768, 744, 800}},
    {kBackId, {28, 558, 72, 32}, {432, 832, 504, 864}},
    // The face rows' areas overlap the drawn rows; they stay as they are.
    {36, {552, 457, 400, 32}, {}},
    {37, {552, 489, 400, 32}, {}},
    {38, {552, 511, 400, 32}, {}},
    {kFaceUpId, {510, 459, 40, 35}, {784, 768, 824, 804}},
    {kFaceDownId, {510, 518, 40, 35}, {784, 804, 824, 840}},
};

// Each row gives a start, its target for Up and its target for Down. A setting row is named by its
// row code instead of an item id, so that arriving there can select the item that shows the
// current value.
const ConfigScreen::ArrowRow ConfigScreen::kUpDown[14] = {
    {RowCode(Setting::kDisplay), kBackId, RowCode(Setting::kEffect)},
    {RowCode(Setting::kEffect), RowCode(Setting::kDisplay), RowCode(Setting::kSkipUnread)},
    {RowCode(Setting::kSkipUnread), RowCode(Setting::kEffect), RowCode(Setting::kKeepSkip)},
    {RowCode(Setting::kKeepSkip), RowCode(Setting::kSkipUnread), RowCode(Setting::kSpeed)},
    {RowCode(Setting::kSpeed), RowCode(Setting::kKeepSkip), RowCode(Setting::kAutoWait)},
    {RowCode(Setting::kAutoWait), RowCode(Setting::kSpeed), kFaceUpId},
    {kResetId, kStay, RowCode(Setting::kDisplay)},
    {kClearId, kStay, RowCode(Setting::kDisplay)},
    {kBackId, 38, RowCode(Setting::kDisplay)},
    {36, kFaceDownId, 37},
    {37, 36, 38},
    {38, 37, kBackId},
    {kFaceUpId, RowCode(Setting::kAutoWait), kFaceDownId},
    {kFaceDownId, kFaceUpId, 36},
};

ConfigScreen::ConfigScreen(const ScreenContext& context)
    : ScreenBase(context),
      transition_(context.transition),
      saves_(context.saves),
      message_(context.message),
      choice_(context.choice),
      fonts_(context.fonts) {}

ConfigScreen::~ConfigScreen() { ReleaseImages(); }

// Each pointer is cleared after its surface is destroyed, so the call can be repeated. A null
// back_ makes CreateSurfaces build everything again.
void ConfigScreen::ReleaseImages() {
  DisplayDevice* device = app_.Device();
  for (Surface** s : {reinterpret_cast<Surface**>(&back_), &picture_, &dialog_,
                      reinterpret_cast<Surface**>(&text_), reinterpret_cast<Surface**>(&plate_)}) {
    if (*s && device) (void)device->DestroySurface(*s);
    *s = nullptr;
  }
  layout_.Release();
}

bool ConfigScreen::CreateSurfaces() {
  DisplayDevice* device = app_.Device();
  if (!device) return false;
  // back_ stands for the whole set; while it exists nothing is created or loaded again.
  if (back_) return true;
  // A canvas whose Create fails is destroyed at once and becomes null, so a non-null canvas here
  // has its full size.
  auto canvas = [&](int kind, int w, int h) {
    Canvas* c = device->CreateCanvas(kind);
    if (c && c->Create(w, h) != kOk) {
      (void)device->DestroySurface(c);
      c = nullptr;
    }
    return c;
  };
  back_ = canvas(kSurfaceMemory, kClientWidth, kClientHeight);
  text_ = canvas(kSurfaceDibSection, kNameSize, kNameHeight);
  plate_ = canvas(kSurfaceMemory, kNameSize, kNameHeight);
  if (text_) (void)text_->FillRect(0xFF000000, nullptr);
  picture_ = device->CreateSurface(kSurfaceMemory);
  if (picture_) app_.LoadImage(picture_, "p_config");
  dialog_ = device->CreateSurface(kSurfaceMemory);
  if (dialog_) app_.LoadImage(dialog_, "p_MsgBox20");
  if (back_ && picture_) (void)back_->Blt(0, 0, picture_, &kWhole);
  (void)layout_.Attach(device, kClientWidth, 120);
  // This font record is also the template for DrawFaceName, which changes its size and face.
  if (layout_.GetDefaultState(&preview_state_) == kOk) {
    FontRecord& f = preview_state_.font;
    f.font.height = 18;
    f.font.width = 9;
    CopyFaceName(f.font.face_name, system_.block.messageFontFace);
    f.thicken = 0;
    f.shadow = 1;
    f.text_colour = 0;
    f.shadow_colour = 0;
    (void)layout_.SetState(&preview_state_);
  }
  return back_ != nullptr;
}

// Compares without regard to case. Index 0 can mean the first font or no match, so a caller that
// must know the difference compares the name again, as ResetSettings does.
int ConfigScreen::FindCurrentFont() const {
  for (int i = 0; i < fonts_.Count(); ++i) {
    if (plat::CompareNoCase(fonts_.Name(i), system_.block.messageFontFace) == 0) return i;
  }
  return 0;
}

// Maps a visible row to a font, going round at the end: with 10 fonts and the top at 9, row 2
// shows font 1. With just two fonts the third row repeats the first. Without fonts the result is
// -1.
int ConfigScreen::FaceIndex(int k) const {
  const int n = fonts_.Count();
  return n > 0 ? FloorMod(font_top_ + k, n) : -1;
}

int ConfigScreen::Update() {
  // The dialog phases return early, so neither the page nor the preview is drawn over the
  // question.
  if (phase_ == kResetDialog || phase_ == kClearDialog) {
    HandleDialogInput();
    Present();
    return 0;
  }
  if (phase_ == kLoad) {
    CreateSurfaces();
    font_top_ = FindCurrentFont();
    selected_face_[0] = 0;
    phase_ = kPrepare;
  }
  // Runs in the same call as loading, and again after a dialog closes, where its full redraw
  // removes the question and its SetHitAreas makes the settings reachable again.
  if (phase_ == kPrepare) {
    SetHitAreas();
    if (back_ && picture_) (void)back_->Blt(0, 0, picture_, &kWhole);
    DrawHover(back_, -1);
    if (back_) transition_.Start(back_, kFadeEffect, nullptr, &kWhole, &kWhole);
    // back_ held the composed page for the fade. It must be the plain picture again, because
    // DrawSettings and DrawFontList copy from it to wipe old face names.
    if (back_ && picture_) (void)back_->Blt(0, 0, picture_, &kWhole);
    preview_ = kPreviewIdle;
    selection_ = -1;
    phase_ = kInteractive;
    // The list's own spelling of the face becomes the setting's.
    font_top_ = 0;
    for (int i = 0; i < fonts_.Count(); ++i) {
      if (plat::CompareNoCase(fonts_.Name(i), system_.block.messageFontFace) == 0) {
        font_top_ = i;
        const char* name = fonts_.Name(i);
        // A longer name is cut to leave room for the terminating zero.
        const size_t n = std::min(std::strlen(name), sizeof system_.block.messageFontFace - 1);
        std::memcpy(system_.block.messageFontFace, name, n);
        system_.block.messageFontFace[n] = 0;
        break;
      }
    }
  } else if (phase_ == kInteractive) {
    HandleInput();
  }
  // Tested after input handling, which may have left the screen or opened a dialog in this very
  // call; the preview must not paint over either.
  if (app_.CurrentScreen() == kScreenConfig && phase_ != kPrepare && phase_ != kResetDialog &&
      phase_ != kClearDialog) {
    StepPreview(nullptr);
  }
  Present();
  return 0;
}

void ConfigScreen::Present() {
  if (DisplayDevice* device = app_.Device()) (void)device->Present(nullptr);
}

// Which set of areas is active depends on phase_, so the phase has to be changed before this is
// called.
void ConfigScreen::SetHitAreas() {
  input_.DisableAllHitAreas();
  if (phase_ == kResetDialog || phase_ == kClearDialog) {
    // Only the dialog's buttons: the settings under it stay out of reach.
    const HitBox& yes = kDialog.yes_area;
    const HitBox& no = kDialog.no_area;
    input_.SetHitArea(kYesId, yes.x, yes.y, yes.width, yes.height);
    input_.SetHitArea(kNoId, no.x, no.y, no.width, no.height);
    return;
  }
  for (const SettingItem& it : kSettingItems) {
    input_.SetHitArea(it.id, it.area.x, it.area.y, it.area.width, it.area.height);
  }
  for (const ButtonItem& b : kButtons) {
    input_.SetHitArea(b.id, b.area.x, b.area.y, b.area.width, b.area.height);
  }
}

// The switches compare on or off, so any non-zero effect level shows item 3. Speed and wait must
// match exactly: a delay of 50 ms shows none of the four speed items.
bool ConfigScreen::Shows(const SettingItem& item) const {
  const SystemBlock& b = system_.block;
  switch (item.setting) {
    case Setting::kDisplay: return (b.fullScreen != 0) == (item.value != 0);
    case Setting::kEffect: return (b.effectLevel != 0) == (item.value != 0);
    case Setting::kSkipUnread: return (b.skipUnread != 0) == (item.value != 0);
    case Setting::kKeepSkip: return (b.keepSkipAfterChoice != 0) == (item.value != 0);
    case Setting::kSpeed: return b.glyphDelayMs == item.value;
    case Setting::kAutoWait: return b.autoWaitUnits == item.value;
  }
  return false;
}

void ConfigScreen::SetDisplay(int full_screen) {
  SystemBlock& b = system_.block;
  if (full_screen) {
    b.fullScreen = 1;
    EnterFullScreen(kClientWidth, kClientHeight);
  } else {
    b.fullScreen = 0;
    LeaveFullScreen();
  }
  app_.CentreWindow();
}

void ConfigScreen::SetSetting(const SettingItem& item) {
  SystemBlock& b = system_.block;
  switch (item.setting) {
    case Setting::kDisplay:
      // Only a change of mode switches the display.
      if ((b.fullScreen == 1) != (item.value == 1)) SetDisplay(item.value);
      break;
    case Setting::kEffect: b.effectLevel = uint8_t(item.value); break;
    case Setting::kSkipUnread: b.skipUnread = uint8_t(item.value); break;
    case Setting::kKeepSkip: b.keepSkipAfterChoice = uint8_t(item.value); break;
    case Setting::kSpeed: b.glyphDelayMs = item.value; break;
    case Setting::kAutoWait: b.autoWaitUnits = item.value; break;
  }
}

// The result tells HandleInput whether to redraw: 1 asks for it, 2 means a dialog now covers the
// page, and 0 that no redraw is wanted, as after leaving. An id of -1 changes nothing and gives 1.
int ConfigScreen::Activate(int id) {
  if (id >= 0 && id < 16) {
    SetSetting(kSettingItems[id]);
    return 1;
  }
  switch (id) {
    case kResetId:
    case kClearId:
      OpenDialog(id);
      return 2;
    case kBackId:
      Leave();
      return 0;
    case 36:
    case 37:
    case 38:
      if (fonts_.Count() > 0) ChooseFace(FaceIndex(id - kFirstFaceRow));
      return 1;
    case kFaceUpId:
    case kFaceDownId:
      MoveListTop(id == kFaceUpId ? -kFaceRows : kFaceRows);
      return 1;
    case kNoId:
      // The change of phase is enough: the next Update repaints the page and restores its hit
      // areas.
      if (phase_ == kResetDialog || phase_ == kClearDialog) phase_ = kPrepare;
      return 0;
    case kYesId:
      if (phase_ == kResetDialog) {
        ResetSettings();
      } else if (phase_ == kClearDialog) {
        ClearAllData();
      }
      return 0;
    default:
      return 1;
  }
}

// Applies the face in three places that have to agree: the saved setting, the preview state and
// the message window. An index outside the list is ignored, which covers the -1 of FaceIndex.
void ConfigScreen::ChooseFace(int index) {
  if (index < 0 || index >= fonts_.Count()) return;
  const char* name = fonts_.Name(index);
  CopyFaceName(selected_face_, name);
  SystemBlock& b = system_.block;
  const size_t n = std::min(std::strlen(name), sizeof b.messageFontFace - 1);
  std::memcpy(b.messageFontFace, name, n);
  b.messageFontFace[n] = 0;
  CopyFaceName(preview_state_.font.font.face_name, name);
  (void)layout_.SetState(&preview_state_);
  message_.SetFont(b.messageFontFace);
  message_.ShowBacklogEntry(0);
}

// Scrolls the list without choosing a face, and repaints the list area alone. The top wraps, so
// scrolling up from the first font reaches the last ones.
void ConfigScreen::MoveListTop(int delta) {
  if (fonts_.Count() <= 0) return;
  font_top_ = FloorMod(font_top_ + delta, fonts_.Count());
  DrawFontList(nullptr);
}

void ConfigScreen::OpenDialog(int id) {
  DrawYesNoDialog(kDialog, dialog_, id == kResetId ? kResetQuestionY : kClearQuestionY);
  DrawDialogButtons(nullptr, -1);
  // Set before SetHitAreas, which would otherwise enable the settings again instead of the two
  // dialog buttons.
  phase_ = id == kResetId ? kResetDialog : kClearDialog;
  SetHitAreas();
  selection_ = -1;
}

void ConfigScreen::ResetSettings() {
  SystemBlock& b = system_.block;
  // Kept because SetDefaults may change the mode; the window is centred again if it did.
  const uint8_t was = b.fullScreen;
  system_.SetDefaults();
  if (b.fullScreen != 1) {
    LeaveFullScreen();
  } else {
    EnterFullScreen(kClientWidth, kClientHeight);
  }
  if (b.fullScreen != was) app_.CentreWindow();
  const int index = FindCurrentFont();
  if (fonts_.Count() > 0 &&
      plat::CompareNoCase(fonts_.Name(index), b.messageFontFace) == 0) {
    ChooseFace(index);
  } else {
    // A default face that is not installed: the preview and the window take
    // it as it is.
    CopyFaceName(preview_state_.font.font.face_name, b.messageFontFace);
    (void)layout_.SetState(&preview_state_);
    message_.SetFont(b.messageFontFace);
    message_.ShowBacklogEntry(0);
  }
  // Without a match the index is 0, so the list starts at its first font while the default face
  // stays set.
  font_top_ = index;
  phase_ = kPrepare;
}

// Wipes progress and saves: the flags, seen marks, read marks and all slots. Settings such as
// speed and font are left alone. The slots are cleared first, then the file is written once for
// all of them.
void ConfigScreen::ClearAllData() {
  SystemBlock& b = system_.block;
  b.lastSaveSlot = -1;
  std::memset(b.globalFlags, 0, sizeof b.globalFlags);
  std::memset(b.cgSeen, 0, sizeof b.cgSeen);
  std::memset(b.recollectionSeen, 0, sizeof b.recollectionSeen);
  std::memset(b.readMarks, 0, sizeof b.readMarks);
  for (int n = 0; n < SaveSlots::kSlotCount; ++n) (void)saves_.ClearSlot(n);
  (void)saves_.WriteFile();
  phase_ = kPrepare;
}

// The message window gets the chosen font and colours before the screen changes, so a returning
// game screen already uses them. The phase is left at kPrepare, so this screen's next Update
// begins with a full redraw and fade.
void ConfigScreen::Leave() {
  message_.SetFont(system_.block.messageFontFace);
  message_.ApplyColors();
  app_.SetScreen(return_screen_);
  if (return_screen_ == kScreenGame) ShowGameScreenAgain(app_, message_, choice_, transition_);
  phase_ = kPrepare;
  selection_ = keyboard_ = previous_ = -1;
  input_.ClearKey();
}

// As a rule the key is cleared before its action, so one press is not acted on twice. A moved
// mouse is handled first and ends the call without looking at the key.
void ConfigScreen::HandleInput() {
  input_.Poll();
  plat::Window* window = app_.GetWindow();
  auto hover_test = [&] {
    if (TakeHover(selection_, keyboard_, previous_)) DrawHover(nullptr, selection_);
  };
  if (input_.HasMouseMoved(window)) {
    hover_test();
    return;
  }
  const int key = input_.GetKey();
  switch (key) {
    case kInputLeftButton:
    case plat::kVkReturn: {
      input_.ClearKey();
      // Redraws just for a result of 1; after a dialog has opened, drawing the page would cover
      // it.
      if (Activate(selection_) == 1) DrawHover(nullptr, selection_);
      return;
    }
    case kInputRightButton:
    case plat::kVkEscape:
      input_.ClearKey();
      Leave();
      return;
    case plat::kVkPrior:
    case plat::kVkNext:
      input_.ClearKey();
      // Page keys move by the three visible rows, the wheel by a single font.
      MoveListTop(key == plat::kVkPrior ? -kFaceRows : kFaceRows);
      return;
    case kInputWheelUp:
    case kInputWheelDown:
      input_.ClearKey();
      MoveListTop(key == kInputWheelUp ? -1 : 1);
      return;
    case plat::kVkLeft:
    case plat::kVkRight:
      input_.ClearKey();
      ArrowLeftRight(key == plat::kVkRight);
      DrawHover(nullptr, selection_);
      return;
    case plat::kVkUp:
    case plat::kVkDown:
      input_.ClearKey();
      ArrowUpDown(key == plat::kVkUp);
      DrawHover(nullptr, selection_);
      return;
    default:
      if (HandleDisplayKey(key)) {
        input_.ClearKey();
        return;
      }
      // A selection made by keyboard is kept while the mouse rests; otherwise the pointer's item
      // is tested again.
      if (keyboard_ >= 0) {
        previous_ = keyboard_;
      } else {
        hover_test();
      }
      return;
  }
}

// Finds the item of a row that matches the stored value, or -1 when the value lies between the
// steps, such as a delay of 50.
int ConfigScreen::EntryOfRow(Setting s) const {
  for (const SettingItem& it : kSettingItems) {
    if (it.setting == s && Shows(it)) return it.id;
  }
  return -1;
}

// Turns the selected item into its row, looks the row up and lands on the current item of the
// target row. Down from speed item 9 goes to the wait row; with a wait of 30 units that is item
// 13. A start missing from the table, such as -1, leads to the display row.
void ConfigScreen::ArrowUpDown(bool up) {
  int from = selection_;
  if (from >= 0 && from < 16) from = RowCode(kSettingItems[from].setting);
  int to = RowCode(Setting::kDisplay);
  for (const ArrowRow& r : kUpDown) {
    if (r.from == from) {
      to = up ? r.up : r.down;
      break;
    }
  }
  if (to == kStay) return;
  // Six row codes follow kRowBase, one per setting; other targets are real item ids and are
  // selected directly.
  if (to <= kRowBase + 5 && to >= kRowBase) {
    const int entry = EntryOfRow(Setting(to - kRowBase));
    // A speed or auto value off the four steps leaves the selection.
    if (entry >= 0) selection_ = entry;
  } else {
    selection_ = to;
  }
  keyboard_ = selection_;
}

void ConfigScreen::ArrowLeftRight(bool right) {
  const int s = selection_;
  SystemBlock& b = system_.block;
  if (s == 0 || s == 1) {
    // Both keys alike: item 0 goes to the window, item 1 to full screen.
    SetDisplay(s == 1 ? 1 : 0);
  } else if (s >= 2 && s <= 7) {
    selection_ = s ^ 1;  // the pairs are (2,3), (4,5), (6,7)
    SetSetting(kSettingItems[selection_]);
  } else if (s >= 8 && s <= 15) {
    const int first = s < 12 ? 8 : 12;
    // Moves in a ring of four: Right from 11 gives 8 + 4 mod 4 = 8, Left from 8 gives 8 + 3 = 11.
    // The new value takes effect at once, without Return.
    selection_ = first + FloorMod(s - first + (right ? 1 : -1), 4);
    SetSetting(kSettingItems[selection_]);
  } else if (s >= kResetId && s <= kBackId) {
    // Relies on the reset, clear and back ids being consecutive.
    selection_ = kResetId + FloorMod(s - kResetId + (right ? 1 : -1), 3);
  } else if (s >= 36 && s <= 38) {
    // Scrolls the fonts under the selection, which stays on its row.
    MoveListTop(right ? kFaceRows : -kFaceRows);
  }
  // Zero matches no item in the table; raising it to 1 lets Shows find the last step of the row.
  if (right) {
    if (b.glyphDelayMs == 0) b.glyphDelayMs = 1;
    if (b.autoWaitUnits == 0) b.autoWaitUnits = 1;
  }
  keyboard_ = selection_;
}

// The counterpart of HandleInput while a question is open. Just the two buttons can be selected,
// and Escape or the right button closes the dialog with nothing carried out.
void ConfigScreen::HandleDialogInput() {
  input_.Poll();
  plat::Window* window = app_.GetWindow();
  auto hover_test = [&] {
    if (TakeHover(selection_, keyboard_, previous_)) DrawDialogButtons(nullptr, selection_);
  };
  if (input_.HasMouseMoved(window)) {
    hover_test();
    return;
  }
  const int key = input_.GetKey();
  switch (key) {
    case kInputLeftButton:
    case plat::kVkReturn:
      input_.ClearKey();
      (void)Activate(selection_);
      return;
    case kInputRightButton:
    case plat::kVkEscape:
      phase_ = kPrepare;
      selection_ = keyboard_ = previous_ = -1;
      input_.ClearKey();
      return;
    case plat::kVkPrior:
    case plat::kVkNext:
    case kInputWheelUp:
    case kInputWheelDown:
      input_.ClearKey();
      DrawDialogButtons(nullptr, selection_);
      return;
    case plat::kVkLeft:
    case plat::kVkUp:
    case plat::kVkRight:
    case plat::kVkDown:
      input_.ClearKey();
      // With two buttons any arrow swaps them; with none selected it goes to Yes.
      selection_ = keyboard_ = selection_ == kYesId ? kNoId : kYesId;
      DrawDialogButtons(nullptr, selection_);
      return;
    case kKeyFullScreen:
    case 102:  // taken as F here too
    case kKeyWindow:
      input_.ClearKey();
      // The mode changes at once and the question stays open, since the phase is not touched.
      SetDisplay(key != kKeyWindow);
      return;
    default:
      if (keyboard_ >= 0) {
        previous_ = keyboard_;
      } else {
        hover_test();
      }
      return;
  }
}

void ConfigScreen::DrawDialogButtons(Canvas* target, int id) {
  DrawYesNoButtons(kDialog, dialog_, target, id);
}

// Repaints the whole page, which removes the old highlight, and restarts the preview. A null
// target means the screen; Update passes back_ to compose the page for the fade.
void ConfigScreen::DrawHover(Canvas* target, int id) {
  Canvas* to = target ? target : app_.ScreenSurface();
  if (!to) return;
  preview_ = kPreviewIdle;
  // Zero stands for no deadline, so a waiting preview begins at once.
  restart_deadline_ = 0;
  if (picture_) (void)to->Blt(0, 0, picture_, &kWhole);
  DrawSettings(to);
  if (picture_) {
    if (id >= 0 && id < 16) {
      const SettingItem& it = kSettingItems[id];
      (void)to->Blt(it.area.x, it.area.y, picture_, &it.hover);
    }
    for (const ButtonItem& b : kButtons) {
      if (b.id != id) continue;
      if (id >= kFirstFaceRow && id < kFirstFaceRow + kFaceRows) {
        const int k = id - kFirstFaceRow;
        // Row 1 spans y 492 to 522, in step with the 30 pixels between the drawn names.
        const Rect row{554, 462 + 30 * k, 952, 492 + 30 * k};
        (void)to->MultiplyColour(kRowDarken, &row);
      } else {
        (void)to->Blt(b.area.x, b.area.y, picture_, &b.hover);
      }
    }
  }
  // Speed and wait items show the text being typed, so that their effect is visible; for other
  // items StepPreview prints it in one go.
  if (id >= 8 && id < 16 && preview_ == kPreviewIdle) preview_ = kPreviewWaiting;
  StepPreview(to);
}

void ConfigScreen::DrawSettings(Canvas* target) {
  if (picture_) {
    for (const SettingItem& it : kSettingItems) {
      if (Shows(it)) (void)target->Blt(it.area.x, it.area.y, picture_, &it.selected);
    }
  }
  DrawFontList(target);
  if (back_) (void)target->Blt(kCurrentFaceArea.left, kCurrentFaceArea.top, back_, &kCurrentFaceArea);
  DrawFaceName(target, kCurrentFaceX, kCurrentFaceY, system_.block.messageFontFace, 22, 11);
}

void ConfigScreen::DrawFontList(Canvas* target) {
  Canvas* to = target ? target : app_.ScreenSurface();
  if (!to) return;
  // MoveListTop calls this without repainting the page, so the old names have to be wiped here
  // first.
  if (back_) (void)to->Blt(kListArea.left, kListArea.top, back_, &kListArea);
  const int n = fonts_.Count();
  if (n <= 0) return;
  // Stores the wrapped value, so the top stays a valid index even if the list is shorter than
  // before.
  font_top_ = FloorMod(font_top_, n);
  for (int k = 0; k < kFaceRows; ++k) {
    DrawFaceName(to, kListX, kListY + kListStep * k, fonts_.Name(FaceIndex(k)), 28, 14);
  }
}

// Writes a name in its own face, using the preview font with another size. text_ and plate_ are
// shared scratch surfaces, so their content does not outlast a call.
void ConfigScreen::DrawFaceName(Canvas* target, int x, int y, const char* name, int height,
                                int width) {
  LogFont font = preview_state_.font.font;
  font.height = height;
  font.width = width;
  CopyFaceName(font.face_name, name);
  DrawMaskedText(message_, {text_, plate_, {0, 0, kNameSize, kNameHeight}}, target, x, y, name,
                 font);
}

// The strip comes from the game screen's submenu picture.
void ConfigScreen::DrawPreviewFrame(Canvas* target) {
  if (Screen* game = app_.GetScreen(kScreenGame)) game->DrawMessageFrame(0, 0, target, 0);
}

// Advances the preview by at most one step per call. Idle prints the whole text, waiting holds
// until the restart deadline, typing draws a piece whenever the delay is over. With a delay of 100
// and a wait of 30, a step comes about every 100 ms and the finished text stays for 1200 ms.
void ConfigScreen::StepPreview(Canvas* target) {
  Canvas* to = target ? target : app_.ScreenSurface();
  if (!to) return;
  message_.ApplyColors();
  const SystemBlock& b = system_.block;
  const uint32_t now = plat::TimeMs();
  if (preview_ == kPreviewIdle) {
    DrawPreviewFrame(to);
    message_.SetTextRect(&kPreviewText);
    for (int i = 0; i < kPreviewMaxSteps && message_.DrawText(to, 0, 0) == 1; ++i) {
    }
    return;
  }
  const bool restart_due = restart_deadline_ == 0 || Due(restart_deadline_);
  if (preview_ == kPreviewWaiting && restart_due) {
    // The frame is drawn again to cover the text of the last pass before typing starts over.
    DrawPreviewFrame(to);
    next_step_ = now + uint32_t(b.glyphDelayMs);
    message_.SetTextRect(&kPreviewText);
    preview_ = kPreviewTyping;
    steps_ = 0;
  }
  // Both deadlines must have passed: the first holds the finished text on screen, the second
  // spaces the steps.
  if (!restart_due || !Due(next_step_)) return;
  bool more = false;
  // A delay of 1 is treated as immediate: the text is drawn in one call and the pause begins right
  // after.
  if (b.glyphDelayMs == 1) {
    for (int i = 0; i < kPreviewMaxSteps && (more = message_.DrawText(to, 0, 0) == 1); ++i) {
    }
  } else {
    more = message_.DrawText(to, 0, 0) == 1;
  }
  // Counted from now, not from the old deadline, so a slow frame delays the text instead of
  // causing a burst of steps.
  next_step_ = now + uint32_t(b.glyphDelayMs);
  ++steps_;
  if (more && steps_ < kPreviewMaxSteps && b.glyphDelayMs != 1) return;
  message_.SetTextRect(&kPreviewText);
  preview_ = kPreviewWaiting;
  // The pause uses the automatic wait setting, so the preview shows both values: 10 units keep the
  // text for 400 ms.
  restart_deadline_ = now + uint32_t(b.autoWaitUnits) * kAutoUnitMs;
}
