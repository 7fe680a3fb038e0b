/*
 * Saves, loads and deletes game slots from a paged list. Update builds the canvases, fades the
 * list in and then handles its input, until a question switches to one of the dialog phases;
 * EndDialog leads back to the list. A slot's index is page_ * kRows plus the row, so page_ and
 * chosen_row_ together name the slot being acted on. composition_ holds the picture a fade starts
 * from, while hover changes are drawn straight to the screen.
 */
#include "screens/save_load_screen.h"

#include <cstdio>
#include <cstring>

#include "engine/graphics/canvas.h"
#include "engine/image/image_codec.h"
#include "platform/message_box.h"
#include "platform/texts.h"
#include "runtime/anime_overlay.h"
#include "runtime/choice_window.h"
#include "runtime/game_app.h"
#include "runtime/input_state.h"
#include "runtime/message_window.h"
#include "runtime/save_slots.h"
#include "runtime/system_data.h"
#include "runtime/transition_effect.h"

namespace {

constexpr Rect kWhole{0, 0, kClientWidth, kClientHeight};
constexpr int kFadeEffect = 20;
constexpr int kModeAfterLoad = 2;
constexpr int kSceneFlag = 45;
constexpr int kMaxScene = 999;
// Cells of the page picture.
constexpr Rect kInk{0, 928, 8, 944};
constexpr int kGlyphHeight = 16;
constexpr Rect kEmptyLabel{104, 864, 232, 880};
constexpr Rect kRowLit{104, 894, 232, 912};
constexpr int kRowLitMaskX = 232;
constexpr int kTabWidth = 32;
constexpr int kTabHeight = 26;
constexpr int kTabNormalX = 40;
constexpr int kTabCurrentX = 72;
constexpr int kTabSheetY = 768;
constexpr Rect kDeleteLit{160, 880, 216, 894};
constexpr Rect kModeLit{296, 800, 488, 832};
constexpr Rect kSaveDisabled{488, 800, 680, 832};
constexpr Rect kDeleteAllLit{312, 768, 520, 800};
constexpr Rect kBackLit{176, 832, 248, 864};
constexpr int kModeX = 814, kModeY = 13;
constexpr int kDeleteAllX = 593;
constexpr int kBackX = 29, kBackY = 710;
// Where things land.
constexpr int kRowX = 71;
constexpr int RowTop(int r) { return 155 + 44 * r; }
constexpr int TabX(int p) { return 508 + 48 * p; }
constexpr int kTabY = 96;
constexpr int kDeleteX = 160;
// Row 3 has its top at 287 and its delete button at 306. The row's hit area is 18 high and ends at
// 305, so the two do not overlap.
constexpr int DeleteY(int r) { return 174 + 44 * r; }
constexpr int kPreviewX = 221, kPreviewY = 155;
constexpr Rect kCaption{0, 0, 304, 40};
constexpr int kCaptionX = 41, kCaptionY = 88;

}  // namespace

const DialogGeometry SaveLoadScreen::kDialog = {
    {0, 0, 400, 200}, 400, 312, 240, 0, 360, 40, 333, 296,
    {82, 117, 320, 160}, 394, 357, {464, 200, 568, 236}, {464, 236, 568, 272}, 394, 527,
    kYesId, kNoId, {369, 368, 136, 36}, {519, 368, 136, 36}};

// No separators are drawn between the groups.
const int SaveLoadScreen::kDateX[12] = {72, 80, 88, 96, 112, 120, 136, 144, 159, 167, 181, 189};
const int SaveLoadScreen::kNumberX[3] = {37, 45, 53};

SaveLoadScreen::SaveLoadScreen(const ScreenContext& context)
    : ScreenBase(context),
      transition_(context.transition),
      saves_(context.saves),
      message_(context.message),
      choice_(context.choice) {}

SaveLoadScreen::~SaveLoadScreen() { ReleaseImages(); }

void SaveLoadScreen::ReleaseImages() {
  // The list holds the addresses of the members, so FreeSurface is handed the members themselves
  // and not copies of the pointers.
  for (Canvas** c : {&composition_, &page_picture_, &thumbnail_, &box_, &snapshot_copy_,
                     &caption_, &reduced_})
    FreeSurface(*c);
}

