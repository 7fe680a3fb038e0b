/*
 * Holds the state behind the two debug dialogs: the texts, focus and revision of a DialogModel,
 * the flag window's paging and editing of local and global flags, and the procedures that answer
 * the dialogs' messages. A click on a value reaches PickFlag, which fills the edit field; the SET
 * command reaches SetPicked, which writes the flag through SetFlag and refills that half. Flags
 * are read and written in place in the live save state and the system block. FlagWindow::Init has
 * to run before the pages are filled, since it supplies the control ids. Changes to what the model
 * shows raise its revision, by which a view can tell that its picture is out of date.
 */
#include "script/debug_windows.h"

#include <cstdlib>
#include <string>

#include "platform/window.h"
#include "runtime/game_app.h"
#include "runtime/save_slots.h"
#include "runtime/system_data.h"

namespace {

// Bounds both flag arrays in Cell.
constexpr int kFlagCount = 800;
constexpr int kLabelChars = 400;
// Equal to kEditLimit, the most the view lets the user type, so SetPicked cuts nothing typed
// there.
constexpr int kEditChars = 20;
// The value fields' columns: five of ten rows, 34 x 18 each; the global
// half 222 lower.
constexpr int kColumnLeft = 51;
constexpr int kColumnStep = 105;
constexpr int kColumnWidth = 34;
constexpr int kRowHeight = 18;
constexpr int kRows = 10;
constexpr int kColumns = 5;
constexpr int kLocalTop = 11;
// kLocalTop + 222. These figures repeat the layout that draws the fields; if one side changes
// alone, clicks pick the wrong flag.
constexpr int kGlobalTop = 233;

constexpr uint8_t kLocalTag = 0x3E;
constexpr uint8_t kGlobalTag = 0x3F;

}  // namespace

// An equal text leaves the revision alone, so refilling a page with the same values causes no
// redraw.
void DialogModel::SetText(int id, std::string text) {
  Control& c = controls_[id];
  if (c.text == text) return;
  c.text = std::move(text);
  ++revision_;
}

void DialogModel::Show(int id, bool shown) {
  Control& c = controls_[id];
  if (c.shown == shown) return;
  c.shown = shown;
  ++revision_;
}

// Focus and selection are drawn too, so the revision goes up although no text changes.
void DialogModel::FocusAndSelectAll(int id) {
  focus_ = id;
  all_selected_ = true;
  ++revision_;
}

void DialogModel::FocusAt(int id) {
  focus_ = id;
  all_selected_ = false;
  ++revision_;
}

// With everything selected the character replaces the text; otherwise it is appended while there
// is room below limit. Focus 0 means no field.
void DialogModel::Type(char c, size_t limit) {
  if (!focus_) return;
  std::string text = all_selected_ ? std::string() : Text(focus_);
  if (text.size() < limit) text += c;
  all_selected_ = false;
  // Raised apart from SetText, which does nothing for an equal text: typing 5 over a selected "5"
  // still has to remove the selection bar.
  ++revision_;
  SetText(focus_, std::move(text));
}

void DialogModel::Backspace() {
  if (!focus_) return;
  std::string text = Text(focus_);
  if (all_selected_) {
    text.clear();
  } else if (!text.empty()) {
    text.pop_back();  // the fields hold single-byte characters only
  }
  all_selected_ = false;
  ++revision_;
  SetText(focus_, std::move(text));
}

FlagWindow::FlagWindow(GameApp& app, SystemData& system, SaveSlots& saves)
    : app_(app), system_(system), saves_(saves) {}

// Label and value ids alternate, hence the step of two: entry 3 has its label at kLocalLabel + 6.
// A null dialog is allowed, and Fill then updates just the highlight.
void FlagWindow::Init(DialogModel* dialog) {
  dialog_ = dialog;
  for (int i = 0; i < kPerPage; ++i) {
    local_labels_[i] = kLocalLabel + 2 * i;
    local_values_[i] = kLocalValue + 2 * i;
    global_labels_[i] = kGlobalLabel + 2 * i;
    global_values_[i] = kGlobalValue + 2 * i;
  }
}

// Null for a number out of range. A tag other than kGlobalTag counts as local.
int32_t* FlagWindow::Cell(uint8_t tag, int n) const {
  if (n < 0 || n >= kFlagCount) return nullptr;
  return tag == kGlobalTag ? &system_.block.globalFlags[n] : &saves_.live.localFlags[n];
}

namespace {

// "g12" or "f12". Appended rather than added to a literal: GCC 12 reports a
// false overlap in the latter.
std::string FlagName(bool global, int n) {
  std::string name(global ? "g" : "f");
  name += std::to_string(n);
  return name;
}

}  // namespace

