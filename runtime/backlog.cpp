// The backlog of the last 51 messages, the save comment, showing an entry
// (composing and laying out its display text) and the backlog view.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "engine/graphics/canvas.h"
#include "platform/encoding.h"
#include "platform/fatal.h"
#include "platform/message_box.h"
#include "platform/sjis.h"
#include "runtime/choice_window.h"
#include "runtime/game_app.h"
#include "runtime/input_state.h"
#include "runtime/message_window.h"
#include "runtime/save_slots.h"
#include "runtime/scenario_link.h"
#include "runtime/screen.h"

namespace {

// A comment holds this many bytes before its NUL.
constexpr size_t kCommentBytes = sizeof(GameState::saveComment) - 1;
// A text this long is left out of the save comment.
constexpr int32_t kLongestCommentText = 400;
// The four rows are also fixed by literals elsewhere, namely hit ids 60 to 63 and the 3 in
// ScrollBacklogBack, so this value cannot change alone.
constexpr int kViewRows = 4;
constexpr int kRowStep = 160;

// The values index kTexts in WindowText, so both lists must keep the same order.
enum class Text { kChoiceName, kTooLongCaption, kTooLong, kParenthesis };

// Converts the literals to CP932 once, on the first call, so that they can be compared byte for
// byte with stored names and texts.
const std::string& WindowText(Text t) {
  static const std::string kTexts[] = {
      plat::ToCp932("選択"),
      plat::ToCp932("そるべ５"),
      plat::ToCp932("長すぎます。不正終了を発生させる危険があるので、"
                    "セーブコメントを保存せずに無視します："),
      plat::ToCp932("（"),
  };
  return kTexts[int(t)];
}

// The caller owns the copy and frees it with delete[]. Null stays null, which keeps a missing
// string distinct from an empty one.
char* CopyText(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text) + 1;
  char* copy = new (std::nothrow) char[n];
  if (!copy) plat::FatalOutOfMemory();
  std::memcpy(copy, text, n);
  return copy;
}

// Copies before freeing, so text may point into the very field being replaced. A null text just
// clears the field.
void Replace(char*& field, const char* text) {
  char* copy = CopyText(text);
  delete[] field;
  field = copy;
}

bool Empty(const char* s) { return !s || !*s; }

// The limit covers the whole of to, not just this piece: with 10 bytes already there and a limit
// of 15, FitText is given room for 5. Once to is full, further pieces are dropped.
void AppendFitting(std::string& to, const char* text, size_t limit) {
  if (!text || to.size() >= limit) return;
  to.append(text, MessageWindow::FitText(text, limit - to.size()));
}

// The backlog view's hit areas: id, x, y, width, height.
struct ViewArea {
  int id, x, y, w, h;
};
// These rectangles repeat positions that DrawBacklogPage and DrawBacklogHover draw at, so they
// must be changed together. Ids 60 to 63 are the voice icons from the bottom row upwards.
constexpr ViewArea kViewAreas[] = {
    {55, 956, 168, 48, 80}, {56, 956, 248, 48, 80}, {57, 956, 328, 48, 80},
    {58, 956, 408, 48, 80}, {60, 100, 576, 16, 16}, {61, 100, 416, 16, 16},
    {62, 100, 256, 16, 16}, {63, 100, 96, 16, 16},  {64, 914, 705, 88, 40},
};

}  // namespace

void MessageWindow::ClearBacklog() {
  for (int i = 0; i < kBacklogSize; ++i) {
    Replace(voices_[i], nullptr);
    Replace(names_[i], nullptr);
    Replace(texts_[i], nullptr);
  }
}

