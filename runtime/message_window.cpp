// The message window: construction, start-up, fonts, colours, rendering the
// runs into the text surface and typing characters onto the screen.
#include "runtime/message_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/log_file.h"
#include "engine/core/tokenizer.h"
#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "runtime/anime_overlay.h"
#include "runtime/font_list.h"
#include "runtime/game_app.h"
#include "runtime/screen.h"
#include "runtime/system_data.h"

namespace {

// "ＭＳ ゴシック" in Shift_JIS.
constexpr char kDefaultFace[] = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";
// Zero coverage in full-colour mode: RenderString writes grey levels over it, and untouched pixels
// stay black.
constexpr uint32_t kMaskBlack = 0xFF000000;
// Background for the other mode, where DrawCharacter copies cells with BltKeyed and passes this
// colour as the key.
constexpr uint32_t kMagentaKey = 0xFFFF00FF;
// The colours older entries use in 16-bit drawing: cyan text, blue shadow.
constexpr uint32_t kOldTextColour = 0xFFFF00;
// These are COLORREFs with red in the low byte, so 0xFF0000 is blue and 0xFFFF00 is green plus
// blue.
constexpr uint32_t kOldShadowColour = 0xFF0000;

// The parentheses in T() zero the record, so a new one has ready or valid at 0 and a null next,
// which makes it a proper end of chain.
template <class T>
T* NewRecord() {
  T* r = new (std::nothrow) T();
  if (!r) plat::FatalOutOfMemory();
  return r;
}

}  // namespace

// Slot 0 is filled here because face_count_ starts at 1 and AddFaceName falls back on that slot.
// Surfaces and chains stay null until Init.
MessageWindow::MessageWindow(GameApp& app, SystemData& system, SaveSlots& saves,
                             InputState& input, AnimeOverlay& overlay, ChoiceWindow& choice,
                             FontList& fonts)
    : app_(app),
      system_(system),
      saves_(saves),
      input_(input),
      overlay_(overlay),
      choice_(choice),
      fonts_(fonts) {
  faces_[0].Assign(kDefaultFace);
}

// Release asks app_ for the device, so the GameApp must outlive this window.
MessageWindow::~MessageWindow() { Release(); }

// Evaluated anew on each call. DrawTextRuns and DrawCharacter both branch on it, so the answer
// must not change between rendering the runs and drawing them: one mode leaves a grey mask in the
// text surface, the other finished colours.
bool MessageWindow::FullColourDrawing() const {
  // The grey-level blends need 32-bit pixels; the RGB555 device never uses them.
  DisplayDevice* device = app_.Device();
  return app_.FullColour() && device && device->GetPixelType() == kPixel32;
}

// Each next pointer is read before its record is deleted. cursor_ points into the glyph chain
// without owning anything, so it has to be cleared along with it.
void MessageWindow::FreeChains() {
  for (GlyphLineRecord* r = first_line_; r;) {
    GlyphLineRecord* next = r->next;
    delete r;
    r = next;
  }
  for (GlyphRecord* r = first_glyph_; r;) {
    GlyphRecord* next = r->next;
    delete r;
    r = next;
  }
  first_line_ = nullptr;
  first_glyph_ = nullptr;
  cursor_ = nullptr;
}

// Can be called repeatedly, and Init does so first: every pointer is nulled afterwards, even when
// there is no device to hand the surfaces back to.
void MessageWindow::Release() {
  DeleteFont();
  if (DisplayDevice* device = app_.Device()) {
    // The casts give the list one element type, since it mixes Canvas and Surface pointers.
    for (Surface* s : {backlog_parts_, static_cast<Surface*>(backlog_page_),
                       static_cast<Surface*>(text_surface_), static_cast<Surface*>(shadow_plate_),
                       static_cast<Surface*>(text_plate_), icon_surface_}) {
      if (s) device->DestroySurface(s);
    }
  }
  backlog_parts_ = nullptr;
  backlog_page_ = nullptr;
  text_surface_ = nullptr;
  shadow_plate_ = nullptr;
  text_plate_ = nullptr;
  icon_surface_ = nullptr;
  ClearBacklog();
  FreeChains();
}

