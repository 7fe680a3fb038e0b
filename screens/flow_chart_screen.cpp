/*
 * Shows the chart of scenes reached: an icon for a node whose global flag is above zero, its two
 * texts beneath the chart while the cursor is on it, and a blink on the node logged last. Update
 * makes the surfaces in kStart, composes chart_ and fades it in during kBuild, then takes input
 * and blinks in kInteractive. chart_ is the background from which later redraws and the blink
 * copy, so it must be complete before the first interactive frame. Leave sets the phase back to
 * kBuild, so a later visit reads the flags afresh but keeps the surfaces.
 */
#include "screens/flow_chart_screen.h"

#include <algorithm>
#include <cstring>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/clock.h"
#include "platform/sjis.h"
#include "runtime/game_app.h"
#include "runtime/input_state.h"
#include "runtime/save_slots.h"
#include "runtime/system_data.h"
#include "runtime/transition_effect.h"
#include "screens/define_tables.h"
#include "screens/masked_text.h"

namespace {

constexpr Rect kWhole{0, 0, kClientWidth, kClientHeight};
constexpr int kFadeEffect = 20;
constexpr uint32_t kKey = 0xFF00FF;
constexpr int kTextWidth = 1014, kTextHeight = 411;
constexpr int kPlateWidth = 510, kPlateHeight = 60;
constexpr Rect kPlateRect{0, 0, 510, 320};
constexpr int kTextY = 676, kTextStep = 20;
constexpr int kLeftTextX = 36, kRightTextX = 526;
constexpr Rect kBackHover{36, 768, 114, 800};
constexpr int kBackX = 915, kBackY = 12;
// Icon columns of "p_flow".
constexpr int kNormalColumn = 0, kHoverColumn = 12, kBlinkColumn = 24;
// "ＭＳ ゴシック".
constexpr char kFace[] = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";

// The kind's icon row; -1 for a kind without an icon.
int IconRow(int kind) {
  switch (kind) {
    case 0:
    case 3: return 768;
    case 1: return 780;
    case 2: return 792;
    default: return -1;
  }
}

// The subtraction wraps and is read as signed, so a deadline set just before the clock wraps still
// works: now 5 and deadline 0xFFFFFFFB give 10, which is due.
bool Due(uint32_t deadline) { return int32_t(plat::TimeMs() - deadline) >= 0; }

}  // namespace

FlowChartScreen::FlowChartScreen(const ScreenContext& context)
    : ScreenBase(context),
      transition_(context.transition),
      message_(context.message),
      saves_(context.saves),
      defines_(context.defines) {}

FlowChartScreen::~FlowChartScreen() { ReleaseImages(); }

// The pointers are nulled as they go, so a second call, such as the destructor's, destroys nothing
// twice, and a null chart_ lets CreateSurfaces build again.
void FlowChartScreen::ReleaseImages() {
  DisplayDevice* device = app_.Device();
  for (Canvas** c : {&chart_, &picture_, &text_, &plate_}) {
    if (*c && device) (void)device->DestroySurface(*c);
    *c = nullptr;
  }
  layout_.Release();
}

// A two-byte character is taken whole or left for the next piece: after 43 single bytes it would
// reach 45, so the piece ends at 43. A lead byte with nothing after it counts as one byte. With
// bytes remaining the result is at least 1, which is what ends DrawText's loop.
int FlowChartScreen::PieceLength(const char* text, int remaining) {
  int n = 0;
  while (n < remaining) {
    const int len = plat::IsLeadByte(text[n]) && n + 1 < remaining ? 2 : 1;
    if (n + len > kPieceBytes) break;
    n += len;
  }
  return n;
}

bool FlowChartScreen::CreateSurfaces() {
  DisplayDevice* device = app_.Device();
  if (!device) return false;
  // chart_ stands for the whole set; the others are not tried again while it exists.
  if (chart_) return true;
  auto canvas = [&](int kind, int w, int h) {
    Canvas* c = device->CreateCanvas(kind);
    // A canvas that cannot get its size is given back at once, so the caller holds either a sized
    // canvas or null.
    if (c && c->Create(w, h) != kOk) {
      (void)device->DestroySurface(c);
      c = nullptr;
    }
    return c;
  };
  chart_ = canvas(kSurfaceMemory, kClientWidth, kClientHeight);
  picture_ = device->CreateCanvas(kSurfaceMemory);
  plate_ = canvas(kSurfaceMemory, kPlateWidth, kPlateHeight);
  text_ = canvas(kSurfaceDibSection, kTextWidth, kTextHeight);
  if (text_) (void)text_->FillRect(0xFF000000, nullptr);
  if (picture_) app_.LoadImage(picture_, "p_flow");
  (void)layout_.Attach(device, 428, 60);
  if (layout_.GetDefaultState(&state_) == kOk) {
    // f refers into state_, so these changes are what SetState passes on, and DrawText later takes
    // its font from the same place.
    FontRecord& f = state_.font;
    f.font.height = 20;
    f.font.width = 10;
    CopyFaceName(f.font.face_name, kFace);
    f.text_colour = 0xFFFFFF;
    f.shadow_colour = 0;
    f.shadow = 1;
    f.thicken = 0;
    (void)layout_.SetState(&state_);
  }
  return chart_ != nullptr;
}

