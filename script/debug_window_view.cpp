/*
 * Lays out the two debug dialogs as tables of controls, paints a DialogModel on a 32-bit canvas
 * from such a table, and runs the window that shows the picture. Refresh compares the model with
 * what was last presented and, on a difference, has DrawDialog paint a new canvas for the platform
 * window. Input goes the other way: OnMessage finds the control under a click with ControlAt, then
 * edits the model or calls the dialog's procedure, and the change shows at the next Refresh.
 * Captions must be put into the model with SetCaptions, as drawing takes its texts from the model
 * alone.
 */
#include "script/debug_window_view.h"

#include <algorithm>
#include <memory>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "engine/text/gdi_font.h"
#include "platform/dialog.h"
#include "platform/font.h"
#include "platform/texts.h"
#include "platform/window.h"

namespace {

// The dialogs' font: "ＭＳ ゴシック", 12 pixels high, 6 per byte.
constexpr int kFontHeight = 12;
constexpr int kFontWidth = 6;

// Controls without an id of their own.
constexpr int kLocalHeading = -1;
constexpr int kGlobalHeading = -2;
// Shares -1 with kLocalHeading, which is harmless because the two ids belong to different layouts.
constexpr int kRunningMark = -1;

// The value fields: five columns of ten rows, 34 x 18, 105 apart; the
// global half 222 lower.
constexpr int kColumnLeft = 51;
constexpr int kColumnStep = 105;
constexpr int kFieldWidth = 34;
constexpr int kRowHeight = 18;
constexpr int kFirstRow = 11;
constexpr int kGlobalOffset = 222;
// The paging and editing controls stand right of the last column, whose fields end at 51 + 4 * 105
// + 34 = 505.
constexpr int kPanelLeft = 515;

// Builds both halves with one loop body, the global one shifted down by kGlobalOffset. Labels and
// values take alternating ids from first_label on, the same step of two that FlagWindow::Init
// uses, so the two must change together.
DialogLayout MakeFlagWindowLayout() {
  DialogLayout l;
  l.width = 626;
  l.height = 422;
  for (const bool global : {false, true}) {
    const int dy = global ? kGlobalOffset : 0;
    const int first_label = global ? FlagWindow::kGlobalLabel : FlagWindow::kLocalLabel;
    for (int e = 0; e < FlagWindow::kPerPage; ++e) {
      // Entries run down a column before moving right: entry 23 is column 2, row 3, at x = 51 +
      // 210 = 261 and y = 11 + 54 = 65 in the local half. Its label starts at 223 and ends at 259,
      // two pixels before the field.
      const int x = kColumnLeft + kColumnStep * (e / 10);
      const int y = kFirstRow + dy + kRowHeight * (e % 10);
      l.controls.push_back({first_label + 2 * e, x - 38, y, 36, kRowHeight, ControlKind::kText});
      l.controls.push_back({first_label + 2 * e + 1, x, y, kFieldWidth, kRowHeight,
                            ControlKind::kValue});
    }
    const int top = kFirstRow + dy;
    const int heading = global ? kGlobalHeading : kLocalHeading;
    const int prev = global ? FlagWindow::kGlobalPrev : FlagWindow::kLocalPrev;
    const int next = global ? FlagWindow::kGlobalNext : FlagWindow::kLocalNext;
    const int picked = global ? FlagWindow::kGlobalPicked : FlagWindow::kLocalPicked;
    const int edit = global ? FlagWindow::kGlobalEdit : FlagWindow::kLocalEdit;
    const int set = global ? FlagWindow::kGlobalSet : FlagWindow::kLocalSet;
    l.controls.push_back({heading, kPanelLeft, top, 100, kRowHeight, ControlKind::kText});
    l.controls.push_back({prev, kPanelLeft, top + 20, 50, 22, ControlKind::kButton});
    l.controls.push_back({next, kPanelLeft + 54, top + 20, 50, 22, ControlKind::kButton});
    l.controls.push_back({picked, kPanelLeft, top + 52, 104, kRowHeight, ControlKind::kText});
    l.controls.push_back({edit, kPanelLeft, top + 72, 104, 20, ControlKind::kEdit});
    l.controls.push_back({set, kPanelLeft, top + 96, 60, 22, ControlKind::kButton});
    l.captions.push_back({heading, plat::SystemText(global ? plat::TextId::kGlobalFlags
                                                           : plat::TextId::kLocalFlags)});
    l.captions.push_back({prev, "<<"});
    l.captions.push_back({next, ">>"});
    l.captions.push_back({set, "SET"});
  }
  // Inside the local half, so the global half can always be brought back.
  l.controls.push_back({FlagWindow::kToggleGlobal, kPanelLeft, 166, 106, 24, ControlKind::kButton});
  l.captions.push_back(
      {FlagWindow::kToggleGlobal, plat::SystemText(plat::TextId::kToggleGlobalFlags)});
  return l;
}

DialogLayout MakeScenarioViewLayout() {
  DialogLayout l;
  l.width = 731;
  l.height = 490;
  constexpr int kTop = 30, kLine = 17, kLeft = 20;
  l.controls.push_back({ScenarioView::kShrink, kLeft, 4, 140, 22, ControlKind::kButton});
  for (int j = 0; j < ScenarioView::kLines; ++j) {
    l.controls.push_back(
        {ScenarioView::kFirstLine + j, kLeft, kTop + kLine * j, 690, kLine, ControlKind::kText});
  }
  // The mark goes on the row of kMarkedLine and covers x 4 to 17, so it stays clear of the line
  // texts, which start at 20.
  const int marked = ScenarioView::kMarkedLine - ScenarioView::kFirstLine;
  l.controls.push_back({kRunningMark, 4, kTop + kLine * marked, 14, kLine, ControlKind::kText});
  l.captions.push_back({ScenarioView::kShrink, plat::SystemText(plat::TextId::kShrinkView)});
  l.captions.push_back({kRunningMark, plat::SystemText(plat::TextId::kRunningLineMark)});
  return l;
}

// Starts from GdiFont's default record and overrides the size alone. TextWidth relies on this
// width of 6 per byte, so alignment, caret and selection go wrong if the two part.
plat::FontDesc DialogFont() {
  GdiFont defaults;
  FontRecord* r = defaults.GetRecord();
  r->font.height = kFontHeight;
  r->font.width = kFontWidth;
  return FontDescOf(r->font);
}

// The canvas's pixels while a draw holds them.
struct Pixels {
  uint32_t* bits;
  // The pitch counts pixels, not bytes: Text adds top * pitch to a uint32_t pointer.
  int pitch, width, height;
};

// Draws one line, centred vertically in the control, through a view cut to the part of the control
// that lies on the canvas. The font sees coordinates relative to that view, hence x - left and y -
// top; text that starts left of the view gets a negative x and loses its beginning.
void Text(const Pixels& px, plat::Font& font, const ControlPlace& c, const std::string& text,
          int x, uint32_t colour) {
  // Clipped to the control, as a control draws only inside itself.
  const int left = std::clamp(c.x, 0, px.width), right = std::clamp(c.x + c.width, 0, px.width);
  const int top = std::clamp(c.y, 0, px.height);
  const int bottom = std::clamp(c.y + c.height, 0, px.height);
  if (left >= right || top >= bottom) return;
  plat::PixelBuffer view;
  view.pixels = px.bits + size_t(top) * size_t(px.pitch) + size_t(left);
  view.width = right - left;
  view.height = bottom - top;
  view.pitch = px.pitch;
  view.format = plat::PixelFormat::kXrgb8888;
  // A row 18 high puts the 12 pixel text 3 below its top, a button 22 high 5 below.
  const int y = c.y + (c.height - kFontHeight) / 2;
  font.DrawText(view, x - left, y - top, text.data(), text.size(), colour);
}

// Works for Shift_JIS without decoding it: a half-width character is one byte and 6 pixels, a
// full-width one two bytes and 12.
int TextWidth(const std::string& text) { return int(text.size()) * kFontWidth; }

// Takes a size, while Rect wants the right and bottom edges.
void Fill(Canvas& target, uint32_t colour, int x, int y, int w, int h) {
  const Rect r{x, y, x + w, y + h};
  (void)target.FillRect(colour, &r);
}

// Raised or sunken: light and dark edges a pixel wide.
void Edges(Canvas& target, const ControlPlace& c, bool sunken) {
  // The bottom and right lines are drawn last, so the top right and bottom left corners get their
  // colour.
  const uint32_t top_left = sunken ? kDialogShadow : kDialogHighlight;
  const uint32_t bottom_right = sunken ? kDialogHighlight : kDialogShadow;
  Fill(target, top_left, c.x, c.y, c.width, 1);
  Fill(target, top_left, c.x, c.y, 1, c.height);
  Fill(target, bottom_right, c.x, c.y + c.height - 1, c.width, 1);
  Fill(target, bottom_right, c.x + c.width - 1, c.y, 1, c.height);
}

}  // namespace