void MessageWindow::Init() {
  Release();
  if (DisplayDevice* device = app_.Device()) {
    backlog_parts_ = device->CreateSurface(kSurfaceMemory);
    if (backlog_parts_) app_.LoadImage(backlog_parts_, "p_backlog");
    // A canvas that cannot get its size goes back to the device and becomes null, so later code
    // needs to test only the pointer.
    auto canvas = [&](int kind, int w, int h) {
      Canvas* c = device->CreateCanvas(kind);
      if (c && c->Create(w, h) != kOk) {
        device->DestroySurface(c);
        c = nullptr;
      }
      return c;
    };
    backlog_page_ = canvas(kSurfaceMemory, kClientWidth, kClientHeight);
    text_surface_ = canvas(kSurfaceDibSection, kTextSurfaceWidth, kTextSurfaceHeight);
    shadow_plate_ = canvas(kSurfaceMemory, kPlateSize, kPlateSize);
    text_plate_ = canvas(kSurfaceMemory, kPlateSize, kPlateSize);
    icon_surface_ = device->CreateSurface(kSurfaceMemory);
    if (shadow_plate_) (void)shadow_plate_->FillRect(0xFF000000 | kDefaultShadowColour, nullptr);
    if (text_plate_) (void)text_plate_->FillRect(0xFF000000 | kDefaultTextColour, nullptr);
    fill_colour_ = FullColourDrawing() ? kMaskBlack : kMagentaKey;
    ClearTextSurface();
  }
  // Both chains begin with one blank record, even without a device. DrawTextRuns and DrawText stop
  // at it, so an empty window draws nothing.
  first_line_ = NewRecord<GlyphLineRecord>();
  first_glyph_ = NewRecord<GlyphRecord>();
  cursor_ = nullptr;
  layout_.italic = 0;

  fonts_.Enumerate();
  ReadFontSettings();

  // Must follow ReadFontSettings, because it copies the size and face that were just read into
  // font_desc_.
  ResetFont();
  // These record what the plates were filled with above. DrawCharacter compares against them to
  // decide on a refill, so they must match the real fill.
  shadow_plate_colour_ = kDefaultShadowColour;
  text_plate_colour_ = kDefaultTextColour;
  colour_index_ = 0;
}

// Reads four values in a fixed order: face name, full-colour switch, font size, and a switch for
// writing the font list. Without the file all defaults stay. The file name is appended directly,
// so the folder must end in a separator.
void MessageWindow::ReadFontSettings() {
  const char* folder = app_.ProgramFolder().Data();
  const std::string path = std::string(folder ? folder : "") + "fonttype.txt";
  ScriptTokenizer t;
  if (t.Open(path.c_str()) != kOk) return;
  std::vector<char> token(1001);
  // An empty or unavailable face leaves the one already in slot 0.
  if (t.ReadTokenLimited(token.data(), token.size(), 1000) == kOk && token[0] &&
      fonts_.IsFontAvailable(token.data())) {
    faces_[0].Assign(token.data());
  }
  char number[64];
  // The full-colour drawing needs a 32-bit display.
  if (t.ReadInt(number, sizeof number) == 1 && app_.ColourDepth() != 16) app_.SetFullColour(1);
  // Only the low byte counts: 24 stays 24, 300 becomes 44, and 256 becomes 0, which the next line
  // turns into 20.
  int size = t.ReadInt(number, sizeof number) & 0xFF;
  if (size == 0) size = 20;
  base_font_size_ = size;
  layout_.font_size = size;
  if (t.ReadInt(number, sizeof number) == 1) WriteFontList();
}

void MessageWindow::WriteFontList() {
  plat::DeleteFile("fontlist.log");
  LogFile log;
  if (log.SetPath("fontlist.log") != kOk) return;
  for (int i = 0; i < fonts_.Count(); ++i) (void)log.WriteLine(fonts_.Name(i), 1);
}

// Fonts. ----------------------------------------------------------------

const char* MessageWindow::FaceName(int i) const {
  // Gives an empty string, never null, for a bad index or an unset slot, so callers can copy the
  // result unchecked.
  if (i < 0 || i >= face_count_ || !faces_[i].Data()) return "";
  return faces_[i].Data();
}