// Without a name, a text of any length is cut to fit. With one, a text of 399 bytes is still
// joined to it, while one of 400 leaves the name alone in the comment and raises the message box.
void MessageWindow::SetSaveComment(const char* name, const char* text) {
  std::string comment;
  if (!name) {
    AppendFitting(comment, text, kCommentBytes);
  } else {
    AppendFitting(comment, name, kCommentBytes);
    if (text && int64_t(std::strlen(text)) < kLongestCommentText) {
      AppendFitting(comment, text, kCommentBytes);
    } else if (text) {
      const std::string box = WindowText(Text::kTooLong) + text;
      plat::ShowMessageBox(box.c_str(), WindowText(Text::kTooLongCaption).c_str(), plat::kMbOk);
    }
  }
  char* field = saves_.live.saveComment;
  // Clearing the whole field removes the tail of a longer earlier comment and supplies the closing
  // NUL, since the copy below leaves at least the last byte untouched.
  std::memset(field, 0, sizeof saves_.live.saveComment);
  std::memcpy(field, comment.data(), comment.size());
}

// Puts the message in slot 0, the newest, after moving the others one slot older. The stored name
// and text have their variables expanded, and the save comment is built from those expanded
// copies.
void MessageWindow::AddMessage(const char* voice, const char* name, const char* text,
                               String* name_out) {
  delete[] voices_[kBacklogSize - 1];
  delete[] names_[kBacklogSize - 1];
  delete[] texts_[kBacklogSize - 1];
  // Only pointers move, so ownership passes to the next slot and just the oldest entry had to be
  // freed. It runs from the old end down so that no pointer is overwritten before it is moved.
  for (int i = kBacklogSize - 1; i > 0; --i) {
    voices_[i] = voices_[i - 1];
    names_[i] = names_[i - 1];
    texts_[i] = texts_[i - 1];
  }
  // Slot 0 still holds the pointers now owned by slot 1. They are overwritten without delete[];
  // using Replace here would free the strings of slot 1.
  voices_[0] = CopyText(voice);
  names_[0] = nullptr;
  texts_[0] = nullptr;

  String expanded_name;
  if (name) {
    ExpandTextVariables(&expanded_name, name);
    names_[0] = CopyText(expanded_name.Data() ? expanded_name.Data() : "");
  }
  if (name_out) {
    // A full-width opening parenthesis is two bytes in CP932, hence the 2. Such a text gives the
    // caller an empty name, while the backlog entry keeps the real one.
    const bool thought =
        text && std::strncmp(text, WindowText(Text::kParenthesis).c_str(), 2) == 0;
    name_out->Assign(thought || !names_[0] ? "" : names_[0]);
  }
  String expanded_text;
  if (text) {
    ExpandTextVariables(&expanded_text, text);
    texts_[0] = CopyText(expanded_text.Data() ? expanded_text.Data() : "");
  }
  SetSaveComment(names_[0], texts_[0]);
}

// Changes the newest entry in place: a null argument keeps the old string, nothing shifts, no
// variables are expanded and the save comment stays as it was.
void MessageWindow::SetBacklogEntry(const char* voice, const char* name, const char* text) {
  if (voice) Replace(voices_[0], voice);
  if (name) Replace(names_[0], name);
  if (text) Replace(texts_[0], text);
}

void MessageWindow::ResetLayoutState() {
  layout_.indent = 0;
  layout_.run_start_x = 0;
  layout_.surface_y = 0;
  layout_.pen_x = 0;
  layout_.pen_y = 4;
  layout_.bold = 0;
  layout_.italic = 0;
  layout_.face_index = 0;
  // The font size is put back only when a text had changed it; otherwise font_size is left alone.
  if (layout_.size_changed) {
    layout_.font_size = base_font_size_;
    layout_.size_changed = 0;
  }
  layout_.text_colour = kDefaultTextColour;
  layout_.shadow_colour = kDefaultShadowColour;
  layout_.glyph_wait = 0;
  layout_.pending_icon[0] = 0;
  layout_.glyph_code = kGlyphPlain;
}