// Decides whether saving is offered: when true, SwitchMode refuses save mode, and load mode shows
// the save button disabled and gives it no hit area.
bool SaveLoadScreen::FromTitle() const { return return_screen_ == kScreenTitle; }

// The number is the slot's index from 0, one less than the list shows: the slot listed as 001 has
// p_SaveThumb000.bmp. DrawPreview builds the same name without folder and extension, so both have
// to change together.
std::string SaveLoadScreen::ThumbnailPath(int slot) const {
  char name[32];
  std::snprintf(name, sizeof name, "p_SaveThumb%03d.bmp", slot);
  const String& folder = app_.CgFolder();
  return std::string(folder.Data() ? folder.Data() : "") + name;
}

int SaveLoadScreen::Update() {
  switch (phase_) {
    case kSaveLoadEnter:
      EnsureCanvas(composition_, kClientWidth, kClientHeight);
      EnsureCanvas(thumbnail_, kThumbWidth, kThumbHeight);
      EnsureCanvas(snapshot_copy_, kClientWidth, kClientHeight);
      // The dialog box is the same in both modes and is loaded only when there is none yet. The
      // page picture below depends on load_mode_.
      if (!box_ && EnsureCanvas(box_)) app_.LoadImage(box_, "p_MsgBox20");
      if (EnsureCanvas(page_picture_)) app_.LoadImage(page_picture_, load_mode_ ? "p_load" : "p_save");
      RestoreComposition(false);
      [[fallthrough]];
    case kSaveLoadShow:
      // Set before SetHitAreas, which goes by phase_ to choose between the list's areas and the
      // dialog's.
      phase_ = kSaveLoadShow;
      SetHitAreas();
      hover_ = -1;
      chosen_row_ = -1;
      slot_to_delete_ = 0;
      // The list goes into composition_ so that the fade shows it complete; afterwards the bare
      // page is put back.
      DrawHover(composition_, -1);
      CrossFade(&kWhole);
      RestoreComposition(false);
      phase_ = kSaveLoadList;
      break;
    case kSaveLoadList:
      HandleInput();
      break;
    case kSaveLoadOverwrite:
    case kSaveLoadDeleteAll:
    case kSaveLoadDeleteOne:
      HandleDialogInput();
      break;
    default:
      phase_ = kSaveLoadEnter;
      break;
  }
  PresentScreen();
  return 0;
}

void SaveLoadScreen::RestoreComposition(bool with_list) {
  if (!composition_ || !page_picture_) return;
  (void)composition_->Blt(0, 0, page_picture_, &kWhole);
  if (with_list) DrawSlotList(composition_);
}

void SaveLoadScreen::CrossFade(const Rect* rect) {
  transition_.Start(composition_, kFadeEffect, nullptr, rect, nullptr);
}

void SaveLoadScreen::SetHitAreas() {
  input_.DisableAllHitAreas();
  // While a question is up only its two buttons respond. The test relies on the dialog phases
  // being numbered from kSaveLoadOverwrite upwards and the others below it.
  if (phase_ >= kSaveLoadOverwrite) {
    input_.SetHitArea(kNoId, kDialog.no_area.x, kDialog.no_area.y, kDialog.no_area.width,
                      kDialog.no_area.height);
    input_.SetHitArea(kYesId, kDialog.yes_area.x, kDialog.yes_area.y, kDialog.yes_area.width,
                      kDialog.yes_area.height);
    return;
  }
  for (int r = 0; r < kRows; ++r) {
    input_.SetHitArea(r, kRowX, RowTop(r), 128, 18);
    input_.SetHitArea(kFirstDeleteId + r, kDeleteX, DeleteY(r), 56, 14);
  }
  for (int p = 0; p < kPages; ++p) input_.SetHitArea(kFirstTabId + p, TabX(p), kTabY, kTabWidth, kTabHeight);
  // Both modes use the same button position, with the id telling which way it switches.
  if (load_mode_ == 0) {
    input_.SetHitArea(kToLoadId, kModeX, kModeY, 192, 32);
  } else if (!FromTitle()) {
    input_.SetHitArea(kToSaveId, kModeX, kModeY, 192, 32);
  }
  input_.SetHitArea(kDeleteAllId, kDeleteAllX, kModeY, 192, 32);
  input_.SetHitArea(kBackId, kBackX, kBackY, 72, 32);
}