// Rewrites only the description; window_font_ keeps its old font until CreateFont or ChangeFont
// runs. The width is half the height, so size 20 gives cells 10 wide.
void MessageWindow::ResetFont() {
  font_desc_ = LogFont{};
  font_desc_.height = layout_.font_size;
  font_desc_.width = layout_.font_size / 2;
  font_desc_.weight = 400;
  font_desc_.charset = kShiftJisCharset;
  CopyFaceName(font_desc_.face_name, FaceName(layout_.face_index));
}

void MessageWindow::SetFaceName(const char* name) {
  if (name) CopyFaceName(font_desc_.face_name, name);
}

void MessageWindow::SelectFace(int index) {
  if (index >= 0 && index < face_count_) CopyFaceName(font_desc_.face_name, FaceName(index));
}

// Replaces slot 0 and so also the fallback for later AddFaceName calls. Slots that already copied
// the old fallback keep it.
void MessageWindow::SetFont(const char* name) {
  if (!fonts_.IsFontAvailable(name)) return;
  faces_[0].Assign(name);
  SelectFace(0);
}

// A missing font still takes a slot, filled with face 0, so the indices of later faces do not
// shift. Once kMaxFaces slots are in use, further names are ignored.
void MessageWindow::AddFaceName(const char* name) {
  if (face_count_ >= kMaxFaces) return;
  if (fonts_.IsFontAvailable(name)) {
    faces_[face_count_].Assign(name);
  } else {
    faces_[face_count_].Assign(FaceName(0));
  }
  ++face_count_;
}

void MessageWindow::CreateFont(const LogFont& font) {
  window_font_ = plat::Fonts().Create(FontDescOf(font));
}

void MessageWindow::DeleteFont() { window_font_.reset(); }

void MessageWindow::ChangeFont(const LogFont& font) {
  DeleteFont();
  CreateFont(font);
}

// Colours. --------------------------------------------------------------

void MessageWindow::SetColorIndex(int n) {
  if (n >= 0 && n <= SystemData::kMaxColourSetIndex) colour_index_ = n;
}

// The argument picks one of four colours: 0 and 1 are text and shadow of the message being played,
// 2 and 3 those of older entries. It is not range-checked.
uint32_t MessageWindow::SetColour(int which) const {
  // Only three sets are stored: 3 and 4 read set 0.
  const int set = colour_index_ < SystemData::kColourSetCount ? colour_index_ : 0;
  // Byte 0 of a stored colour is skipped and the next three fill the result from the low byte up:
  // 10, 20, 30 in hex give 0x302010.
  const uint8_t* c = system_.block.colourSets[set].colours[which];
  return uint32_t(c[1]) | uint32_t(c[2]) << 8 | uint32_t(c[3]) << 16;
}

// Uses the playing pair for the layout state and refills both plates at once, recording the
// colours so that DrawCharacter does not fill them again.
void MessageWindow::ApplyColors() {
  layout_.text_colour = SetColour(0);
  layout_.shadow_colour = SetColour(1);
  if (text_plate_) (void)text_plate_->FillRect(0xFF000000 | layout_.text_colour, nullptr);
  if (shadow_plate_) (void)shadow_plate_->FillRect(0xFF000000 | layout_.shadow_colour, nullptr);
  text_plate_colour_ = layout_.text_colour;
  shadow_plate_colour_ = layout_.shadow_colour;
}

// Drawing. --------------------------------------------------------------

void MessageWindow::ClearTextSurface() {
  if (text_surface_) (void)text_surface_->FillRect(fill_colour_, nullptr);
}

void MessageWindow::SetTextRect(const Rect* rect) {
  cursor_ = first_glyph_;
  if (rect) text_rect_ = *rect;
}

// Also rewinds the cursor, so drawing the frame makes the next DrawText start again from the first
// character.
void MessageWindow::DrawFrame(Canvas* target) {
  cursor_ = first_glyph_;
  if (Screen* game = app_.GetScreen(kScreenGame)) game->DrawMessageFrame(0, 0, target, 0);
}

void MessageWindow::DrawSubmenu(Canvas* target) {
  if (Screen* game = app_.GetScreen(kScreenGame)) game->DrawSubmenu(target, -1, 0, 0, 0);
}