const ControlPlace* DialogLayout::Find(int id) const {
  for (const ControlPlace& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

// Built on the first call and kept until the program ends, so a DebugDialogWindow can hold a
// reference to it. The captions are fetched from plat::SystemText at that moment and not again.
const DialogLayout& FlagWindowLayout() {
  static const DialogLayout layout = MakeFlagWindowLayout();
  return layout;
}

const DialogLayout& ScenarioViewLayout() {
  static const DialogLayout layout = MakeScenarioViewLayout();
  return layout;
}

void SetCaptions(const DialogLayout& layout, DialogModel& model) {
  for (const auto& [id, text] : layout.captions) model.SetText(id, text);
}

EngineStatus DrawDialog(const DialogLayout& layout, DialogModel& model,
                        const DialogProcedure& procedure, Canvas& target) {
  // The text pass writes the pixels as uint32_t, so another pixel type is refused before anything
  // is drawn.
  if (target.GetPixelType() != kPixel32) return kErrPixelType;
  EngineStatus status = target.FillRect(kDialogFace, nullptr);
  if (status != kOk) return status;
  // The frames and fills first, then the texts on the pixels.
  std::vector<const ControlPlace*> shown;
  for (const ControlPlace& c : layout.controls) {
    if (!model.IsShown(c.id)) continue;
    shown.push_back(&c);
    switch (c.kind) {
      case ControlKind::kText:
      case ControlKind::kValue:
        // The question carries the control's id in lparam and 0 in wparam, which is the form
        // FlagWindowDialogProc answers. With no procedure bound, nothing is highlighted.
        if (procedure && procedure(kWmCtlColorStatic, 0, c.id)) {
          Fill(target, kDialogHighlight, c.x, c.y, c.width, c.height);
        }
        if (c.kind == ControlKind::kValue) Edges(target, c, true);
        break;
      case ControlKind::kButton:
        Edges(target, c, false);
        break;
      case ControlKind::kEdit: {
        Fill(target, kDialogHighlight, c.x, c.y, c.width, c.height);
        Edges(target, c, true);
        if (model.Focus() != c.id) break;
        const int w = TextWidth(model.Text(c.id));
        // Selected text gets a bar as wide as itself, an empty field none. Otherwise the caret
        // follows the text while it stays inside the right edge: in a field 104 wide, 16
        // characters put it at 3 + 96 = 99 and it shows, 17 would put it at 105 and it is left
        // out.
        if (model.AllSelected()) {
          if (w) Fill(target, kDialogSelection, c.x + 3, c.y + 3, w, c.height - 6);
        } else if (c.x + 3 + w < c.x + c.width - 1) {
          Fill(target, kDialogText, c.x + 3 + w, c.y + 3, 1, c.height - 6);  // the caret
        }
        break;
      }
    }
  }
  // The fills above go through the canvas, so they have to be finished before the pixels are taken
  // here. From this point ReleaseBits must be reached.
  void* bits = target.GetBits();
  if (!bits) return target.LastError();
  const Pixels px{static_cast<uint32_t*>(bits), target.Pitch(), target.Width(), target.Height()};
  std::unique_ptr<plat::Font> font = plat::Fonts().Create(DialogFont());
  for (const ControlPlace* c : shown) {
    const std::string& text = model.Text(c->id);
    if (text.empty()) continue;
    switch (c->kind) {
      case ControlKind::kText: Text(px, *font, *c, text, c->x, kDialogText); break;
      case ControlKind::kValue:
        // Right-aligned with 3 pixels to spare: "123" is 18 wide and starts 34 - 3 - 18 = 13 into
        // the field.
        Text(px, *font, *c, text, c->x + c->width - 3 - TextWidth(text), kDialogText);
        break;
      case ControlKind::kButton:
        Text(px, *font, *c, text, c->x + (c->width - TextWidth(text)) / 2, kDialogText);
        break;
      case ControlKind::kEdit: {
        // This has to match the test that painted the selection bar, or light text would land on
        // the light field.
        const bool selected = model.Focus() == c->id && model.AllSelected();
        Text(px, *font, *c, text, c->x + 3, selected ? kDialogHighlight : kDialogText);
        break;
      }
    }
  }
  return target.ReleaseBits();
}

// Statics are passed over, so a click on a flag's value returns null and OnMessage hands it to the
// procedure, which picks the flag. Right and bottom edges are exclusive: a button at 515 with
// width 50 is hit from 515 to 564.
const ControlPlace* ControlAt(const DialogLayout& layout, DialogModel& model, int x, int y) {
  for (const ControlPlace& c : layout.controls) {
    if (c.kind != ControlKind::kButton && c.kind != ControlKind::kEdit) continue;
    if (x < c.x || x >= c.x + c.width || y < c.y || y >= c.y + c.height) continue;
    if (model.IsShown(c.id)) return &c;
  }
  return nullptr;
}

// ---- The window ------------------------------------------------------------------------

bool DebugDialogWindow::Open(const char* sjis_caption) {
  // Opening again replaces the window instead of leaving the earlier one behind.
  Close();
  // The window keeps this pointer for Procedure, so the object has to stay where it is while the
  // window is open.
  window_ = plat::OpenDialogWindow(sjis_caption, model_.x, model_.y, model_.width, model_.height,
                                   &DebugDialogWindow::Procedure, this);
  // A new window has no picture yet, so the next Refresh must draw even if the model is unchanged.
  drawn_ = false;
  return window_ != nullptr;
}

void DebugDialogWindow::Close() {
  if (!window_) return;
  plat::CloseDialogWindow(window_);
  window_ = nullptr;
}

// Asks the procedure about each static in layout order. A moved highlight does not raise the
// model's revision, which is why Refresh compares this list as well.
std::vector<int> DebugDialogWindow::Highlighted() const {
  std::vector<int> ids;
  if (!procedure_) return ids;
  for (const ControlPlace& c : layout_.controls) {
    const bool is_static = c.kind == ControlKind::kText || c.kind == ControlKind::kValue;
    if (is_static && procedure_(kWmCtlColorStatic, 0, c.id)) ids.push_back(c.id);
  }
  return ids;
}

void DebugDialogWindow::Refresh(DisplayDevice* device) {
  if (!window_ || !device) return;
  std::vector<int> highlights = Highlighted();
  if (drawn_ && drawn_revision_ == model_.Revision() && drawn_width_ == model_.width &&
      drawn_height_ == model_.height && drawn_highlights_ == highlights) {
    return;
  }
  // The window shows the part of the dialog its size leaves.
  const int width = std::min(model_.width, layout_.width);
  // The canvas has the layout's size, so a model made larger than that must not make the window
  // read past it. A smaller model cuts the picture off rather than scaling it.
  const int height = std::min(model_.height, layout_.height);
  if (width <= 0 || height <= 0) return;
  Canvas* canvas = device->CreateCanvas32(kSurfaceMemory);
  if (!canvas) return;
  if (canvas->Create(layout_.width, layout_.height) == kOk &&
      DrawDialog(layout_, model_, procedure_, *canvas) == kOk) {
    if (void* bits = canvas->GetBits()) {
      plat::PresentDialogWindow(window_, static_cast<const uint32_t*>(bits), canvas->Pitch(),
                                width, height);
      (void)canvas->ReleaseBits();
      // Recorded after the picture was presented, so a canvas or drawing that failed leaves the
      // old record and the next Refresh tries again.
      drawn_ = true;
      drawn_revision_ = model_.Revision();
      drawn_width_ = model_.width;
      drawn_height_ = model_.height;
      drawn_highlights_ = std::move(highlights);
    }
  }
  (void)device->DestroySurface(canvas);
}

intptr_t DebugDialogWindow::Procedure(plat::DialogWindow*, void* user, uint32_t message,
                                      uintptr_t wparam, intptr_t lparam) {
  return static_cast<DebugDialogWindow*>(user)->OnMessage(message, wparam, lparam);
}

// Translates window input into model edits or calls of the procedure, and returns the procedure's
// answer, or 0 where it was not asked.
intptr_t DebugDialogWindow::OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (!procedure_) return 0;
  intptr_t result = 0;
  switch (message) {
    case plat::kWmLButtonDown: {
      const ControlPlace* c = ControlAt(layout_, model_, plat::LowWordSigned(uintptr_t(lparam)),
                                        plat::HighWordSigned(uintptr_t(lparam)));
      if (c && c->kind == ControlKind::kButton) {
        result = procedure_(kWmCommand, uintptr_t(c->id), 0);
      } else if (c && c->kind == ControlKind::kEdit) {
        model_.FocusAt(c->id);
      } else {
        // The message goes on unchanged, as the procedure reads the client point from lparam
        // itself.
        result = procedure_(message, wparam, lparam);
      }
      break;
    }
    case plat::kWmChar:
    case plat::kWmKeyDown: {
      const int focus = model_.Focus();
      const ControlPlace* c = layout_.Find(focus);
      // The focus can stay on an edit field that SetPicked has hidden, so being shown is part of
      // the test; otherwise keys would change an unseen text.
      const bool editing = c && c->kind == ControlKind::kEdit && model_.IsShown(focus);
      if (message == plat::kWmChar) {
        // Printable ASCII, one byte each, which Backspace counts on when it removes a single byte.
        // Backspace and Esc also arrive as characters below 0x20; they are dropped here and
        // handled as key presses.
        if (editing && wparam >= 0x20 && wparam < 0x7F) model_.Type(char(wparam), kEditLimit);
      } else if (wparam == uintptr_t(plat::kVkBack)) {
        if (editing) model_.Backspace();
      } else if (wparam == uintptr_t(plat::kVkEscape)) {
        result = procedure_(kWmCommand, uintptr_t(kIdCancel), 0);
      }
      break;
    }
    case plat::kWmClose:
      result = procedure_(message, wparam, lparam);
      break;
    default:
      break;
  }
  // The procedures just set ended, so the window is closed here, once their call has returned.
  if (model_.ended) Close();
  return result;
}