// Packs the used entries to the front of nodes_ in table order, which is also the drawing order.
// The count restarts at 0, so a rebuild replaces the list and does not append to it.
void FlowChartScreen::CollectNodes() {
  node_count_ = 0;
  for (int i = 0; i < DefineTables::kFlowNodeCount && node_count_ < kMaxNodes; ++i) {
    const FlowNodeEntry* e = defines_.FlowNode(i);
    if (!e || e->used != 1) continue;
    nodes_[node_count_++] = {e->kind, e->id, e->x, e->y};
  }
}

// The range test must come first, as it bounds the index into globalFlags. Ids outside 500 to 599
// are not shown whatever their flag.
bool FlowChartScreen::Shown(const Node& n) const {
  return n.id >= kFirstNodeId && n.id < kFirstNodeId + kNodeAreas &&
         system_.block.globalFlags[n.id] > 0;
}

void FlowChartScreen::SetHitAreas() {
  input_.DisableAllHitAreas();
  if (phase_ != kBuild && phase_ != kInteractive) return;
  // Area k belongs to node id 500 + k, so the hit number is also the index of the node's text. An
  // area holds one rectangle: with duplicate ids the first shown entry gets it. kBackId, 501, is
  // an area number and does not clash with node 501, whose area is 1.
  for (int k = 0; k < kNodeAreas; ++k) {
    for (int i = 0; i < node_count_; ++i) {
      const Node& n = nodes_[i];
      if (n.id == kFirstNodeId + k && Shown(n)) {
        input_.SetHitArea(k, n.x, n.y, kIconSize, kIconSize);
        break;
      }
    }
  }
  input_.SetHitArea(kBackId, kBackX, kBackY, 78, 32);
}

void FlowChartScreen::DrawNodes(Canvas* target) {
  if (!picture_) return;
  for (int i = 0; i < node_count_; ++i) {
    const Node& n = nodes_[i];
    const int row = IconRow(n.kind);
    if (!Shown(n) || row < 0) continue;
    const Rect icon{kNormalColumn, row, kNormalColumn + kIconSize, row + kIconSize};
    (void)target->BltKeyed(n.x, n.y, picture_, &icon, kKey);
  }
}

void FlowChartScreen::DrawText(Canvas* target, const char* text, int x) {
  // A text may fill its 400 bytes without a terminator, so the length is bounded here and a piece
  // gets its own terminator below. 100 single-byte characters become pieces of 44, 44 and 12 bytes
  // at y 676, 696 and 716.
  const int length = int(strnlen(text, kMaxTextBytes));
  const MaskedTextParts parts{text_, plate_, kPlateRect};
  char piece[kPieceBytes + 1];
  int at = 0;
  for (int i = 0; at < length; ++i) {
    const int n = PieceLength(text + at, length - at);
    std::memcpy(piece, text + at, size_t(n));
    piece[n] = 0;
    DrawMaskedText(message_, parts, target, x, kTextY + kTextStep * i, piece, state_.font.font);
    at += n;
  }
}

void FlowChartScreen::Draw(Canvas* target, int hovered) {
  if (!target) return;
  if (chart_) (void)target->Blt(0, 0, chart_, &kWhole);
  // The back button's 501 lies past the last text index, 499, so hovering it brings up no text.
  if (hovered >= 0 && hovered < DefineTables::kFlowTextCount) {
    const FlowTextEntry* t = defines_.FlowText(hovered);
    if (t && t->used) {
      DrawText(target, t->text_a, kLeftTextX);
      DrawText(target, t->text_b, kRightTextX);
    }
  }
  // The icons follow the text, so a node that lies under the text stays visible.
  DrawNodes(target);
  if (!picture_) return;
  if (hovered >= 0 && hovered < kMaxNodes) {
    for (int i = 0; i < node_count_; ++i) {
      const Node& n = nodes_[i];
      const int row = IconRow(n.kind);
      // The flag is not asked again: an area was set just for ids that are shown, so a hovered id
      // is enough.
      if (n.id != hovered + kFirstNodeId || row < 0) continue;
      const Rect icon{kHoverColumn, row, kHoverColumn + kIconSize, row + kIconSize};
      (void)target->BltKeyed(n.x, n.y, picture_, &icon, kKey);
    }
  } else if (hovered == kBackId) {
    (void)target->Blt(kBackX, kBackY, picture_, &kBackHover);
  }
}