// In full colour the text surface is only a mask and the colour comes from the two plates.
// Otherwise the cell already holds its colours from DrawTextRuns, and text and shadow are ignored.
void MessageWindow::DrawCharacter(Canvas* target, const GlyphRecord& g, int offset,
                                  uint32_t text, uint32_t shadow) {
  if (!text_surface_) return;
  // The plates are kPlateSize square, so the blended area may not reach beyond them.
  const int w = std::clamp(g.width, 0, kPlateSize);
  const int h = std::clamp(g.height, 0, kPlateSize);
  const int x = g.x + text_rect_.left + offset;
  const int y = g.y + text_rect_.top;
  if (!FullColourDrawing()) {
    const Rect cell{g.source_x, g.source_y, g.source_x + g.width, g.source_y + g.height};
    (void)target->BltKeyed(x, y, text_surface_, &cell, kMagentaKey);
    return;
  }
  if (!shadow_plate_ || !text_plate_) return;
  // A plate is refilled only when its colour changes.
  if (shadow != shadow_plate_colour_) {
    (void)shadow_plate_->FillRect(0xFF000000 | shadow, nullptr);
    shadow_plate_colour_ = shadow;
  }
  if (text != text_plate_colour_) {
    (void)text_plate_->FillRect(0xFF000000 | text, nullptr);
    text_plate_colour_ = text;
  }
  // The shadow goes first, one pixel right and down, so that the text blended after it lies on
  // top. Both use the same mask cell.
  const Rect area{0, 0, w, h};
  (void)target->BltMaskedOpacity(x + 1, y + 1, shadow_plate_, &area, text_surface_, g.source_x,
                                 g.source_y, 1.0f);
  (void)target->BltMaskedOpacity(x, y, text_plate_, &area, text_surface_, g.source_x, g.source_y,
                                 1.0f);
}

void MessageWindow::DrawIcon(Canvas* target, const GlyphRecord& g, int offset) {
  if (!icon_surface_) return;
  // Works on a copy with a forced NUL, since the record's array might be filled to its last byte.
  char name[sizeof g.icon_name];
  std::memcpy(name, g.icon_name, sizeof name);
  name[sizeof name - 1] = 0;
  app_.LoadImage(icon_surface_, name);
  // The same surface serves as picture and mask: the mask is taken from x = kIconSize, directly
  // right of the picture.
  const Rect image{0, 0, kIconSize, kIconSize};
  (void)target->BltMasked(g.x + text_rect_.left + offset, g.y + text_rect_.top, icon_surface_,
                          &image, icon_surface_, kIconSize, 0);
}

void MessageWindow::PlaceCursor(const GlyphRecord& g, int offset) {
  // Takes the lower right corner of the character, then goes 20 pixels up. With x 100, width 20,
  // rectangle left 10 and offset 50, the cursor lands at x 180.
  overlay_.SetCursorPos(g.x + g.width + text_rect_.left + offset,
                        g.y + g.height + text_rect_.top - 20);
}

int MessageWindow::DrawText(Canvas* target, int entry, int backlog) {
  // cursor_ carries the progress between calls. It becomes null at the end, after which calls
  // return 0 until SetTextRect or DrawFrame rewinds it.
  if (entry < 0) entry = last_shown_;
  if (!target) target = app_.ScreenSurface();
  if (!cursor_ || !target) return 0;
  const bool full = FullColourDrawing();
  // The colour set's pair for this message; a record's own colour wins when
  // a code gave it one.
  const bool playing = entry == 0 && backlog == 0;
  const uint32_t set_text = SetColour(playing ? 0 : 2);
  const uint32_t set_shadow = SetColour(playing ? 1 : 3);
  // A record colour equal to the default counts as not given, so a record holding 0xFFFFFF is
  // drawn in the set's colour.
  auto text_of = [&](const GlyphRecord& g) {
    return g.text_colour != kDefaultTextColour ? g.text_colour : set_text;
  };
  auto shadow_of = [&](const GlyphRecord& g) {
    return g.shadow_colour != kDefaultShadowColour ? g.shadow_colour : set_shadow;
  };

  // The speaker's name is drawn at once.
  while (cursor_ && cursor_->ready && cursor_->instant) {
    if (!full || !cursor_->icon_name[0]) {
      DrawCharacter(target, *cursor_, 0, text_of(*cursor_), shadow_of(*cursor_));
    } else {
      DrawIcon(target, *cursor_, 0);
    }
    cursor_ = cursor_->next && cursor_->next->ready ? cursor_->next : nullptr;
  }
  // When there is nothing beyond the instant characters, the call ends here without changing the
  // screen mode or the waiting cursor.
  if (!cursor_ || !cursor_->ready) return 0;

  const GlyphRecord& g = *cursor_;
  Screen* game = app_.GetScreen(kScreenGame);
  int offset = 0;
  if (full) {
    // The typed body is shifted right in full colour, except in the backlog; the name drawn above
    // is not.
    offset = backlog == 1 ? 0 : kMessageOffset;
    if (!g.icon_name[0]) {
      DrawCharacter(target, g, offset, text_of(g), shadow_of(g));
      if (game) game->SetTextWait(g.wait);
    } else {
      DrawIcon(target, g, offset);
    }
  } else {
    if (!g.icon_name[0]) DrawCharacter(target, g, 0, 0, 0);
    if (game) game->SetTextWait(g.wait);
  }

  // Typing is not stopped here; the new mode only tells the current screen. If this is also the
  // last character, the block further down runs too and mode 14 replaces 13.
  if (entry == 0 && g.glyph_code == kGlyphClickWait) {
    if (Screen* current = app_.GetScreen(app_.CurrentScreen())) current->SetMode(13);
    PlaceCursor(g, offset);
    overlay_.StartCursorOnScreen();
  }
  if (g.next && g.next->ready) {
    cursor_ = g.next;
    return 1;
  }
  // Only entry 0 shows the end-of-message cursor; older entries simply finish.
  if (entry == 0) {
    if (Screen* current = app_.GetScreen(app_.CurrentScreen())) current->SetMode(14);
    PlaceCursor(g, offset);
    overlay_.StartCursor(nullptr);
  }
  cursor_ = nullptr;
  return 0;
}