// A null target means the screen. The whole page is drawn again each time, so the previous
// highlight disappears without being remembered; the list, the current tab and the new highlight
// then go on top in that order.
void SaveLoadScreen::DrawHover(Canvas* target, int hover) {
  Canvas* to = target ? target : app_.ScreenSurface();
  Canvas* page = page_picture_;
  if (!to || !page) return;
  (void)to->Blt(0, 0, page, &kWhole);
  if (load_mode_ == 1 && FromTitle()) (void)to->Blt(kModeX, kModeY, page, &kSaveDisabled);
  DrawSlotList(to);
  // The tabs are stacked in the page picture, 26 apart: for page_ 2 this is (72, 820)-(104, 846).
  const Rect current{kTabCurrentX, kTabSheetY + kTabHeight * page_, kTabCurrentX + kTabWidth,
                     kTabSheetY + kTabHeight * (page_ + 1)};
  (void)to->Blt(TabX(page_), kTabY, page, &current);
  if (hover >= 0 && hover < kRows) {
    (void)to->BltMasked(kRowX, RowTop(hover), page, &kRowLit, page, kRowLitMaskX, kRowLit.top);
    DrawPreview(to, hover);
  } else if (hover >= kFirstTabId && hover < kFirstTabId + kPages) {
    const int p = hover - kFirstTabId;
    const Rect normal{kTabNormalX, kTabSheetY + kTabHeight * p, kTabNormalX + kTabWidth,
                      kTabSheetY + kTabHeight * (p + 1)};
    (void)to->Blt(TabX(p), kTabY, page, &normal);
  } else if (hover >= kFirstDeleteId && hover < kFirstDeleteId + kRows) {
    const int r = hover - kFirstDeleteId;
    (void)to->Blt(kDeleteX, DeleteY(r), page, &kDeleteLit);
    DrawPreview(to, r);
  } else if (hover == kToLoadId || hover == kToSaveId) {
    (void)to->Blt(kModeX, kModeY, page, &kModeLit);
  } else if (hover == kDeleteAllId) {
    (void)to->Blt(kDeleteAllX, kModeY, page, &kDeleteAllLit);
  } else if (hover == kBackId) {
    (void)to->Blt(kBackX, kBackY, page, &kBackLit);
  }
}

// The masks form a column of cells 16 high, indexed by character code: '0' is 48, so its mask
// starts at y 768. The cast keeps codes above 127 from turning negative where char is signed.
void SaveLoadScreen::DrawGlyph(Canvas* target, int x, int y, char c) {
  // The ink through the mask of the character's code.
  (void)target->BltMasked(x, y, page_picture_, &kInk, page_picture_, 0,
                          kGlyphHeight * static_cast<unsigned char>(c));
}

void SaveLoadScreen::DrawSlotList(Canvas* target) {
  if (!target || !page_picture_) return;
  for (int r = 0; r < kRows; ++r) {
    const int y = 156 + 44 * r;
    const int s = page_ * kRows + r;
    const GameState& slot = saves_.slots[s];
    if (slot.used == 1) {
      char date[16];
      // The remainder holds each field to two digits whatever the slot contains, so the text is
      // exactly 12 characters, one for each entry of kDateX. A minute of 7 gives 07.
      std::snprintf(date, sizeof date, "20%02u%02u%02u%02u%02u", slot.saveYear % 100u,
                    slot.saveMonth % 100u, slot.saveDay % 100u, slot.saveHour % 100u,
                    slot.saveMinute % 100u);
      for (int i = 0; i < 12; ++i) DrawGlyph(target, kDateX[i], y, date[i]);
    } else {
      (void)target->Blt(kRowX, y - 1, page_picture_, &kEmptyLabel);
    }
    char number[12];  // room for any int, though slots stop at 300
    // Indexes start at 0 but the player sees numbers from 001.
    std::snprintf(number, sizeof number, "%03d", s + 1);
    for (int i = 0; i < 3; ++i) DrawGlyph(target, kNumberX[i], y, number[i]);
  }
}

