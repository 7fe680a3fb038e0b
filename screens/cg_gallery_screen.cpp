/*
 * Runs the gallery as a small state machine: an Update call acts on one phase and then presents
 * the screen. Loading prepares the surfaces and thumbnails, filters the CGs by tab into a list and
 * fades the first page in; after that, input moves the highlight, the page and the tab. Choosing a
 * seen CG leads to a viewer that steps through the same list, and leaving it rebuilds the page.
 * Items are known by their hit-area ids, which drawing, activation and key movement share. Page
 * and list position both count in the filtered list, not in CG numbers.
 */
#include "screens/cg_gallery_screen.h"

#include <algorithm>
#include <cstdio>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "runtime/game_app.h"
#include "runtime/input_state.h"
#include "runtime/system_data.h"
#include "runtime/transition_effect.h"
#include "screens/define_tables.h"

namespace {

using Entry = CgGalleryScreen::Entry;

constexpr Rect kWhole{0, 0, kClientWidth, kClientHeight};
constexpr int kFadeEffect = 20;
constexpr int kThumbWidth = 240, kThumbHeight = 135;
constexpr uint32_t kDim = 0xCCCCCC;  // grey 204
// Parts of "p_cg".
constexpr Rect kNotSeen{264, 950, 504, 1085};
// The mask lies in the same surface directly to the right of its picture, 264 + 240 = 504, so the
// two have to be moved together.
constexpr int kNotSeenMaskX = 504;
// 244 by 139 pixels, two more than a thumbnail on each side; DrawHover therefore places it 2
// pixels left of and above the slot.
constexpr Rect kHoverFrame{264, 1085, 508, 1224};
constexpr int kHoverFrameMaskX = 508;
constexpr Rect kPreviousHover{152, 950, 264, 982};
constexpr Rect kNextHover{152, 982, 264, 1014};
constexpr Rect kBackHover{112, 1014, 184, 1046};
constexpr Rect kPageDigit{0, 1048, 16, 1076};  // masked by (0, 768 + 28 d)
// Serves as source and destination alike: copying it from the parts picture wipes the old digits.
constexpr Rect kPageNumberArea{546, 691, 662, 719};
constexpr int kPageDigitY = 691;
constexpr Rect kDoneDigit{40, 1046, 64, 1090};  // masked by (16, 768 + 44 d)
constexpr Rect kComplete{16, 1208, 112, 1252};
constexpr int kDoneX = 102, kDoneUnitsX = 124, kDoneY = 472;
constexpr int kTabX = 56, kTabY = 194, kTabStep = 35, kTabWidth = 136, kTabHeight = 26;

// Three columns by four rows. Slot 7 is column 1, row 2, so it starts at x 234 + 250 = 484 and y
// 90 + 290 = 380.
HitBox SlotBox(int s) { return {234 + 250 * (s % 3), 90 + 145 * (s / 3), kThumbWidth, kThumbHeight}; }
Rect SlotRect(int s) {
  const HitBox b = SlotBox(s);
  return {b.x, b.y, b.x + b.width, b.y + b.height};
}

// The % of C++ keeps the sign of v, so n is added before a second %: page -1 of 5 gives -1, then
// 4. n must be positive.
int FloorMod(int v, int n) { return ((v % n) + n) % n; }

bool IsSlot(int item) {
  return item >= CgGalleryScreen::kFirstSlotId &&
         item < CgGalleryScreen::kFirstSlotId + CgGalleryScreen::kSlots;
}

}  // namespace

CgGalleryScreen::CgGalleryScreen(const ScreenContext& context)
    : ScreenBase(context), transition_(context.transition), defines_(context.defines) {}

CgGalleryScreen::~CgGalleryScreen() { ReleaseImages(); }

// Pointers are cleared even without a device, so a second call finds nothing to destroy. A null
// composition_ is also what tells CreateSurfaces to make the whole set again.
void CgGalleryScreen::ReleaseImages() {
  DisplayDevice* device = app_.Device();
  // Takes the pointer by reference so that the null reaches the member, and is generic because
  // both Canvas and Surface pointers pass through it.
  auto destroy = [&](auto*& s) {
    if (s && device) (void)device->DestroySurface(s);
    s = nullptr;
  };
  destroy(composition_);
  destroy(parts_);
  for (Surface*& s : sheets_) destroy(s);
  // The viewer too: each visit makes a new one.
  destroy(viewer_);
}