void MessageWindow::DrawTextRuns(int entry) {
  if (!text_surface_) return;
  // Full colour leaves a grey mask and ignores the run colours, which DrawText supplies later. The
  // other mode paints shadow and text in their final colours, because a keyed copy cannot recolour
  // them.
  const bool full = FullColourDrawing();
  plat::PixelBuffer buffer;
  const bool has_pixels = !full && PixelBufferOf(text_surface_->GetDC(), &buffer);
  for (GlyphLineRecord* r = first_line_; r && r->valid; r = r->next) {
    char text[sizeof r->text];
    std::memcpy(text, r->text, sizeof text);
    text[sizeof text - 1] = 0;
    if (!text[0]) continue;
    // Each run has its own font, which is released at the end of the loop pass.
    std::unique_ptr<plat::Font> font = plat::Fonts().Create(FontDescOf(r->font));
    if (full) {
      RenderString(*font, r->x, r->y, text, text_surface_);
      continue;
    }
    if (!has_pixels) continue;
    const uint32_t shadow = entry > 0 ? kOldShadowColour : r->shadow_colour;
    const uint32_t colour = entry > 0 ? kOldTextColour : r->text_colour;
    const size_t len = std::strlen(text);
    // Shadow passes come before text passes so the text stays on top. Bold is a second pass one
    // pixel to the right: a bold run at 10,0 gets shadows at 11,1 and 12,1 and text at 10,0 and
    // 11,0.
    font->DrawText(buffer, r->x + 1, r->y + 1, text, len, shadow);
    if (r->bold) font->DrawText(buffer, r->x + 2, r->y + 1, text, len, shadow);
    font->DrawText(buffer, r->x, r->y, text, len, colour);
    if (r->bold) font->DrawText(buffer, r->x + 1, r->y, text, len, colour);
  }
}

