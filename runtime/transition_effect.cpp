// The transition engine: timing, effect levels, the dispatch and the copies.
// The families live in transition_fades.cpp, transition_wipes.cpp and
// transition_flashes.cpp.
#include "runtime/transition_effect.h"

#include <array>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/clock.h"
#include "runtime/game_app.h"
#include "runtime/screen.h"
#include "runtime/system_data.h"

namespace {

using K = TransitionKind;

// Every number starts as the plain copy, so gaps such as 1 or 13 need no line here. The loops give
// consecutive numbers consecutive variants: 35 is 33 + 2, so it becomes kSpinFade with variant 2.
// The table is built at compile time, so an index past 87 would stop the build.
constexpr std::array<TransitionEntry, kTransitionCount> MakeDispatch() {
  std::array<TransitionEntry, kTransitionCount> t{};
  for (auto& e : t) e = {K::kDefaultCopy, 0};
  t[0] = {K::kCopyWithSubmenu, 0};
  t[2] = {K::kCopy, 0};
  for (int i = 0; i < 3; ++i) t[10 + i] = {K::kPatternDissolve, i};
  for (int i = 0; i < 5; ++i) t[20 + i] = {K::kCrossFade, i};
  for (int i = 0; i < 3; ++i) t[25 + i] = {K::kOverlay, i};
  t[30] = {K::kBlurFade, 0};
  t[31] = {K::kBlurDissolve, 0};
  for (int i = 0; i < 4; ++i) t[33 + i] = {K::kSpinFade, i};
  t[40] = {K::kLineBlind, 0};
  t[41] = {K::kLineBlind, 1};
  t[42] = {K::kRandomBlocks, 0};
  t[43] = {K::kInterlacedStrips, 0};
  t[44] = {K::kSplitDoor, 0};
  t[45] = {K::kFiveBandDoors, 0};
  t[46] = {K::kDiagonalWipe, 0};
  t[47] = {K::kSoftWipeDown, 0};
  t[48] = {K::kSoftWipeRight, 0};
  t[49] = {K::kStripWipe, 0};
  t[50] = {K::kRulePicture, 0};
  t[60] = {K::kMosaic, 0};
  t[61] = {K::kMosaic, 1};
  t[70] = {K::kShake, 0};
  t[71] = {K::kWhiteFlash, 0};
  t[72] = {K::kColourFlash, 0};
  for (int i = 0; i < 4; ++i) t[80 + i] = {K::kSoftStrips, i};
  for (int i = 0; i < 4; ++i) t[84 + i] = {K::kPush, i};
  return t;
}
constexpr auto kDispatch = MakeDispatch();

// Effect level 1 plays these as the 4-step dissolve (10) or the fade (20).
constexpr int kReducedToDissolve[] = {11, 12, 31, 32, 40, 41, 42, 50, 60, 61, 80, 81};
constexpr int kReducedToFade[] = {21, 22, 23, 30, 46, 47, 48};

const EffectParams kNoParams{};

}  // namespace

// Indexed by the numeric value of TransitionKind, so the order has to follow the enum exactly. The
// constructor's assertion checks only the count; two swapped rows would still build and play the
// wrong effect.
const TransitionEffect::Handler TransitionEffect::kHandlers[] = {
    &TransitionEffect::DefaultCopy,      &TransitionEffect::CopyWithSubmenu,
    &TransitionEffect::CopyOnly,         &TransitionEffect::PatternDissolve,
    &TransitionEffect::CrossFade,        &TransitionEffect::Overlay,
    &TransitionEffect::BlurFade,         &TransitionEffect::BlurDissolve,
    &TransitionEffect::SpinFade,         &TransitionEffect::LineBlind,
    &TransitionEffect::RandomBlocks,     &TransitionEffect::InterlacedStrips,
    &TransitionEffect::SplitDoor,        &TransitionEffect::FiveBandDoors,
    &TransitionEffect::DiagonalWipe,     &TransitionEffect::SoftWipeDown,
    &TransitionEffect::SoftWipeRight,    &TransitionEffect::StripWipe,
    &TransitionEffect::RulePicture,      &TransitionEffect::Mosaic,
    &TransitionEffect::Shake,            &TransitionEffect::WhiteFlash,
    &TransitionEffect::ColourFlash,      &TransitionEffect::SoftStrips,
    &TransitionEffect::Push,
};