// The clamp keeps the loops of Completion and FilterByTab inside the per-CG data of the settings.
int CgGalleryScreen::CgCount() const {
  return std::clamp(defines_.CgCount(), 0, kMaxCgs);
}

// A flag counts as seen at exactly 1. A number outside the flags is simply unseen, so callers need
// no check of their own.
bool CgGalleryScreen::Seen(int cg) const {
  return cg >= 0 && cg < kMaxCgs && system_.block.cgSeen[cg] == 1;
}

// The division rounds down: 599 of 600 gives 99. A result of 100 therefore means that all are
// seen, which DrawCompletion relies on.
int CgGalleryScreen::Completion() const {
  const int count = CgCount();
  if (count == 0) return 0;
  int seen = 0;
  for (int n = 0; n < count; ++n) seen += Seen(n);
  return seen * 100 / count;
}

// Rounds up: 12 entries make one page, 13 make two. An empty list still has one page, so FloorMod
// is not given a zero divisor.
int CgGalleryScreen::PageCount() const { return list_count_ > 0 ? (list_count_ - 1) / kSlots + 1 : 1; }

int CgGalleryScreen::Update() {
  switch (phase_) {
    case kLoad:
      CreateSurfaces();
      [[fallthrough]];
    case kEnter:
      SetHitAreas();
      LoadThumbSheets();
      FilterByTab();
      ComposeAndFadeIn();
      app_.StopMusic(0);
      break;
    // The list and the sheets are still valid here, but Activate switched the hit areas off for
    // the viewer, so they are set again.
    case kBackFromViewer:
      SetHitAreas();
      ComposeAndFadeIn();
      break;
    case kShowCg:
      ViewCg();
      phase_ = kViewer;
      break;
    case kViewer:
      HandleViewerInput();
      break;
    case kPage:
      HandleInput();
      break;
    default:
      break;
  }
  // Checked after the phase has run, because input handling may just have left the screen and
  // still needed the surfaces until then.
  if (app_.CurrentScreen() != kScreenCgGallery) ReleaseImages();
  if (DisplayDevice* device = app_.Device()) (void)device->Present(nullptr);
  return 0;
}

// composition_ stands for the whole set: if it exists, no surface is made anew, but its canvas is
// set up and the parts picture loaded again. The result is false without a device or a composition
// canvas.
bool CgGalleryScreen::CreateSurfaces() {
  DisplayDevice* device = app_.Device();
  if (!device) return false;
  if (!composition_) {
    composition_ = device->CreateCanvas(kSurfaceMemory);
    parts_ = device->CreateCanvas(kSurfaceMemory);
    for (Surface*& s : sheets_) s = device->CreateSurface(kSurfaceMemory);
    viewer_ = device->CreateCanvas(kSurfaceMemory);
  }
  if (composition_) (void)composition_->Create(kClientWidth, kClientHeight);
  if (parts_) app_.LoadImage(parts_, "p_cg");
  return composition_ != nullptr;
}

void CgGalleryScreen::LoadThumbSheets() {
  for (int i = 0; i < kLoadedSheets; ++i) {
    if (!sheets_[i]) continue;
    (void)sheets_[i]->Release();
    char name[16];
    std::snprintf(name, sizeof name, "p_cgtn%02d", i + 1);
    app_.LoadImage(sheets_[i], name);
  }
}

// Tab 0 takes all CGs, the others those whose category equals the tab number. An invalid tab
// leaves the list empty. page_ is not touched, so a caller that changes the tab has to reset it.
void CgGalleryScreen::FilterByTab() {
  list_count_ = 0;
  if (tab_ < 0 || tab_ >= kTabCount) return;
  const int count = CgCount();
  for (int n = 0; n < count && list_count_ < kMaxList; ++n) {
    if (tab_ != 0 && system_.block.cgCategories[n] != tab_) continue;
    // Sheet and cell follow from the CG number, not from its place in the list: CG 30 is cell 6 of
    // sheet 2, whatever the tab.
    list_[list_count_++] = {n, n / kSlots, n % kSlots};
  }
}

// The ids set here are the item numbers DrawHover and Activate work with, and the boxes match the
// places where the highlights are drawn.
void CgGalleryScreen::SetHitAreas() {
  input_.DisableAllHitAreas();
  for (int t = 0; t < kTabCount; ++t) {
    input_.SetHitArea(t, kTabX, kTabY + kTabStep * t, kTabWidth, kTabHeight);
  }
  for (int s = 0; s < kSlots; ++s) {
    const HitBox b = SlotBox(s);
    input_.SetHitArea(kFirstSlotId + s, b.x, b.y, b.width, b.height);
  }
  input_.SetHitArea(kPreviousId, 413, 689, 112, 32);
  input_.SetHitArea(kNextId, 683, 689, 112, 32);
  input_.SetHitArea(kBackId, 29, 710, 72, 32);
}

