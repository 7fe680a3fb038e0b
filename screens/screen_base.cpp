/*
 * Draws the parts screens have in common and turns their input into hovers and dialog answers. The
 * submenu comes out of one atlas: the whole bars first, then disabled images, lamps and the
 * hovered button over them, while its hit areas are set apart from the drawing. A dialog goes from
 * snapshot to darkened drawing to its two hit areas, after which the derived screen calls
 * YesNoDialogInput step by step and acts on the answer. Surfaces come from the display device and
 * go back to it, so the methods that make them do nothing without one.
 */
#include "screens/screen_base.h"

#include <utility>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "runtime/anime_overlay.h"
#include "runtime/game_app.h"
#include "runtime/input_state.h"
#include "runtime/scenario_link.h"
#include "runtime/system_data.h"

namespace {

// Cells of the atlas.
constexpr Rect kTopBar{0, 0, 1024, 40};
constexpr Rect kMessageStrip{0, 40, 1024, 192};
constexpr int kMessageStripY = 616;
constexpr int kHoverRow = 214;   // hovered images of buttons 0..6, 56 wide
constexpr int kDisabledRow = 236;  // save, load, flow chart
constexpr int kCellWidth = 56;
constexpr int kCellHeight = 22;
constexpr Rect kLowerButtons{0, 258, 168, 278};
constexpr Rect kLowerHovered{0, 278, 168, 298};
constexpr int kLowerX = 833;
constexpr int kLowerY = 627;
constexpr Rect kSkipLamp{0, 298, 40, 318};
constexpr Rect kAutoLamp{40, 298, 80, 318};
constexpr int kSkipLampX = 833;
constexpr int kAutoLampX = 874;
// Where the disabled save, load and flow chart images land.
constexpr int kDisabledX[3] = {565, 627, 687};
constexpr int kTopButtonY = 9;
// The lower buttons' slices of their strip and where they land: skip, auto,
// voice replay, backlog (ids 7..10).
struct LowerCell {
  int left, right, x;
};
// A slice's left and right hold for both the unlit and the hovered strip, as only top and bottom
// differ between the two.
constexpr LowerCell kLowerCells[4] = {{0, 40, 833}, {40, 80, 874}, {80, 128, 917}, {128, 168, 972}};
// Top-bar buttons 0..6 land at these x.
constexpr int kTopX[7] = {565, 627, 687, 755, 830, 896, 953};

constexpr uint32_t kDialogDarken = 0x88888888;

}  // namespace

// Ids 0 and 1 drop out in replay mode 1, matching the disabled images DrawSubmenu lays over them
// there.
const ScreenBase::SubmenuButton ScreenBase::kSubmenuTable[kSubmenuButtons] = {
    {0, 565, 9, 56, 22, true, false},   {1, 627, 9, 56, 22, true, false},
    {2, 0, 0, 0, 0, false, false},  // the flow chart never gets one
    {3, 755, 9, 56, 22, true, true},    {4, 830, 9, 56, 22, true, true},
    {5, 896, 9, 56, 22, true, true},    {6, 953, 9, 56, 22, true, true},
    {7, 833, 627, 40, 20, true, true},  {8, 874, 627, 40, 20, true, true},
    {9, 917, 627, 40, 20, true, true},  {10, 972, 627, 40, 20, true, true},
};

ScreenBase::ScreenBase(const ScreenContext& context)
    : app_(context.app),
      input_(context.input),
      system_(context.system),
      overlay_(context.overlay) {}

ScreenBase::~ScreenBase() {
  // Surfaces outlive no device: the device's registry frees what is left.
  if (submenu_atlas_ && app_.Device()) app_.Device()->DestroySurface(submenu_atlas_);
  submenu_atlas_ = nullptr;
}

// Null stands for the screen surface, which can be null itself, so callers test the result and not
// their argument.
Canvas* ScreenBase::Target(Canvas* target) const {
  return target ? target : app_.ScreenSurface();
}

// The surface is made once and kept, but the picture is loaded into it again at every call.
void ScreenBase::LoadSubmenuImage() {
  DisplayDevice* device = app_.Device();
  if (!device) return;
  if (!submenu_atlas_) submenu_atlas_ = device->CreateSurface(kSurfaceMemory);
  if (submenu_atlas_) app_.LoadImage(submenu_atlas_, "p_submenu");
}