// Writes the names and values of the page shown and, if asked, works out which field to mark. The
// result of Cell is used unchecked, so the last page must end within kFlagCount: with fifty to a
// page, page 15 ends at flag 799.
void FlagWindow::Fill(bool global, bool highlight) {
  const int page = global ? global_page_ : local_page_;
  const int* labels = global ? global_labels_ : local_labels_;
  const int* values = global ? global_values_ : local_values_;
  if (dialog_) {
    for (int i = 0; i < kPerPage; ++i) {
      const int n = i + kPerPage * page;
      dialog_->SetText(labels[i], FlagName(global, n));
      dialog_->SetText(values[i], std::to_string(*Cell(global ? kGlobalTag : kLocalTag, n)));
    }
  }
  if (!highlight) return;
  // Only a flag on the page shown has a field to mark.
  const uint16_t last = global ? last_global_ : last_local_;
  // With fifty to a page, flag 123 is entry 23 on page 2 and gets its field marked; on page 1 it
  // would be entry 73, off the page, and control becomes 0 for no mark.
  const int entry = last == kNone ? -1 : last - kPerPage * page;
  const int control = entry >= 0 && entry < kPerPage ? values[entry] : 0;
  (global ? highlighted_global_ : highlighted_local_) = control;
}

void FlagWindow::FillLocalPage() { Fill(false, true); }
void FlagWindow::FillGlobalPage() { Fill(true, true); }
// Refreshing the values leaves the mark where it is.
void FlagWindow::UpdateLocalValues() { Fill(false, false); }
void FlagWindow::UpdateGlobalValues() { Fill(true, false); }

void FlagWindow::Redraw() {
  UpdateLocalValues();
  UpdateGlobalValues();
}

// Both halves are refilled, each with the mark of its own last change. The pages do not turn, so a
// change on another page shows no mark until that page is opened.
void FlagWindow::OnFlagChanged(uint8_t tag, int n) {
  app_.PlayFlagWindowSound();
  if (tag == kGlobalTag) {
    last_global_ = static_cast<uint16_t>(n);
  } else {
    last_local_ = static_cast<uint16_t>(n);
  }
  FillLocalPage();
  FillGlobalPage();
}

// At the first page it stays there and refills. FillLocalPage works the mark out anew, so it
// returns with the page that holds the last changed flag.
void FlagWindow::PrevLocalPage() {
  if (local_page_ > 0) --local_page_;
  highlighted_local_ = 0;
  FillLocalPage();
}

void FlagWindow::NextLocalPage() {
  // Stopping at the last page is what keeps the numbers in Fill within range.
  if (local_page_ < kLastLocalPage) ++local_page_;
  highlighted_local_ = 0;
  FillLocalPage();
}

void FlagWindow::PrevGlobalPage() {
  if (global_page_ > 0) --global_page_;
  highlighted_global_ = 0;
  FillGlobalPage();
}

void FlagWindow::NextGlobalPage() {
  if (global_page_ < kLastGlobalPage) ++global_page_;
  highlighted_global_ = 0;
  FillGlobalPage();
}

// Tests the value fields alone; labels and gaps between columns miss, and out is then left
// untouched. On page 0 the point (270, 70) lies in column 2, which spans 261 to 294, and in row
// (70 - 11) / 18 = 3, giving local flag 3 + 20 = 23.
bool FlagWindow::FlagAtCursor(int x, int y, FlagRef* out) const {
  for (int i = 0; i < kColumns; ++i) {
    const int left = kColumnLeft + kColumnStep * i;
    if (x < left || x >= left + kColumnWidth) continue;
    for (const bool global : {false, true}) {
      const int top = global ? kGlobalTop : kLocalTop;
      if (y < top || y >= top + kRows * kRowHeight) continue;
      const int row = (y - top) / kRowHeight;
      out->tag = global ? kGlobalTag : kLocalTag;
      out->number = row + kRows * i + kPerPage * (global ? global_page_ : local_page_);
      return true;
    }
  }
  return false;
}

int32_t FlagWindow::GetFlag(uint8_t tag, int n) const {
  const int32_t* cell = Cell(tag, n);
  return cell ? *cell : 0;
}

// A number out of range is ignored. Unlike OnFlagChanged, an edit made here plays no sound and
// moves no mark.
void FlagWindow::SetFlag(uint8_t tag, int n, int32_t value) {
  int32_t* cell = Cell(tag, n);
  if (!cell) return;
  *cell = value;
  if (tag == kGlobalTag) {
    UpdateGlobalValues();
  } else {
    UpdateLocalValues();
  }
}

bool FlagWindow::OnCtlColorStatic(int control) const {
  // 0 stands for no mark in both highlight fields, so it must not match them.
  if (!brush_ || control == 0) return false;
  return control == highlighted_local_ || control == highlighted_global_;
}

// ---- The procedures -------------------------------------------------------------------