// Composes the page off screen without a highlight and fades it in, then hands over to input. The
// phase advances even when there is no canvas to compose on.
void CgGalleryScreen::ComposeAndFadeIn() {
  if (composition_) {
    if (parts_) (void)composition_->Blt(0, 0, parts_, &kWhole);
    DrawHover(composition_, -1);
    transition_.Start(composition_, kFadeEffect, nullptr, &kWhole, &kWhole);
  }
  hover_ = -1;
  phase_ = kPage;
}

void CgGalleryScreen::DrawThumbnail(Canvas* target, const Entry& e, int slot) {
  const HitBox b = SlotBox(slot);
  // Sheet indices from 29 on have no loaded picture; CG 348 is the first of these, as 348 / 12 =
  // 29.
  Surface* sheet = e.sheet >= 0 && e.sheet < kLoadedSheets ? sheets_[e.sheet] : nullptr;
  if (!sheet) {
    // No sheet holds it: shown as not seen.
    if (parts_) (void)target->BltMasked(b.x, b.y, parts_, &kNotSeen, parts_, kNotSeenMaskX, kNotSeen.top);
    return;
  }
  // Sheets are laid out like the page, three cells across: cell 7 starts at x 240, y 270.
  const int x = kThumbWidth * (e.cell % 3), y = kThumbHeight * (e.cell / 3);
  const Rect cell{x, y, x + kThumbWidth, y + kThumbHeight};
  (void)target->Blt(b.x, b.y, sheet, &cell);
}

// Seen thumbnails are dimmed here; DrawHover later draws the highlighted one again at full
// brightness. Slots past the end of the list keep the background.
void CgGalleryScreen::DrawPage(Canvas* target) {
  for (int s = 0; s < kSlots; ++s) {
    const int i = page_ * kSlots + s;
    if (i < 0 || i >= list_count_) continue;
    const Entry& e = list_[i];
    const HitBox b = SlotBox(s);
    if (Seen(e.cg) && e.sheet < kLoadedSheets) {
      DrawThumbnail(target, e, s);
      const Rect r = SlotRect(s);
      (void)target->MultiplyColour(kDim, &r);
    } else if (parts_) {
      (void)target->BltMasked(b.x, b.y, parts_, &kNotSeen, parts_, kNotSeenMaskX, kNotSeen.top);
    }
  }
}

// Also brings page_ back into range, and does so before the test for parts_, so paging works
// without the picture. Two digits are enough, since 500 entries make 42 pages; a zero tens digit
// is left out.
void CgGalleryScreen::DrawPageNumber(Canvas* target) {
  const int n = PageCount();
  page_ = FloorMod(page_, n);
  if (!parts_) return;
  (void)target->Blt(kPageNumberArea.left, kPageNumberArea.top, parts_, &kPageNumberArea);
  // The source picture is the same for all digits and the mask gives the shape: digit 3 uses the
  // mask row at 768 + 84 = 852.
  auto digit = [&](int x, int d) {
    (void)target->BltMasked(x, kPageDigitY, parts_, &kPageDigit, parts_, 0, 768 + 28 * d);
  };
  const int current = page_ + 1;
  if (current / 10 % 10) digit(562, current / 10 % 10);
  digit(578, current % 10);
  if (n / 10 % 10) digit(630, n / 10 % 10);
  digit(646, n % 10);
}

// Called for its effect on page_. It must come before Redraw, because DrawHover draws the
// thumbnails before the page number, and with page_ at -1 all slots would be skipped.
void CgGalleryScreen::WrapPage() { DrawPageNumber(app_.ScreenSurface()); }

void CgGalleryScreen::DrawCompletion(Canvas* target) {
  if (!parts_) return;
  const int p = Completion();
  // There are two digit places, so 100 has a picture of its own.
  if (p == 100) {
    (void)target->Blt(kDoneX, kDoneY, parts_, &kComplete);
    return;
  }
  auto digit = [&](int x, int d) {
    (void)target->BltMasked(x, kDoneY, parts_, &kDoneDigit, parts_, 16, 768 + 44 * d);
  };
  if (p >= 10) digit(kDoneX, p / 10);
  digit(kDoneUnitsX, p % 10);
}

