/*
 * Lays out a set of choice lines, draws them over a saved background and keeps their hit areas.
 * Open must come first, because it fixes the count from which SetLine works out each position and
 * which indexes it accepts. Draw then repaints the band whenever the hovered id changes, either by
 * blending glyph masks in full colour or by copying keyed text from the layout. Close frees the
 * texts, returns the surfaces to the device and disables the hit areas.
 */
#include "runtime/choice_window.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/fatal.h"
#include "platform/font.h"
#include "runtime/game_app.h"
#include "runtime/input_state.h"
#include "runtime/message_window.h"

namespace {

constexpr uint32_t kHoverColour = 0x00FFFF;  // yellow
constexpr uint32_t kShadowPlate = 0xFF444444;
constexpr uint32_t kMaskBlack = 0xFF000000;
constexpr int kPlateHeight = 140;
constexpr int kHitHeight = 139;

// Line i starts at first_y + i * step. Every plate must stay within rows 40 to 616, which Draw
// restores: four lines reach lowest, 44 + 3 * 143 + 140 = 613.
struct Placement {
  int first_y;
  int step;
};

// Lines by count; one line sits in the middle, six follow the step of five.
constexpr Placement kPlacements[ChoiceWindow::kMaxLines + 1] = {
    {0, 0}, {258, 0}, {139, 238}, {79, 178}, {44, 143}, {40, 74}, {40, 74},
};

}  // namespace

ChoiceWindow::ChoiceWindow(GameApp& app, InputState& input, MessageWindow& window)
    : app_(app), input_(input), window_(window) {}

// Frees only the line texts; the surfaces go back to the device through Close.
ChoiceWindow::~ChoiceWindow() { FreeLines(); }

// Reuses an existing canvas or asks the device for one, then sizes it. On failure even an existing
// canvas is destroyed, so the caller must store the result over its old pointer.
Canvas* ChoiceWindow::MakeCanvas(Canvas* existing, int kind, int width, int height) {
  DisplayDevice* device = app_.Device();
  Canvas* c = existing ? existing : (device ? device->CreateCanvas(kind) : nullptr);
  if (c && c->Create(width, height) != kOk) {
    if (device) device->DestroySurface(c);
    return nullptr;
  }
  return c;
}

void ChoiceWindow::DisableHitAreas() {
  // Covers all six ids whatever count_ is, so no area from a longer earlier choice stays live.
  for (int i = 0; i < kMaxLines; ++i) {
    if (HitArea* a = input_.MutableArea(kFirstHitId + i)) a->enabled = 0;
  }
}

void ChoiceWindow::Open(Canvas* background, const Rect* rect, int count) {
  if (!background || !rect || count <= 0) return;
  DisplayDevice* device = app_.Device();
  if (!device) return;
  text_rect_ = *rect;
  layout_.Release();
  (void)layout_.Attach(device, kLineWidth, kLineHeight);
  if (layout_.GetDefaultState(&normal_) != kOk) return;

  normal_.font.font.height = 30;
  normal_.font.font.width = 15;
  normal_.font.shadow = 1;
  normal_.font.thicken = 1;
  normal_.font.text_colour = 0xFFFFFF;
  normal_.font.shadow_colour = 0;
  CopyFaceName(normal_.font.font.face_name, window_.FaceName(0));
  (void)layout_.SetState(&normal_);

  glyphs_ = MakeCanvas(glyphs_, kSurfaceDibSection, kLineWidth, kLineHeight);
  if (glyphs_) (void)glyphs_->FillRect(kMaskBlack, nullptr);
  plate_ = MakeCanvas(plate_, kSurfaceMemory, kLineWidth, kLineHeight);
  if (!picture_) picture_ = device->CreateSurface(kSurfaceMemory);
  if (picture_) app_.LoadImage(picture_, "p_select");

  // Copied once normal_ is complete, so the two states differ in text colour alone.
  hover_ = normal_;
  hover_.font.text_colour = kHoverColour;

  background_ = MakeCanvas(background_, kSurfaceMemory, kClientWidth, kClientHeight);
  if (background_) (void)background_->Blt(0, 0, background, nullptr);

  count_ = std::min(count, int(kMaxLines));
  open_ = 1;
  DisableHitAreas();
  // Neither -1 nor a line's id, so the first Draw after opening is not skipped as unchanged.
  last_hover_ = -3;
}