namespace {

// Shows the picked flag's name, edit field and SET button for its half, with the value selected so
// that the first key typed replaces it.
void PickFlag(FlagWindow& window, DialogModel& dialog, int x, int y) {
  FlagRef flag{};
  if (!window.FlagAtCursor(x, y, &flag)) return;
  const bool global = flag.tag == kGlobalTag;
  const int label = global ? FlagWindow::kGlobalPicked : FlagWindow::kLocalPicked;
  const int edit = global ? FlagWindow::kGlobalEdit : FlagWindow::kLocalEdit;
  const int set = global ? FlagWindow::kGlobalSet : FlagWindow::kLocalSet;
  for (int id : {label, edit, set}) dialog.Show(id, true);
  dialog.SetText(label, FlagName(global, flag.number));
  dialog.SetText(edit, std::to_string(window.GetFlag(flag.tag, flag.number)));
  dialog.FocusAndSelectAll(edit);
}

// The flag is taken from the label's text, "g12" giving 12, so turning the page between picking
// and setting does not change which flag is written.
void SetPicked(FlagWindow& window, DialogModel& dialog, bool global) {
  const int label = global ? FlagWindow::kGlobalPicked : FlagWindow::kLocalPicked;
  const int edit = global ? FlagWindow::kGlobalEdit : FlagWindow::kLocalEdit;
  const int set = global ? FlagWindow::kGlobalSet : FlagWindow::kLocalSet;
  const std::string name = dialog.Text(label).substr(0, kLabelChars);
  const std::string value = dialog.Text(edit).substr(0, kEditChars);
  // The number follows the flag's letter.
  const int n = name.empty() ? 0 : std::atoi(name.c_str() + 1);
  // atoi reads up to the first character that is no digit: "12ab" sets 12, an empty field sets 0.
  window.SetFlag(global ? kGlobalTag : kLocalTag, n, std::atoi(value.c_str()));
  for (int id : {label, edit, set}) dialog.Show(id, false);
}

}  // namespace

intptr_t FlagWindowDialogProc(FlagWindow& window, DialogModel& dialog, uint32_t message,
                              uintptr_t wparam, intptr_t lparam) {
  switch (message) {
    case kWmInitDialog:
      // Goes with height_state being 0: the toggle doubles the height first and halves it next, so
      // 422 becomes 211, then 422 again.
      dialog.height /= 2;  // only the local half at first
      dialog.visible = true;
      for (int id : {FlagWindow::kLocalPicked, FlagWindow::kLocalEdit, FlagWindow::kLocalSet,
                     FlagWindow::kGlobalPicked, FlagWindow::kGlobalEdit, FlagWindow::kGlobalSet})
        dialog.Show(id, false);
      return 1;
    case plat::kWmLButtonDown:
      // The cast to int16_t keeps the sign of a coordinate left of or above the client area.
      PickFlag(window, dialog, static_cast<int16_t>(lparam & 0xFFFF),
               static_cast<int16_t>((lparam >> 16) & 0xFFFF));
      return 0;
    case kWmCommand:
      // The low word of wparam is the control's id.
      switch (static_cast<int>(wparam & 0xFFFF)) {
        case kIdCancel: dialog.ended = true; break;
        case FlagWindow::kLocalPrev: window.PrevLocalPage(); break;
        case FlagWindow::kLocalNext: window.NextLocalPage(); break;
        case FlagWindow::kGlobalPrev: window.PrevGlobalPage(); break;
        case FlagWindow::kGlobalNext: window.NextGlobalPage(); break;
        case FlagWindow::kToggleGlobal:
          if (window.height_state == 1) {
            dialog.height /= 2;
            window.height_state = 0;
          } else {
            dialog.height *= 2;
            window.height_state = 1;
          }
          break;
        case FlagWindow::kLocalSet: SetPicked(window, dialog, false); break;
        case FlagWindow::kGlobalSet: SetPicked(window, dialog, true); break;
        default: break;
      }
      return 1;
    case kWmCtlColorStatic:
      return window.OnCtlColorStatic(static_cast<int>(lparam)) ? 1 : 0;
    case plat::kWmClose:
    case plat::kWmDestroy:
      dialog.ended = true;
      return 1;
    default:
      return 0;
  }
}

intptr_t ScenarioViewDialogProc(DialogModel& dialog, uint32_t message, uintptr_t wparam,
                                intptr_t lparam) {
  switch (message) {
    case kWmInitDialog:
      dialog.x = 800;
      dialog.y = 10;
      dialog.visible = true;
      return 1;
    case kWmCommand:
      if ((wparam & 0xFFFF) == ScenarioView::kShrink) {
        // Each press takes a third off the current size and the fraction is dropped: a width of
        // 731 becomes 487, then 324.
        dialog.width = static_cast<int>(dialog.width * 0.6666667);
        dialog.height = static_cast<int>(dialog.height * 0.6666667);
      } else if ((wparam & 0xFFFF) == kIdCancel) {
        dialog.ended = true;
      }
      return 1;
    case plat::kWmClose:
    case plat::kWmDestroy:
      dialog.ended = true;
      return 1;
    default:
      return 0;
  }
}