// Repaints the whole page and lays the highlight on top, which also removes the previous one. An
// item of -1 gives the page without a highlight.
void CgGalleryScreen::DrawHover(Canvas* target, int item) {
  if (!target) return;
  if (parts_) (void)target->Blt(0, 0, parts_, &kWhole);
  DrawPage(target);
  DrawPageNumber(target);
  DrawCompletion(target);
  if (!parts_) return;
  auto tab = [&](int t, int source_x) {
    const Rect r{source_x, 768 + 26 * t, source_x + kTabWidth, 794 + 26 * t};
    (void)target->Blt(kTabX, kTabY + kTabStep * t, parts_, &r);
  };
  // The current tab comes first, so the hover picture covers it when both are the same tab.
  if (tab_ >= 0 && tab_ < kTabCount) tab(tab_, 312);
  if (item >= 0 && item < kTabCount) {
    tab(item, 176);
  } else if (IsSlot(item)) {
    const int s = item - kFirstSlotId, i = page_ * kSlots + s;
    // An empty slot gets no frame; an unseen CG gets the frame but keeps its placeholder.
    if (i < list_count_) {
      if (Seen(list_[i].cg)) DrawThumbnail(target, list_[i], s);
      const HitBox b = SlotBox(s);
      (void)target->BltMasked(b.x - 2, b.y - 2, parts_, &kHoverFrame, parts_, kHoverFrameMaskX,
                              kHoverFrame.top);
    }
  } else if (item == kPreviousId) {
    (void)target->Blt(413, 689, parts_, &kPreviousHover);
  } else if (item == kNextId) {
    (void)target->Blt(683, 689, parts_, &kNextHover);
  } else if (item == kBackId) {
    (void)target->Blt(29, 710, parts_, &kBackHover);
  }
}

void CgGalleryScreen::Redraw() { DrawHover(app_.ScreenSurface(), hover_); }

// Mouse movement is dealt with first and ends the call, so a key is looked at in a call without
// movement.
void CgGalleryScreen::HandleInput() {
  input_.Poll();
  plat::Window* window = app_.GetWindow();
  if (input_.HasMouseMoved(window)) {
    if (TakeHover(hover_, keyboard_, previous_)) Redraw();
    return;
  }
  const int key = input_.GetKey();
  switch (key) {
    case kInputLeftButton:
    case plat::kVkReturn:
      Activate(hover_);
      input_.ClearKey();
      // Activate may have opened the viewer or left the screen; the page is redrawn just when it
      // is still the current phase.
      if (phase_ == kPage) Redraw();
      return;
    case kInputRightButton:
    case plat::kVkEscape:
      app_.SetScreen(kScreenTitle);
      phase_ = kLoad;
      input_.ClearKey();
      return;
    case plat::kVkPrior:
    case kInputWheelUp:
    case plat::kVkNext:
    case kInputWheelDown:
      page_ += key == plat::kVkPrior || key == kInputWheelUp ? -1 : 1;
      WrapPage();
      input_.ClearKey();
      Redraw();
      return;
    case plat::kVkLeft:
    case plat::kVkRight:
    case plat::kVkDown:
      previous_ = keyboard_;
      hover_ = keyboard_;
      Redraw();
      return;
    case plat::kVkUp:
      previous_ = keyboard_;
      keyboard_ = UpTarget(keyboard_);
      hover_ = keyboard_;
      Redraw();
      return;
    default:
      if (HandleDisplayKey(key)) return;
      // A keyboard selection holds against a resting pointer; without one, the item under the
      // pointer is taken.
      if (keyboard_ >= 0) {
        previous_ = keyboard_;
        return;
      }
      hover_ = keyboard_ = input_.HitTest(window);
      if (hover_ != previous_) Redraw();
      return;
  }
}

// Up from the first tab goes to Back, and from Back to the last tab. The top row of slots leads to
// the previous-page button; with nothing selected the first slot is taken.
int CgGalleryScreen::UpTarget(int item) const {
  if (item == 0) return kBackId;
  if (item >= 1 && item < kTabCount) return item - 1;
  if (item >= 8 && item <= 10) return kPreviousId;
  if (item >= 11 && item <= 19) return item;
  if (item == kPreviousId || item == kNextId) {
    // Slot 9, else the nearest slot before it that holds an entry.
    const int base = page_ * kSlots;
    // With five entries on the page, slots 9 to 5 are empty and slot 4 is the first hit, giving id
    // 12.
    for (int s : {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 10}) {
      if (base + s < list_count_) return kFirstSlotId + s;
    }
    return item;
  }
  if (item == kBackId) return kTabCount - 1;
  return kFirstSlotId;
}