void SaveLoadScreen::DrawPreview(Canvas* target, int row) {
  const int s = page_ * kRows + row;
  const GameState& slot = saves_.slots[s];
  if (slot.used != 1 || !thumbnail_) return;
  char name[32];
  std::snprintf(name, sizeof name, "p_SaveThumb%03d", s);
  // A slot without a picture of its own gets the common one, whose name fits the buffer with room
  // to spare.
  if (!app_.ImageExists(name)) std::strcpy(name, "p_thumbnail_001");
  if (app_.LoadImage(thumbnail_, name)) {
    const Rect r{0, 0, kThumbWidth, kThumbHeight};
    (void)target->Blt(kPreviewX, kPreviewY, thumbnail_, &r);
  }
  (void)thumbnail_->Create(kThumbWidth, kThumbHeight);
  // Scene numbers outside 1..999 have no caption.
  const int32_t scene = slot.localFlags[kSceneFlag];
  if (scene <= 0 || scene > kMaxScene || !EnsureCanvas(caption_)) return;
  // The range check above limits the number to three digits: scene 7 gives sc007, six bytes with
  // the terminator.
  char caption[8];
  std::snprintf(caption, sizeof caption, "sc%03d", static_cast<int>(scene));
  if (app_.LoadImage(caption_, caption)) (void)target->Blt(kCaptionX, kCaptionY, caption_, &kCaption);
}

void SaveLoadScreen::HandleInput() {
  input_.Poll();
  plat::Window* window = app_.GetWindow();
  auto take_hit = [&] {
    if (TakeHover(hover_, keyboard_, previous_)) DrawHover(nullptr, hover_);
  };
  if (input_.HasMouseMoved(window)) {
    take_hit();
    return;
  }
  const int key = input_.GetKey();
  switch (key) {
    case kInputLeftButton:
    case plat::kVkReturn:
      // Only a result of 1 asks for a redraw. After 0 a dialog or another screen may be showing,
      // and the list would be drawn over it.
      if (Activate(hover_) == 1) DrawHover(nullptr, hover_);
      return;
    case kInputRightButton:
    case plat::kVkEscape:
      Leave(false);
      return;
    case plat::kVkPrior:
    case kInputWheelUp:
    case plat::kVkNext:
    case kInputWheelDown:
      // Going back adds kPages - 1 instead of subtracting 1, so the value never goes negative and
      // page 0 wraps round to the last page.
      page_ = (page_ + (key == plat::kVkPrior || key == kInputWheelUp ? kPages - 1 : 1)) % kPages;
      // A chosen row would mean a different slot on the new page.
      chosen_row_ = -1;
      DrawHover(nullptr, hover_);
      return;
    case plat::kVkDown:
      // Keys between the rows are left as they stand.
      if (keyboard_ < 0 || (keyboard_ >= 11 && keyboard_ <= kBackId)) {
        keyboard_ = hover_ = 0;
      } else if (keyboard_ > kBackId) {
        keyboard_ = hover_ = keyboard_ + 1;
      } else {
        return;
      }
      DrawHover(nullptr, hover_);
      return;
    case plat::kVkLeft:
    case plat::kVkUp:
    case plat::kVkRight:
      DrawHover(nullptr, hover_);
      return;
    case 'L':
      SwitchMode(1);
      return;
    case 'S':
      SwitchMode(0);
      return;
    default:
      // A pointer at rest sets the highlight only while there is no keyboard choice.
      if (HandleDisplayKey(key) || keyboard_ >= 0) return;
      take_hit();
      return;
  }
}