TransitionEffect::TransitionEffect(GameApp& app, SystemData& system_data)
    : app_(app), system_data_(system_data) {
  // Placed in a member because the array is private, and after its definition because the header
  // leaves its size open.
  static_assert(std::size(kHandlers) == size_t(TransitionKind::kCount));
}

TransitionEffect::~TransitionEffect() = default;

// Run calls this again when the device has changed, which also puts the interval back to 100 ms.
void TransitionEffect::Init() {
  DisplayDevice* device = app_.Device();
  work_ = device ? device->CreateCanvas(kSurfaceMemory) : nullptr;
  work_device_ = device;
  interval_ = 100;
}

void TransitionEffect::Start(Surface* picture, int effect, const EffectParams* rule,
                             const Rect* rect, const Rect* destination) {
  if (!picture) return;
  picture_ = picture;
  effect_ = effect;
  if (rect) {
    rect_ = *rect;
    // A rectangle is its own destination when none is given.
    Run(rect_.left, rect_.top, rule, destination ? destination : &rect_);
  } else {
    // The null destination below marks a whole-screen transition, which lets Run widen this area
    // to the full client when the game screen is current.
    rect_ = Rect{0, 40, kClientWidth, kClientHeight};
    Run(0, 40, rule, nullptr);
  }
}

TransitionEntry TransitionEffect::Dispatch(int effect) {
  if (effect < 0 || effect >= kTransitionCount) return {K::kDefaultCopy, 0};
  return kDispatch[size_t(effect)];
}

// Level 1 turns 41 into 10 and 47 into 20, while 43 is in neither list and stays. Level 2 drops 70
// and 71, keeps 2 and turns the rest into 0. Any other level leaves the number alone.
std::optional<int> TransitionEffect::ForLevel(int level, int effect) {
  if (level == 1) {
    for (int e : kReducedToDissolve)
      if (e == effect) return 10;
    for (int e : kReducedToFade)
      if (e == effect) return 20;
    return effect;
  }
  if (level == 2) {
    if (effect == 70 || effect == 71) return std::nullopt;
    return effect == 2 ? 2 : 0;
  }
  return effect;
}

int TransitionEffect::Run(int x, int y, const EffectParams* rule, const Rect* destination) {
  if (!picture_) return 0;
  busy_ = 1;
  const std::optional<int> e = ForLevel(system_data_.block.effectLevel, effect_);
  if (!e) return 1;
  // The picture may outlive nothing else: a missing display draws nothing.
  if (!ScreenCanvas() || !Device()) {
    busy_ = 0;
    return 1;
  }
  // A work canvas from a device since replaced would be stale.
  if (!work_ || work_device_ != Device()) Init();
  x_ = x;
  y_ = y;
  has_destination_ = destination != nullptr;
  if (destination) destination_ = *destination;
  // Callers that pass no block get zeros: the shake and flashes end at once.
  params_ = rule ? *rule : kNoParams;

  if (!destination && app_.CurrentScreen() == kScreenGame) {
    // The whole game screen, submenu bar included, takes part.
    if (Screen* game = app_.GetScreen(kScreenGame)) {
      // A picture that isn't a Canvas goes without the submenu; the run continues all the same.
      if (auto* canvas = dynamic_cast<Canvas*>(picture_)) game->DrawSubmenu(canvas, -1, -1, 0, 0);
    }
    rect_ = Rect{0, 0, kClientWidth, kClientHeight};
    // Start passes y 40 for its default area. Now that the area begins at row 0, keeping 40 would
    // land the picture 40 rows too low.
    y_ = 0;
  }

  const TransitionEntry entry = Dispatch(*e);
  (this->*kHandlers[size_t(entry.kind)])(entry.variant);

  busy_ = 0;
  plat::SleepMs(0);
  return 1;
}

// Has to run before an effect's first WaitFrame, or the deadline left by an earlier effect would
// be used.
void TransitionEffect::StartClock() {
  start_time_ = plat::TimeMs();
  next_frame_time_ = start_time_ + uint32_t(interval_);
}