void CgGalleryScreen::Activate(int item) {
  if (item >= 0 && item < kTabCount) {
    if (item != tab_) {
      // The new list may be shorter than the old page number allows, so it starts at its first
      // page.
      page_ = 0;
      tab_ = item;
      FilterByTab();
    }
  } else if (IsSlot(item)) {
    // Item 11 on page_ 2 is slot 3, so it stands for list entry 3 + 24 = 27. Empty slots and
    // unseen CGs are ignored below.
    const int i = item - kFirstSlotId + page_ * kSlots;
    if (i < list_count_ && Seen(list_[i].cg)) {
      list_position_ = i;
      current_cg_ = list_[i].cg;
      phase_ = kShowCg;
      // Keeps the viewer's hit tests from finding the gallery items that lie under the picture.
      input_.DisableAllHitAreas();
      hover_ = keyboard_ = previous_ = -1;
    }
  } else if (item == kPreviousId || item == kNextId) {
    page_ += item == kPreviousId ? -1 : 1;
    WrapPage();
    input_.ClearKey();
  } else if (item == kBackId) {
    app_.SetScreen(kScreenTitle);
    phase_ = kLoad;
  }
}

// Composes the CG on black, with 576 rows of it from row 40 down to row 616, and fades it in. The
// viewer surface is reused from one CG to the next.
void CgGalleryScreen::ViewCg() {
  if (!composition_) return;
  const char* name = defines_.CgName(current_cg_);
  if (viewer_) app_.LoadImage(viewer_, name ? name : "");
  (void)composition_->FillRect(0, nullptr);
  const Rect band{0, 0, kClientWidth, 576};
  if (viewer_) (void)composition_->Blt(0, 40, viewer_, &band);
  transition_.Start(composition_, kFadeEffect, nullptr, &kWhole, &kWhole);
}

// Searches behind the current position first, then from the start up to and including it. With
// entries 1 and 5 seen, 5 is followed by 1; a sole seen CG finds itself and is shown again.
void CgGalleryScreen::NextSeen() {
  for (int i = list_position_ + 1; i < list_count_; ++i) {
    if (Seen(list_[i].cg)) {
      list_position_ = i;
      current_cg_ = list_[i].cg;
      return;
    }
  }
  for (int i = 0; i <= list_position_ && i < list_count_; ++i) {
    if (Seen(list_[i].cg)) {
      list_position_ = i;
      current_cg_ = list_[i].cg;
      return;
    }
  }
  input_.ClearKey();
}

void CgGalleryScreen::PrevSeen() {
  // The min keeps the start inside the list even if the position lies beyond its end.
  for (int i = std::min(list_position_, list_count_) - 1; i >= 0; --i) {
    if (Seen(list_[i].cg)) {
      list_position_ = i;
      current_cg_ = list_[i].cg;
      return;
    }
  }
  for (int i = list_count_ - 1; i >= list_position_ && i >= 0; --i) {
    if (Seen(list_[i].cg)) {
      list_position_ = i;
      current_cg_ = list_[i].cg;
      return;
    }
  }
  input_.ClearKey();
}

// Stepping changes just the position and the phase; the next Update draws the CG through ViewCg.
void CgGalleryScreen::HandleViewerInput() {
  input_.Poll();
  plat::Window* window = app_.GetWindow();
  if (input_.HasMouseMoved(window)) {
    hover_ = keyboard_ = input_.HitTest(window);
    return;
  }
  const int key = input_.GetKey();
  switch (key) {
    case kInputLeftButton:
    case plat::kVkReturn:
    case plat::kVkNext:
    case plat::kVkRight:
    case plat::kVkDown:
    case kInputWheelDown:
      NextSeen();
      phase_ = kShowCg;
      break;
    case plat::kVkPrior:
    case plat::kVkLeft:
    case plat::kVkUp:
    case kInputWheelUp:
      PrevSeen();
      phase_ = kShowCg;
      break;
    case kInputRightButton:
    case plat::kVkEscape:
      phase_ = kBackFromViewer;
      // Opens the gallery on the page of the CG last shown: position 30 is on page 2. The max
      // turns a position of -1 into the first page.
      page_ = std::max(list_position_, 0) / kSlots;
      break;
    default:
      if (!HandleDisplayKey(key) && keyboard_ < 0) hover_ = keyboard_ = input_.HitTest(window);
      break;
  }
  input_.ClearKey();
}