// The strip is 152 rows high and lands on rows 616..767. The lower buttons at y 627 lie inside it,
// so this has to come before DrawSubmenu or it lands on top of them.
void ScreenBase::DrawMessageFrame(int, int, Canvas* target, int) {
  Canvas* to = Target(target);
  if (!to || !submenu_atlas_) return;
  (void)to->Blt(0, kMessageStripY, submenu_atlas_, &kMessageStrip);
}

void ScreenBase::DrawSubmenu(Canvas* target, int hovered, int, int auto_lamp, int skip_lamp) {
  Canvas* to = Target(target);
  Surface* atlas = submenu_atlas_;
  if (!to || !atlas) return;
  (void)to->Blt(0, 0, atlas, &kTopBar);
  (void)to->Blt(kLowerX, kLowerY, atlas, &kLowerButtons);
  if (SubmenuActive()) {
    // Replay mode 0 has no flow chart; a replay also has no save or load.
    const int replay = ReplayMode();
    // The loop runs from first to 2: mode 0 covers only image 2, mode 1 all three, and any other
    // mode starts at 3 and covers none.
    const int first = replay == 0 ? 2 : replay == 1 ? 0 : 3;
    for (int i = first; i < 3; ++i) {
      const Rect cell{kCellWidth * i, kDisabledRow, kCellWidth * (i + 1),
                      kDisabledRow + kCellHeight};
      (void)to->Blt(kDisabledX[i], kTopButtonY, atlas, &cell);
    }
  }
  // The lamps go on before the hovered image, which therefore hides the lamp of its own button.
  // Only the value 1 lights a lamp.
  if (auto_lamp == 1) (void)to->Blt(kAutoLampX, kLowerY, atlas, &kAutoLamp);
  if (skip_lamp == 1) (void)to->Blt(kSkipLampX, kLowerY, atlas, &kSkipLamp);
  // Hovered 3 takes the cell from x 168 to 224 on rows 214..235 and lands at x 755.
  if (hovered >= 0 && hovered <= 6) {
    const Rect cell{kCellWidth * hovered, kHoverRow, kCellWidth * (hovered + 1),
                    kHoverRow + kCellHeight};
    (void)to->Blt(kTopX[hovered], kTopButtonY, atlas, &cell);
  } else if (hovered >= 7 && hovered <= 10) {
    // Id 8 is entry 1: columns 40..79 of the hovered strip, landing at x 874.
    const LowerCell& c = kLowerCells[hovered - 7];
    const Rect cell{c.left, kLowerHovered.top, c.right, kLowerHovered.bottom};
    (void)to->Blt(c.x, kLowerY, atlas, &cell);
  }
}

// Areas are only added here, so a caller that changes the replay mode must disable the old ones
// first.
void ScreenBase::SetSubmenuAreas() {
  if (!SubmenuActive()) return;
  const int replay = ReplayMode();
  if (replay != 0 && replay != 1) return;
  for (const SubmenuButton& b : kSubmenuTable) {
    if (replay == 0 ? b.in_replay_0 : b.in_replay_1) {
      input_.SetHitArea(b.id, b.x, b.y, b.width, b.height);
    }
  }
}

// The snapshot has to come before the drawing, or it would hold the darkened screen with the box
// on it.
void ScreenBase::OpenYesNoDialog(const DialogGeometry& g, Surface* picture, int question_y) {
  app_.SnapshotScreen(0);
  overlay_.StopCursor();
  ShowYesNoDialog(g, picture, question_y);
}

// The screen's own hit areas are not brought back when the dialog closes; the screen sets them
// again itself. The key is cleared last so that the input which opened the dialog isn't read as
// its answer.
void ScreenBase::ShowYesNoDialog(const DialogGeometry& g, Surface* picture, int question_y) {
  DrawYesNoDialog(g, picture, question_y);
  input_.DisableAllHitAreas();
  for (const auto& [id, a] : {std::pair{g.yes_id, g.yes_area}, std::pair{g.no_id, g.no_area}}) {
    input_.SetHitArea(id, a.x, a.y, a.width, a.height);
  }
  input_.ClearKey();
}

// Darkening works on what the screen shows now, so a second call without restoring the picture
// darkens it further.
void ScreenBase::DrawYesNoDialog(const DialogGeometry& g, Surface* picture, int question_y) {
  if (Canvas* screen = app_.ScreenSurface()) {
    (void)screen->MultiplyColour(kDialogDarken, nullptr);
    if (picture) {
      (void)screen->BltMasked(g.box_x, g.box_y, picture, &g.box, picture, g.mask_x, g.box.top);
      // With kMessageBoxDialog and question_y 400 this is columns 0..359 and rows 400..439 of the
      // picture.
      const Rect question{g.question_x, question_y, g.question_x + g.question_width,
                          question_y + g.question_height};
      (void)screen->Blt(g.question_at_x, g.question_at_y, picture, &question);
      (void)screen->Blt(g.buttons_x, g.buttons_y, picture, &g.buttons);
    }
  }
}