int FlowChartScreen::Update() {
  if (phase_ == kStart) {
    CreateSurfaces();
    phase_ = kBuild;
    blink_ = 0;
    blink_deadline_ = 0;
  }
  // Not an else: the first Update goes from kStart straight through the build, so the chart
  // appears in the same frame.
  if (phase_ == kBuild) {
    if (picture_) app_.LoadImage(picture_, "p_flow");
    CollectNodes();
    // Needs the nodes just collected, and runs while phase_ is still kBuild, one of the two phases
    // in which SetHitAreas sets areas.
    SetHitAreas();
    // The plain picture goes down first, since chart_ may still carry the icons of an earlier
    // build.
    if (chart_ && picture_) (void)chart_->Blt(0, 0, picture_, &kWhole);
    if (chart_) {
      Draw(chart_, hovered_);
      transition_.Start(chart_, kFadeEffect, nullptr, &kWhole, &kWhole);
    }
    hovered_ = -1;
    phase_ = kInteractive;
    blink_deadline_ = plat::TimeMs() + kBlinkMs;
  } else if (phase_ == kInteractive) {
    HandleInput();
    // HandleInput may have left for another screen, and the blink must not paint on that one.
    if (app_.CurrentScreen() == kScreenFlowChart) UpdateBlink();
  }
  if (DisplayDevice* device = app_.Device()) (void)device->Present(nullptr);
  return 0;
}

void FlowChartScreen::UpdateBlink() {
  const GameState& live = saves_.live;
  const int count = live.flowFlagLogCount;
  if (count <= 0) return;
  // The count may exceed the log's capacity, so it is clamped before it serves as an index.
  const int last = live.flowFlagLog[std::min(count, SaveSlots::kMaxFlowFlags) - 1];
  const Node* node = nullptr;
  for (int i = 0; i < node_count_ && !node; ++i) {
    if (nodes_[i].id == last) node = &nodes_[i];
  }
  if (!node) return;
  if (Due(blink_deadline_)) {
    blink_deadline_ = plat::TimeMs() + kBlinkMs;
    blink_ ^= 1;
  }
  Canvas* screen = app_.ScreenSurface();
  if (!screen) return;
  // The off half puts back the node's patch of chart_, which has the same coordinates as the
  // screen. This is repeated in frames without a toggle too, because a redraw from HandleInput may
  // have painted over it.
  if (blink_ == 1) {
    const Rect under{node->x, node->y, node->x + kIconSize, node->y + kIconSize};
    if (chart_) (void)screen->Blt(node->x, node->y, chart_, &under);
  } else if (const int row = IconRow(node->kind); row >= 0 && picture_) {
    const Rect icon{kBlinkColumn, row, kBlinkColumn + kIconSize, row + kIconSize};
    (void)screen->BltKeyed(node->x, node->y, picture_, &icon, kKey);
  }
}

void FlowChartScreen::HandleInput() {
  input_.Poll();
  plat::Window* window = app_.GetWindow();
  if (input_.HasMouseMoved(window)) {
    if (!TakeHover(hovered_, keyboard_, previous_)) return;
  } else {
    const int key = input_.GetKey();
    switch (key) {
      case kInputLeftButton:
      case plat::kVkReturn:
        input_.ClearKey();
        // 2 means the screen was left, so the redraw at the end must not run.
        if (Activate() == 2) return;
        break;
      case kInputRightButton:
      case plat::kVkEscape:
        Leave();
        return;
      case plat::kVkUp:
      case plat::kVkDown:
        input_.ClearKey();
        // There is no stepping from node to node; the arrows just put the hover back to keyboard_.
        hovered_ = previous_ = keyboard_;
        break;
      case kInputWheelUp:
      case kInputWheelDown:
        input_.ClearKey();
        return;
      default: {
        if (HandleDisplayKey(key)) {
          input_.ClearKey();
          return;
        }
        // A selection in keyboard_ holds: the mouse position is not tested again until the mouse
        // moves.
        if (keyboard_ >= 0) {
          previous_ = keyboard_;
          return;
        }
        const int was = hovered_;
        hovered_ = keyboard_ = input_.HitTest(window);
        if (hovered_ == was) return;
        break;
      }
    }
  }
  if (phase_ == kInteractive) Draw(app_.ScreenSurface(), hovered_);
}

// Back alone does something when clicked; for a node or empty space, 1 lets HandleInput go on to
// redraw.
int FlowChartScreen::Activate() {
  if (hovered_ != kBackId) return 1;
  Leave();
  return 2;
}

void FlowChartScreen::Leave() {
  app_.SetScreen(return_screen_);
  transition_.Start(app_.CaptureGameScreen(), kFadeEffect, nullptr, nullptr, nullptr);
  // kBuild and not kStart: the surfaces stay, while nodes, flags and areas are read again.
  phase_ = kBuild;
  hovered_ = keyboard_ = previous_ = -1;
  input_.ClearKey();
}