// The order matters: the layout state is reset before the font is made and the text laid out, and
// the surface is cleared before the new runs are drawn, so nothing of the previous entry shows
// through.
void MessageWindow::LayOutEntry(const char* display, int name_indent, int index) {
  ResetLayoutState();
  CreateFont(font_desc_);
  if (first_line_ && first_glyph_) LayoutText(display, first_line_, first_glyph_, name_indent);
  DeleteFont();
  ClearTextSurface();
  DrawTextRuns(index);
  last_shown_ = index;
}

// Returns -1 for an index out of range or an entry with neither name nor text, otherwise 1, even
// for a name alone, which lays nothing out.
int MessageWindow::ShowBacklogEntry(int index) {
  if (index < 0 || index >= kBacklogSize) return -1;
  const char* name = names_[index];
  const char* text = texts_[index];
  if (!name && !text) return -1;
  fill_colour_ = FullColourDrawing() ? 0xFF000000 : 0xFFFF00FF;

  std::string display;
  // An entry stored under the choice name is shown as system text 7 followed by its text. The name
  // itself is not displayed.
  if (name && WindowText(Text::kChoiceName) == name) {
    AppendFitting(display, Scenario().SystemText(7), kChoiceTextSize - 1);
    AppendFitting(display, text, kChoiceTextSize - 1);
    LayOutEntry(display.c_str(), -1, index);
    return 1;
  }
  // The codes go between name and text, so they follow the name in the laid-out string. Index 0
  // gets both, 1 to 3 only the first, and higher ones none.
  const char* codes = colour_index_ == 0 ? "@m@h" : colour_index_ <= 3 ? "@m" : "";
  if (name) {
    AppendFitting(display, name, kTextBufferSize - 1);
    layout_.instant = 1;
  }
  AppendFitting(display, codes, kTextBufferSize - 1);
  if (!text) {
    // Nothing is laid out, so nothing of an earlier entry may be drawn.
    if (first_glyph_) first_glyph_->ready = 0;
    if (first_line_) first_line_->valid = 0;
    cursor_ = nullptr;
    last_shown_ = index;
    return 1;
  }
  AppendFitting(display, text, kTextBufferSize - 1);
  LayOutEntry(display.c_str(), name ? 1 : -1, index);
  return 1;
}

void MessageWindow::PlayBacklogVoice(int index) {
  if (index >= 0 && index < kBacklogSize && !Empty(voices_[index])) {
    app_.PlayVoice(voices_[index], 0);
  }
}

bool MessageWindow::HasVoice(int i) const {
  return i >= 0 && i < kBacklogSize && !Empty(voices_[i]);
}

void MessageWindow::RegisterBacklogAreas() {
  for (const ViewArea& a : kViewAreas) input_.SetHitArea(a.id, a.x, a.y, a.w, a.h);
}

// Paints the empty view on the screen and keeps a copy in backlog_page_, from which
// DrawBacklogPage later wipes old rows. The copy must therefore be taken before any row is drawn.
void MessageWindow::OpenBacklogView() {
  Canvas* screen = app_.ScreenSurface();
  Screen* game = app_.GetScreen(kScreenGame);
  if (screen) {
    if (game) game->DrawMessageFrame(0, 0, screen, 0);
    if (backlog_parts_) {
      const Rect page{0, 0, 1024, 768}, bar{1024, 168, 1072, 488}, close{224, 768, 312, 806};
      (void)screen->BltMasked(0, 0, backlog_parts_, &page, backlog_parts_, 1168, 0);
      (void)screen->BltMasked(956, 168, backlog_parts_, &bar, backlog_parts_, 1072, 168);
      (void)screen->BltMasked(914, 705, backlog_parts_, &close, backlog_parts_, 136, 768);
    }
    if (backlog_page_) (void)backlog_page_->Blt(0, 0, screen, nullptr);
  }
  input_.DisableAllHitAreas();
  int count = 0;
  // Counting stops at the first wholly empty entry: with slots 0, 1 and 3 filled and 2 empty, the
  // view has two entries.
  while (count < kBacklogSize &&
         !(Empty(voices_[count]) && Empty(names_[count]) && Empty(texts_[count]))) {
    ++count;
  }
  view_entry_count_ = count;
  view_position_ = 0;
  if (game) game->SetSubmenuMode(11);
  RegisterBacklogAreas();
}