void ScreenBase::DrawYesNoButtons(const DialogGeometry& g, Surface* picture, Canvas* target,
                                  int lit_id) {
  // The unlit strip goes on first and wipes out the button lit before, so an id that is neither
  // Yes nor No leaves both unlit.
  Canvas* to = Target(target);
  if (!to || !picture) return;
  (void)to->Blt(g.buttons_x, g.buttons_y, picture, &g.buttons);
  if (lit_id == g.yes_id) (void)to->Blt(g.yes_x, g.buttons_y, picture, &g.lit_yes);
  if (lit_id == g.no_id) (void)to->Blt(g.no_x, g.buttons_y, picture, &g.lit_no);
}

bool ScreenBase::TakeHover(int& hover, int& keyboard, int& previous) {
  previous = hover;
  hover = keyboard = input_.HitTest(app_.GetWindow());
  return hover != previous;
}

ScreenBase::DialogStep ScreenBase::YesNoDialogInput(const DialogGeometry& g, int& hover,
                                                    int& keyboard, int& previous) {
  input_.Poll();
  plat::Window* window = app_.GetWindow();
  auto take_hit = [&] {
    return TakeHover(hover, keyboard, previous) ? DialogStep::kRedraw : DialogStep::kNothing;
  };
  // A mouse move wins over a key: the key isn't read in this step.
  if (input_.HasMouseMoved(window)) return take_hit();
  const int key = input_.GetKey();
  switch (key) {
    case kInputLeftButton:
    case plat::kVkReturn:
      // The answer is whatever hover holds, which may be no button at all, so the caller has to
      // check it.
      return DialogStep::kActivate;
    case kInputRightButton:
    case plat::kVkEscape:
      return DialogStep::kCancel;
    case plat::kVkLeft:
    case plat::kVkUp:
    case plat::kVkRight:
    case plat::kVkDown:
      previous = keyboard;
      // With ids 37 and 38, a keyboard choice of -1 goes to 37, then 38, then 37 again.
      keyboard = keyboard == g.yes_id ? g.no_id : g.yes_id;
      hover = keyboard;
      return DialogStep::kRedraw;
    case plat::kVkPrior:
    case plat::kVkNext:
    case kInputWheelUp:
    case kInputWheelDown:
      return DialogStep::kRedraw;
    default:
      // HandleDisplayKey comes first so that F and W work whatever the keyboard choice. With no
      // choice yet, the hit test finds a button under a pointer that hasn't moved since the dialog
      // opened.
      if (HandleDisplayKey(key) || keyboard >= 0) return DialogStep::kNothing;
      return take_hit();
  }
}

// A canvas that already has the size keeps its pixels; another size creates it anew. When Create
// fails the canvas is freed, so slot never keeps one without the size asked for.
Canvas* ScreenBase::EnsureCanvas(Canvas*& slot, int width, int height) {
  DisplayDevice* device = app_.Device();
  if (!device) return slot;
  if (!slot) slot = device->CreateCanvas(kSurfaceMemory);
  if (slot && width > 0 && (slot->Width() != width || slot->Height() != height)) {
    if (slot->Create(width, height) != kOk) FreeSurface(slot);
  }
  return slot;
}

// Without a device the pointer is only forgotten.
void ScreenBase::FreeSurface(Canvas*& slot) {
  if (slot && app_.Device()) app_.Device()->DestroySurface(slot);
  slot = nullptr;
}

void ScreenBase::PresentScreen() {
  if (DisplayDevice* device = app_.Device()) (void)device->Present(nullptr);
}

// The choice is stored in the settings block in memory only; nothing is written to a file here.
bool ScreenBase::HandleDisplayKey(int key) {
  if (key == kKeyFullScreen) {
    system_.block.fullScreen = 1;
    EnterFullScreen(kClientWidth, kClientHeight);
  } else if (key == kKeyWindow) {
    system_.block.fullScreen = 0;
    LeaveFullScreen();
  } else {
    return false;
  }
  app_.CentreWindow();
  return true;
}