void ChoiceWindow::SetLine(int i, const char* text) {
  if (i < 0 || i >= count_ || !text) return;
  const Placement& p = kPlacements[count_];
  // Each byte takes 15 pixels, the font width set in Open, so a double-byte character counts 30.
  // Twenty bytes make 300 pixels; a text wider than the window gets a negative x.
  const int64_t width = int64_t(15) * int64_t(std::strlen(text));
  Line& line = lines_[i];
  line.x = int32_t(std::max<int64_t>((int64_t(kClientWidth) - width) / 2, INT32_MIN));
  line.y = p.first_y + i * p.step;
  const size_t n = std::strlen(text) + 1;
  char* copy = new (std::nothrow) char[n];
  if (!copy) plat::FatalOutOfMemory();
  std::memcpy(copy, text, n);
  delete[] line.text;
  line.text = copy;
  input_.SetHitArea(kFirstHitId + i, 0, line.y + 25, kClientWidth, 90);
}

// Takes in the whole plate, where SetLine registers only 90 rows starting 25 below its top. Lines
// without text get no area.
void ChoiceWindow::FillHitAreas() {
  for (int i = 0; i < count_; ++i) {
    if (lines_[i].text) input_.SetHitArea(kFirstHitId + i, 0, lines_[i].y, kClientWidth, kHitHeight);
  }
}

void ChoiceWindow::Draw(Canvas* target, int hovered) {
  if (!target || !background_ || count_ <= 0) return;
  if (hovered == last_hover_ && hovered != -1) return;
  last_hover_ = hovered;
  const Rect between{0, 40, kClientWidth, 616};
  (void)target->Blt(0, 40, background_, &between);

  DisplayDevice* device = app_.Device();
  const bool full = app_.FullColour() && device && device->GetPixelType() == kPixel32;
  for (int i = 0; i < count_; ++i) {
    const Line& line = lines_[i];
    if (!line.text) continue;
    const bool lit = hovered == kFirstHitId + i;
    if (full) {
      if (!glyphs_ || !plate_) continue;
      if (picture_) {
        // The picture stacks the normal plate, the lit plate and their shared mask, each 140 rows
        // high.
        const Rect plate{0, lit ? kPlateHeight : 0, kClientWidth, lit ? 2 * kPlateHeight : kPlateHeight};
        (void)target->BltMasked(0, line.y, picture_, &plate, picture_, 0, 2 * kPlateHeight);
      }
      const TextLayoutState& state = lit ? hover_ : normal_;
      std::unique_ptr<plat::Font> font = plat::Fonts().Create(FontDescOf(state.font.font));
      // The glyphs serve as a mask: plate_ is filled with one flat colour and blended through
      // them, first the shadow one pixel right and down, then the text. The mask is blackened
      // afterwards for the next line.
      window_.RenderString(*font, 0, 0, line.text, glyphs_);
      const Rect area{0, 0, kLineWidth, kLineHeight};
      (void)plate_->FillRect(kShadowPlate, nullptr);
      (void)target->BltMaskedOpacity(line.x + 1, line.y + 54, plate_, &area, glyphs_, 0, 0, 1.0f);
      (void)plate_->FillRect(0xFF000000 | normal_.font.text_colour, nullptr);
      (void)target->BltMaskedOpacity(line.x, line.y + 53, plate_, &area, glyphs_, 0, 0, 1.0f);
      (void)glyphs_->FillRect(kMaskBlack, nullptr);
    } else {
      (void)layout_.SetState(lit ? &hover_ : &normal_);
      (void)layout_.ClearAndDrawAll(line.text);
      if (Canvas* drawn = layout_.GetSurface()) {
        // The whole cell of the 30-pixel font and its shadow.
        const int rows = normal_.font.font.height + 2;
        const Rect cell{0, 0, text_rect_.right - text_rect_.left, rows};
        (void)target->BltKeyed(line.x, line.y, drawn, &cell, 0xFF00FF);
      }
    }
  }
}

void ChoiceWindow::FreeLines() {
  for (Line& line : lines_) {
    delete[] line.text;
    line.text = nullptr;
  }
}

void ChoiceWindow::Close() {
  FreeLines();
  if (DisplayDevice* device = app_.Device()) {
    for (Surface* s : {static_cast<Surface*>(background_), static_cast<Surface*>(glyphs_),
                       static_cast<Surface*>(plate_), picture_}) {
      if (s) device->DestroySurface(s);
    }
  }
  // With the pointers null, a later Open makes new surfaces and Draw returns at once, although
  // count_ keeps its old value.
  background_ = nullptr;
  glyphs_ = nullptr;
  plate_ = nullptr;
  picture_ = nullptr;
  layout_.Release();
  open_ = 0;
  DisableHitAreas();
}