void TransitionEffect::WaitFrame() {
  ServiceMusic();
  const uint32_t now = plat::TimeMs();
  const int32_t left = plat::TimeUntil(next_frame_time_, now);
  // With an interval of 100 and a deadline of 1000, arriving at 970 sleeps 30 and sets 1100;
  // arriving at 1030 doesn't sleep and sets 1130, so lateness shifts the whole schedule.
  if (left > 0) {
    plat::SleepMs(uint32_t(left));
    next_frame_time_ += uint32_t(interval_);
  } else {
    next_frame_time_ = now + uint32_t(interval_);
  }
  ServiceMusic();
}

void TransitionEffect::ServiceMusic() { app_.ServiceMusic(); }

// ---- Shared steps -----------------------------------------------------------

Canvas* TransitionEffect::ScreenCanvas() const { return app_.ScreenSurface(); }
// Run turns back before calling a handler when the display or its canvas is missing, so the steps
// below use both without testing them.
DisplayDevice* TransitionEffect::Device() const { return app_.Device(); }
bool TransitionEffect::FullColour() const { return app_.ColourDepth() == 24; }

void TransitionEffect::Present() { Device()->Present(&rect_); }
void TransitionEffect::PresentRect(const Rect& r) { Device()->Present(&r); }
void TransitionEffect::PresentDestination() {
  Device()->Present(has_destination_ ? &destination_ : &rect_);
}

void TransitionEffect::Snapshot(Canvas* canvas) {
  if (!canvas) return;
  // Sized like the screen so that screen coordinates hold in the copy too; only the effect's
  // rectangle is then drawn into it.
  canvas->Create(ScreenCanvas()->Width(), ScreenCanvas()->Height());
  canvas->Blt(x_, y_, ScreenCanvas(), &rect_);
}

Canvas* TransitionEffect::MakeTemporary() { return Device()->CreateCanvas(kSurfaceMemory); }

void TransitionEffect::DestroyTemporary(Canvas* canvas) {
  // A canvas the registry refused is ours to delete.
  if (canvas && Device()->DestroySurface(canvas) != kOk) delete canvas;
}

// Copying the picture itself last makes the final image exact, whatever the steps left behind.
// work_ still points to its canvas after the release, so the next Run on the same device doesn't
// call Init.
void TransitionEffect::FinishCopy() {
  FinalCopy();
  if (work_) work_->Release();
}

void TransitionEffect::FinalCopy() {
  ScreenCanvas()->Blt(x_, y_, picture_, &rect_);
  Present();
}

// Asks for the bits only once size and pitch fit, and releases them at once, even when they came
// back null. A caller therefore has to fetch them again for its own drawing.
bool TransitionEffect::HasScreenPixels(Surface* surface) {
  if (!surface || surface->Width() < kClientWidth || surface->Height() < kClientHeight ||
      surface->Pitch() < surface->Width())
    return false;
  const bool has = surface->GetBits() != nullptr;
  surface->ReleaseBits();
  return has;
}

// ---- Copies -------------------------------------------------------------------

void TransitionEffect::DefaultCopy(int) {
  ScreenCanvas()->Blt(x_, y_, picture_, &rect_);
  PresentDestination();
}

void TransitionEffect::CopyOnly(int) {
  DefaultCopy(0);
  // The interval stays 0 for whatever follows.
  interval_ = 0;
  // With interval 0 the deadline is the start time itself, so WaitFrame has next to nothing to
  // sleep and mainly services the music.
  StartClock();
  WaitFrame();
}

void TransitionEffect::CopyWithSubmenu(int) {
  ScreenCanvas()->Blt(x_, y_, picture_, &rect_);
  // The submenu goes on after the picture, which would otherwise cover it, and before the present,
  // so both appear together. Mode 6 draws it even when another screen is current.
  if (app_.CurrentScreen() == kScreenGame || app_.GetCurrentScreenMode() == 6) {
    if (Screen* game = app_.GetScreen(kScreenGame))
      game->DrawSubmenu(ScreenCanvas(), game->GetHover(), -1, 0, 0);
  }
  PresentDestination();
  interval_ = 0;
  StartClock();
  WaitFrame();
}