// Walks the text with a pen, fetching a grey bitmap per character and writing it as a mask. Pixels
// outside the surface are skipped one by one, so text may start or end beyond its edges.
void MessageWindow::RenderString(plat::Font& font, int x, int y, const char* text,
                                 Canvas* surface) {
  if (!text || !surface || surface->GetPixelType() != kPixel32) return;
  auto* bits = static_cast<uint32_t*>(surface->GetBits());
  if (!bits) return;
  // The pitch counts pixels, not bytes, as it is added to a 32-bit pointer. The 64-bit types keep
  // the position sums from overflowing.
  const int64_t width = surface->Width(), height = surface->Height(), pitch = surface->Pitch();
  plat::TextMetrics tm;
  font.Metrics(&tm);
  std::vector<uint8_t> bitmap;
  int64_t pen = x;
  for (const char* p = text; *p; p = plat::NextChar(p)) {
    const size_t n = plat::CharLength(p);
    // A lead byte directly before the NUL has no trail byte, so the text ends there.
    if (n == 2 && !p[1]) break;
    const uint32_t code = n == 2 ? uint32_t(uint8_t(p[0])) << 8 | uint8_t(p[1]) : uint8_t(p[0]);
    plat::AbcWidth abc;
    uint32_t size = 0;
    const int advance = CharAdvance(font, code, &abc, &size, n == 1);
    const int64_t blank_advance = int64_t(abc.a) + abc.b + abc.c;
    plat::GlyphMetrics gm;
    // A failed or empty outline draws nothing; the pen still moves.
    if (size == 0 || size == plat::kGlyphError) {
      // CharAdvance reports size 0 whenever full-colour drawing is off, so the outline is asked
      // for once more before the character is treated as blank.
      size = font.GlyphOutlineGray(code, &gm, 0, nullptr);
    }
    if (size == 0 || size == plat::kGlyphError) {
      pen += blank_advance;
      continue;
    }
    bitmap.assign(size, 0);
    // The first outline call gave only the size; this one fills the buffer. A box of at most one
    // pixel each way counts as blank.
    if (font.GlyphOutlineGray(code, &gm, size, bitmap.data()) == plat::kGlyphError ||
        (gm.black_box_x <= 1 && gm.black_box_y <= 1)) {
      pen += blank_advance;
      continue;
    }
    // Bitmap rows are padded to four bytes: a box 13 wide uses 16 bytes per row. The row count is
    // then limited to what the buffer holds, so 100 bytes give 6 rows at most.
    const uint64_t row_bytes = (uint64_t(gm.black_box_x) + 3) & ~uint64_t{3};
    const uint64_t rows = std::min<uint64_t>(gm.black_box_y, row_bytes ? size / row_bytes : 0);
    // The baseline lies at y plus the ascent, and origin_y is the height of the box above it.
    // Ascent 18, y 40 and origin_y 15 put the top row at 43.
    const int64_t top = int64_t(tm.ascent) + y - gm.origin_y;
    const int64_t left = pen + abc.a;
    for (uint64_t r = 0; r < rows; ++r) {
      const int64_t row = top + int64_t(r);
      if (row < 0 || row >= height) continue;
      uint32_t* line = bits + row * pitch;
      const uint8_t* levels = bitmap.data() + r * row_bytes;
      for (uint64_t c = 0; c < gm.black_box_x; ++c) {
        const int64_t col = left + int64_t(c);
        if (col < 0 || col >= width) continue;
        const int m = std::min<int>(levels[c], 64);
        if (m == 0) continue;
        // Maps levels 1 to 64 onto 3 to 255, with 32 giving 127. Level 0 was skipped above, since
        // it would wrap round to 255 here. The pixel is overwritten, not blended.
        const uint32_t g = uint32_t(4 * m - 1) & 0xFF;
        line[col] = 0xFF000000u + g * 0x010101u;
      }
    }
    pen += advance;
  }
  (void)surface->ReleaseBits();
}

// Normally the sum of the three ABC widths. RenderString moves its pen by this value, so changing
// it moves every following character.
int MessageWindow::CharAdvance(plat::Font& font, uint32_t code, plat::AbcWidth* abc,
                               uint32_t* glyph_size, int single_byte) {
  plat::AbcWidth w;
  // If the widths cannot be read they count as zero, so the advance is 0 unless a grey outline
  // widens it below.
  if (!font.CharAbcWidths(code, code, &w)) w = {};
  if (abc) *abc = w;
  int advance = int(w.a + int64_t(w.b) + w.c);
  if (FullColourDrawing()) {
    plat::GlyphMetrics gm;
    const uint32_t size = font.GlyphOutlineGray(code, &gm, 0, nullptr);
    if (glyph_size) *glyph_size = size;
    // A grey bitmap can be wider than the b width, and the wider one is used so neighbours do not
    // overlap. With a 1, b 10, c 1 and a box of 12, the advance is 14 instead of 12.
    if (size != plat::kGlyphError && gm.black_box_x > w.b) {
      advance = int(w.a + int64_t(w.c) + gm.black_box_x);
    }
  } else if (glyph_size) {
    *glyph_size = 0;
  }
  return advance;
}