void MessageWindow::DrawBacklogPage() {
  Canvas* screen = app_.ScreenSurface();
  if (!screen) return;
  if (backlog_page_) {
    const Rect body{4, 92, 1024, 768};
    (void)screen->Blt(4, 92, backlog_page_, &body);
  }
  for (int i = view_position_; i < view_position_ + kViewRows && i < view_entry_count_; ++i) {
    // The newest visible entry is at the bottom and older ones go up: row 0 has its text at 570,
    // row 3 has a = -480 and its text at 90.
    const int a = (view_position_ - i) * kRowStep;
    // A row whose entry lays nothing out draws no text.
    if (ShowBacklogEntry(i) == 1) {
      const Rect rect{10, a + 570, 791, a + 728};
      SetTextRect(&rect);
      // The rows share one layout, so each is drawn to its end before the next ShowBacklogEntry
      // replaces it.
      while (DrawText(screen, i, 1) == 1) {
      }
    }
    if (HasVoice(i) && backlog_parts_) {
      const Rect icon{0, 768, 16, 784};
      (void)screen->BltMasked(100, a + 576, backlog_parts_, &icon, backlog_parts_, 16, 768);
    }
  }
}

// The page is redrawn on the screen first, which removes the previous highlight; only the
// highlight goes to target. It uses the same picture areas as the normal parts, with a different
// mask position.
void MessageWindow::DrawBacklogHover(Canvas* target, int hovered) {
  DrawBacklogPage();
  if (!target) target = app_.ScreenSurface();
  if (!target || !backlog_parts_) return;
  if (hovered >= 55 && hovered <= 58) {
    const int y = 168 + 80 * (hovered - 55);
    const Rect button{1024, y, 1072, y + 80};
    (void)target->BltMasked(956, y, backlog_parts_, &button, backlog_parts_, 1120, y);
  } else if (hovered >= 60 && hovered <= 63) {
    const int row = hovered - 60;
    if (HasVoice(view_position_ + row)) {
      const Rect icon{0, 768, 16, 784};
      (void)target->BltMasked(100, 576 - kRowStep * row, backlog_parts_, &icon, backlog_parts_,
                              32, 768);
    }
  } else if (hovered == 64) {
    const Rect close{224, 768, 312, 806};
    (void)target->BltMasked(914, 705, backlog_parts_, &close, backlog_parts_, 48, 768);
  }
}

void MessageWindow::ScrollBacklogBack() {
  // Stops with the oldest entry in the top row: ten entries allow positions 0 to 6, the last
  // showing 6 to 9. With four or fewer the position stays 0.
  if (view_position_ + 1 < view_entry_count_ - 3) ++view_position_;
}

void MessageWindow::PlayBacklogRowVoice(int id) {
  // Ids 61 to 63 mean rows 1 to 3; any other id, 60 included, plays the bottom row.
  const int row = id >= 61 && id <= 63 ? id - 60 : 0;
  PlayBacklogVoice(view_position_ + row);
}

void MessageWindow::CloseBacklogView() {
  // Drawing the rows moved the text rectangle, so the message window's own is put back here.
  text_rect_ = Rect{10, 620, 1024, 768};
  input_.DisableAllHitAreas();
  if (Screen* game = app_.GetScreen(kScreenGame)) {
    game->SetSubmenuMode(1);
    game->SetSubmenuAreas();
  }
  // Opening the view disabled every hit area, so a choice still open needs its lines registered
  // again, after the disabling above.
  if (choice_.IsOpen()) choice_.FillHitAreas();
}