// Returns 1 when the caller should redraw the list with the current hover, 0 when it should leave
// the screen as it is.
int SaveLoadScreen::Activate(int id) {
  if (id >= 0 && id < kRows) {
    chosen_row_ = id;
    ChooseSlot();
    return 0;
  }
  if (id >= kFirstTabId && id < kFirstTabId + kPages) {
    page_ = id - kFirstTabId;
    return 1;
  }
  if (id >= kFirstDeleteId && id < kFirstDeleteId + kRows) {
    const int s = page_ * kRows + id - kFirstDeleteId;
    // An empty slot has nothing to delete, so no question is asked.
    if (saves_.slots[s].used != 1) return 1;
    slot_to_delete_ = s;
    OpenDialog(kQuestionDeleteOne, kSaveLoadDeleteOne);
    return 0;
  }
  switch (id) {
    case kToLoadId:
      SwitchMode(1);
      return 1;
    case kToSaveId:
      SwitchMode(0);
      return 1;
    case kDeleteAllId:
      OpenDialog(kQuestionDeleteAll, kSaveLoadDeleteAll);
      return 0;
    case kBackId:
      Leave(false);
      return 0;
    case kNoId:
      EndDialog();
      slot_to_delete_ = -1;
      return 0;
    case kYesId:
      // One Yes button serves all three questions; phase_ still tells which was asked, so it must
      // be read before EndDialog sets it back to the list.
      if (phase_ == kSaveLoadDeleteAll) {
        for (int s = 0; s < SaveSlots::kSlotCount; ++s) saves_.ClearSlot(s);
        ReportWrite(saves_.WriteFile());
        EndDialog();
      } else if (phase_ == kSaveLoadDeleteOne) {
        if (slot_to_delete_ >= 0) {
          saves_.ClearSlot(slot_to_delete_);
          slot_to_delete_ = -1;
        }
        ReportWrite(saves_.WriteFile());
        EndDialog();
      } else if (phase_ == kSaveLoadOverwrite && chosen_row_ >= 0) {
        SaveInto(page_ * kRows + chosen_row_);
      }
      return 0;
    default:
      return 1;
  }
}

void SaveLoadScreen::ChooseSlot() {
  if (chosen_row_ < 0) return;
  const int s = page_ * kRows + chosen_row_;
  const bool used = saves_.slots[s].used == 1;
  if (!used) {
    // An empty slot is saved into without a question; in load mode choosing one does nothing.
    if (load_mode_ == 0) SaveInto(s);
    return;
  }
  if (load_mode_ == 0) {
    OpenDialog(kQuestionOverwrite, kSaveLoadOverwrite);
    return;
  }
  const bool from_title = FromTitle();
  const int r = saves_.LoadGame(s, app_, message_, overlay_, choice_);
  input_.ClearKey();
  // A slot that could not be loaded changed nothing: stay in the list.
  if (r == -1) {
    chosen_row_ = -1;
    return;
  }
  // From the title, the game screen has to be reset and told that it starts from a load. From
  // within a game, it is enough to make the game the screen to return to.
  if (from_title) {
    app_.SetScreen(kScreenGame);
    Screen* game = app_.GetScreen(kScreenGame);
    game->Reset();
    game->SetMode(kModeAfterLoad);
    phase_ = kSaveLoadEnter;
    ClearHovers();
  } else {
    if (r == 2) choice_.Close();
    phase_ = kSaveLoadEnter;
    return_screen_ = kScreenGame;
  }
  Leave(true);
}

void SaveLoadScreen::SaveInto(int slot) {
  system_.block.lastSaveSlot = slot;
  (void)system_.Save();
  // A save that could not be written leaves the slot as the file has it.
  const GameState before = saves_.slots[slot];
  const bool written = saves_.SaveToSlot(slot) == 1;
  ReportWrite(written);
  if (!written) {
    saves_.slots[slot] = before;
    EndDialog();
    return;
  }
  // The thumbnail is made only once the slot has been written, so a failed save keeps the old one.
  // The reduction works from a copy, and the snapshot itself is only read here.
  Canvas* snapshot = app_.SnapshotSurface();
  if (snapshot && EnsureCanvas(snapshot_copy_, kClientWidth, kClientHeight) &&
      EnsureCanvas(reduced_) && thumbnail_) {
    (void)snapshot_copy_->Blt(0, 0, snapshot, &kWhole);
    (void)GameApp::MakeThumbnail(snapshot_copy_, reduced_, kThumbWidth, kThumbHeight);
    const Rect r{0, 0, kThumbWidth, kThumbHeight};
    (void)thumbnail_->Blt(0, 0, reduced_, &r);
    StoreThumbnail(slot);
  }
  // Saving into an empty slot comes here with no dialog open; EndDialog then serves to fade in the
  // list with its new entry.
  EndDialog();
}

void SaveLoadScreen::StoreThumbnail(int slot) {
  // The qualified call picks BmpCodec's own SaveFile, in keeping with the .bmp name.
  ImageCodec codec;
  (void)codec.BmpCodec::SaveFile(ThumbnailPath(slot).c_str(), thumbnail_);
}

void SaveLoadScreen::EndDialog() {
  // The phase comes first, or SetHitAreas would set the dialog's buttons again.
  phase_ = kSaveLoadList;
  SetHitAreas();
  ClearHovers();
  DrawHover(composition_, -1);
  CrossFade(&kWhole);
  RestoreComposition(true);
  // Cleared so that a later Yes cannot act on a row chosen for an earlier question.
  chosen_row_ = -1;
}

// chosen_row_ and slot_to_delete_ are left as they are, since the answer needs them to find its
// slot.
void SaveLoadScreen::OpenDialog(int question, int phase) {
  ShowYesNoDialog(kDialog, box_, question);
  phase_ = phase;
  SetHitAreas();
  hover_ = -1;
}

void SaveLoadScreen::HandleDialogInput() {
  switch (YesNoDialogInput(kDialog, hover_, keyboard_, previous_)) {
    case DialogStep::kActivate:
      // A click beside both buttons leaves hover_ at neither id and is ignored, so the question
      // stays up.
      if (hover_ == kYesId || hover_ == kNoId) Activate(hover_);
      break;
    // Cancelling has the same effect as choosing No.
    case DialogStep::kCancel:
      EndDialog();
      slot_to_delete_ = -1;
      break;
    case DialogStep::kRedraw:
      DrawYesNoButtons(kDialog, box_, nullptr, hover_);
      break;
    case DialogStep::kNothing:
      break;
  }
}

void SaveLoadScreen::SwitchMode(int load) {
  if (load == 0 && FromTitle()) return;
  load_mode_ = load;
  // Both pictures keep their cells at the same coordinates, so swapping the image is all the
  // drawing code needs. It must happen before the composition is rebuilt from it.
  if (page_picture_) app_.LoadImage(page_picture_, load ? "p_load" : "p_save");
  RestoreComposition(false);
  SetHitAreas();
  ClearHovers();
  chosen_row_ = -1;
  DrawHover(composition_, -1);
  CrossFade(nullptr);
  RestoreComposition(true);
  phase_ = kSaveLoadList;
}

void SaveLoadScreen::Leave(bool after_load) {
  app_.SetScreen(return_screen_);
  if (after_load) {
    app_.SetScreen(kScreenGame);
  } else if (return_screen_ != kScreenTitle && return_screen_ != kScreenMap) {
    // Reached only when going back without a load to a screen other than the title or the map: the
    // game picture is captured and faded in with its submenu.
    if (Canvas* game = app_.CaptureGameScreen()) {
      message_.DrawSubmenu(game);
      transition_.Start(game, kFadeEffect, nullptr, nullptr, nullptr);
    }
  }
  phase_ = kSaveLoadEnter;
  // Looked up after SetScreen, so this is the screen being entered and not this one.
  if (Screen* now = app_.GetScreen(app_.CurrentScreen())) now->SetPhase(0);
  ClearHovers();
  input_.ClearKey();
}

// Only warns the player. Undoing the change in memory is up to the caller, as SaveInto does.
void SaveLoadScreen::ReportWrite(bool written) {
  if (!written)
    plat::ShowMessageBox(plat::SystemText(plat::TextId::kSaveWriteFailed), app_.Caption().Data(),
                         plat::kMbIconWarning);
}
