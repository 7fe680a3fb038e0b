/*
 * Sets marked-up Shift_JIS text on a canvas, one run at a time. A run is a stretch of characters
 * on one line with no "@" code inside; LayoutLine applies the codes in front of it and collects it
 * in line_, then DrawLine paints it whole or TypeNextChar paints it character by character. Both
 * move the pen in current_, which Rewind copies from initial_. Attach comes first, since it makes
 * the canvas and the default state, and DrawAll or BeginTyping then starts a text.
 */
#include "engine/text/text_layout.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/fatal.h"
#include "platform/sjis.h"

namespace {

// "、。！？）」": the closing marks that may hang past the right margin.
constexpr char kDefaultKinsoku[] = "\x81\x41\x81\x42\x81\x49\x81\x48\x81\x6a\x81\x76";

constexpr int kLineBufferCapacity = 300;

uint8_t Upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 'a' + 'A') : c; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
// A word must start with a letter or digit, but may go on through an apostrophe or hyphen, so
// "don't" wraps as one word.
bool IsWordByte(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '\'' || c == '-';
}
bool IsAlnum(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c); }
int HexValue(uint8_t c) {
  if (IsDigit(c)) return c - '0';
  c = Upper(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}
uint16_t U16(int64_t v) { return static_cast<uint16_t>(v & 0xFFFF); }

// First "@" + letter at or after start, stepping over two-byte characters so
// that a trail byte is never taken for either.
size_t FindCode(const std::string& t, size_t start, char letter) {
  for (size_t i = start; i < t.size();) {
    uint8_t c = uint8_t(t[i]);
    // Trail bytes overlap ASCII: 0x83 0x40 is one character whose second byte equals "@".
    if (plat::IsLeadByte(c) && i + 1 < t.size()) {
      i += 2;
      continue;
    }
    if (c == '@' && i + 1 < t.size() && t[i + 1] == letter) return i;
    ++i;
  }
  return std::string::npos;
}

}  // namespace

// Both states start zeroed, with no font size or margins; Attach, ResetState or SetState must fill
// initial_ before a draw.
TextLayout::TextLayout()
    : kinsoku_(kDefaultKinsoku), line_(String::StringWithCapacity(kLineBufferCapacity)) {}

// Release calls the device if a surface is still held, so the device must outlive this object
// unless Abandon was called first.
TextLayout::~TextLayout() { Release(); }

// Reading past the end gives 0, which lets the code parser look several bytes ahead without
// checking the length.
uint8_t TextLayout::At(size_t i) const {
  const char* d = text_.Data();
  if (!d || i >= size_t(text_.Length())) return 0;
  return uint8_t(d[i]);
}

size_t TextLayout::TextLength() const { return text_.Data() ? size_t(text_.Length()) : 0; }

// May pass the target by one byte, as a two-byte character is not split: 3 bytes over two such
// characters moves 4.
size_t TextLayout::Skip(size_t pos, size_t n) const {
  size_t end = pos + n;
  while (pos < end && At(pos) != 0) {
    pos += (plat::IsLeadByte(At(pos)) && At(pos + 1) != 0) ? 2 : 1;
  }
  return pos;
}

int TextLayout::SurfaceWidth() const { return surface_ ? surface_->Width() : 0; }

bool TextLayout::IsKinsoku(uint8_t lead, uint8_t trail) const {
  // Steps in pairs, so a trail byte and the next lead byte are never matched as one mark.
  for (size_t i = 0; i + 1 < kinsoku_.size(); i += 2) {
    if (uint8_t(kinsoku_[i]) == lead && uint8_t(kinsoku_[i + 1]) == trail) return true;
  }
  return false;
}

// ---- Set-up ----------------------------------------------------------------

EngineStatus TextLayout::Attach(DisplayDevice* device, int width, int height) {
  if (!device) return kErrNull;
  if (width < 1 || height < 1) return kErrArgument;
  // A second attach gives the earlier canvas back rather than leaving it
  // registered with nobody to return it.
  if (surface_ && device_) device_->DestroySurface(surface_);
  // Cleared before the new canvas is made, so that a failure below leaves no pointer to the
  // destroyed one.
  surface_ = nullptr;
  device_ = device;
  Canvas* canvas = device->CreateCanvas(kSurfaceDibSection);
  if (!canvas) {
    ResetState();
    return kErrNoSurface;
  }
  EngineStatus made = canvas->Create(width, height);
  if (made != kOk) {
    device->DestroySurface(canvas);
    ResetState();
    return made;
  }
  surface_ = canvas;
  // Must follow the assignment of surface_, because the default right margin is the surface width.
  // It also overwrites any earlier SetState, so a caller sets its own state after attaching.
  ResetState();
  return kOk;
}

void TextLayout::ClearSlots() {
  for (char*& s : slots_) {
    std::free(s);
    s = nullptr;
  }
}

// The pointer is cleared, so the destructor's call after an explicit Release destroys nothing
// twice.
void TextLayout::Release() {
  ClearSlots();
  if (surface_ && device_) device_->DestroySurface(surface_);
  surface_ = nullptr;
}

void TextLayout::Abandon() {
  ClearSlots();
  surface_ = nullptr;
  device_ = nullptr;
}

void TextLayout::SetFlags(uint16_t flags) { flags_ = flags; }

Canvas* TextLayout::GetSurface() { return surface_; }

EngineStatus TextLayout::GetDefaultState(TextLayoutState* out) {
  if (!out) return kErrNull;
  std::memset(out, 0, sizeof *out);
  out->size = kTextLayoutStateSize;
  font_.SetDefaults(&out->font);
  out->key_colour = 0xFF00FF;
  out->x = 0;
  out->y = 0;
  out->left_margin = 0;
  out->right_margin = U16(SurfaceWidth());
  out->line_height = 20;
  out->line_gap = 4;
  return kOk;
}

void TextLayout::ResetState() { GetDefaultState(&initial_); }

// Changes initial_ alone: a text in progress keeps its current values until Rewind or an "@R" code
// copies these in.
EngineStatus TextLayout::SetState(const TextLayoutState* state) {
  if (!state) return kErrNull;
  if (state->size != kTextLayoutStateSize) return kErrRecordSize;
  std::memcpy(&initial_, state, sizeof initial_);
  return kOk;
}

void TextLayout::SetDefaultKinsoku() { kinsoku_ = kDefaultKinsoku; }

// The whole table is checked before it is assigned, so a rejected text leaves the old marks in
// force.
EngineStatus TextLayout::SetKinsoku(const char* text) {
  if (!text) return kErrNull;
  size_t len = std::strlen(text);
  if (len == 0 || len % 2 != 0) return kErrArgument;
  for (size_t i = 0; i < len; i += 2) {
    if (!plat::IsLeadByte(text[i])) return kErrArgument;
  }
  kinsoku_.assign(text, len);
  return kOk;
}

// ---- Drawing ---------------------------------------------------------------

EngineStatus TextLayout::ClearAndDrawAll(const char* text) {
  EngineStatus s = Clear();
  if (s != kOk) return s;
  return DrawAll(text);
}

EngineStatus TextLayout::Clear() {
  if (!surface_) return kErrNoSurface;
  return surface_->FillRect(initial_.key_colour, nullptr);
}

EngineStatus TextLayout::DrawAll(const char* text) {
  if (!text) return kErrNull;
  Rewind();
  return DrawText(text);
}

// Goes on from position_ and the present pen, which SetText does not reset; DrawAll rewinds first
// to start at the top.
EngineStatus TextLayout::DrawText(const char* text) {
  if (!text) return kErrNull;
  SetText(text);
  // Ends because a call that takes no text has set break_, and the next call then starts a line
  // that accepts at least one character or code.
  while (At(position_) != 0) {
    LayoutLine();
    DrawLine(line_.Data() ? line_.Data() : "");
  }
  AfterDrawText();
  return kOk;
}

void TextLayout::Rewind() {
  current_ = initial_;
  // Turns the top of the line into its baseline: top 10 and height 16 give 26, and drawing
  // subtracts the height again. If a code changes the height to 24 mid-line, that run starts at 2,
  // so both sizes stand on the same bottom edge.
  current_.y = U16(int64_t(current_.y) + H());
  position_ = 0;
  word_end_ = 0;
  finished_ = 0;
  StartLine();
}

void TextLayout::StartLine() {
  current_.line_height = initial_.line_height;
  break_ = 0;
  extra_spacing_ = 0;
  current_.x = current_.left_margin;
}

void TextLayout::NewLine() {
  current_.x = current_.left_margin;
  // With the defaults a line moves down 20 + 4 = 24. The line height is kept from line to line,
  // while the extra spacing counts once.
  current_.y = U16(int64_t(current_.y) + current_.line_gap + current_.line_height + extra_spacing_);
  break_ = 0;
  extra_spacing_ = 0;
  word_end_ = 0;
}

void TextLayout::AfterDrawText() {}
void TextLayout::ReservedHook() {}

void TextLayout::DrawLine(const char* text) {
  // Codes change current_ only, so the font has to be handed over before each run.
  font_.SetRecord(&current_.font);
  font_.DrawOnSurface(surface_, current_.x, int(current_.y) - H(), text);
  // The width is that of a one-byte character, and a two-byte one takes two: 3 bytes at width 8
  // move the pen 24.
  current_.x = U16(int64_t(current_.x) + int64_t(std::strlen(text)) * W());
}

// ---- String slots ----------------------------------------------------------

void TextLayout::SetSlot(int n, const char* text, size_t len) {
  if (n < 0 || n >= kSlotCount) return;
  // The copy is made before the old text is freed, and len is passed because the source runs on
  // past the slot's text.
  char* copy = static_cast<char*>(std::malloc(len + 1));
  if (!copy) plat::FatalOutOfMemory();
  std::memcpy(copy, text, len);
  copy[len] = 0;
  std::free(slots_[n]);
  slots_[n] = copy;
}

// Replaces "@z" and two digits by that slot's text: with "Ken" in slot 5, "Hi @z05!" becomes "Hi
// Ken!". Expansion happens before layout, so a slot defined inside this text serves from the next
// SetText on.
void TextLayout::SetText(const char* text) {
  std::string t = text ? text : "";
  // Each slot is expanded at most once per text: slots that refer to each
  // other would otherwise expand without end.
  bool done[kSlotCount] = {};
  int last = -1;
  size_t start = 0;
  for (;;) {
    size_t at = FindCode(t, start, 'z');
    if (at == std::string::npos) at = FindCode(t, start, 'Z');
    if (at == std::string::npos) break;
    uint8_t d1 = at + 2 < t.size() ? uint8_t(t[at + 2]) : 0;
    uint8_t d2 = at + 3 < t.size() ? uint8_t(t[at + 3]) : 0;
    if (IsDigit(d1) && IsDigit(d2)) {
      int nn = (d1 - '0') * 10 + (d2 - '0');
      if (nn != last && !done[nn]) {
        done[nn] = true;
        // The reference to an empty slot stays in the text, and ParseControlCode later steps over
        // its four bytes.
        if (slots_[nn]) t.replace(at, 4, slots_[nn]);
        last = nn;
        // Back to the beginning, so that references inside the inserted text are found too.
        start = 0;
        continue;
      }
    }
    start = at + 2;
  }
  text_.Assign(t.c_str());
}

// ---- Runs ------------------------------------------------------------------

void TextLayout::LayoutLine() {
  if (At(position_) == 0) return;
  line_.Assign("");
  // The break asked for by the last call is carried out here, not at once, because that call's run
  // still had to be drawn at the old pen.
  if (break_) NewLine();
  while (At(position_) == '@') ParseControlCode();

  const int w = W();
  // Hanging keeps two one-byte widths free: margin 640 and width 8 give 624. A mark starting at
  // 616 then ends at 632, still short of the margin.
  const int64_t limit =
      int64_t(current_.right_margin) - ((flags_ & kKinsokuHanging) ? 2 * int64_t(w) : 0);
  int64_t run_x = current_.x;
  while (!break_) {
    uint8_t c = At(position_);
    // Stops at a code without setting break_: a run is drawn in one font, so the code waits for
    // the next call and the line goes on after it.
    if (c == 0 || c == '@') break;
    if ((flags_ & kWordWrap) && WordWouldOverflow() == 1) {
      break_ = 1;
      break;
    }
    uint8_t trail = At(position_ + 1);
    size_t n = (plat::IsLeadByte(c) && trail != 0) ? 2 : 1;
    int64_t new_x = run_x + int64_t(n) * w;
    char ch[3] = {char(c), n == 2 ? char(trail) : char(0), 0};
    if (new_x < limit) {
      line_.Append(ch);
      position_ += n;
      run_x = new_x;
      continue;
    }
    break_ = 1;
    // An empty run is not enough, since a run after a code may start in mid-line; the pen must
    // also be at the left margin.
    const bool line_start = line_.Length() == 0 && current_.x == current_.left_margin;
    const bool hangs = (flags_ & kKinsokuHanging) && n == 2 && IsKinsoku(c, trail);
    // A character too wide even for an empty line goes on a line of its own;
    // leaving it for the next line would never end.
    if (hangs || line_start) {
      line_.Append(ch);
      position_ += n;
    }
  }
}

int TextLayout::WordWouldOverflow() {
  // This word has been decided on already; its remaining bytes are not measured again.
  if (position_ < word_end_) return 0;
  if (!IsAlnum(At(position_))) return 0;
  size_t end = position_;
  while (IsWordByte(At(end))) ++end;
  word_end_ = end;
  // A word at the start of a line stays there however long it is, as moving it down would gain
  // nothing and repeat forever.
  if (line_.Length() == 0 && current_.x == current_.left_margin) return 0;
  const int64_t w = W();
  const int64_t limit =
      int64_t(current_.right_margin) - ((flags_ & kKinsokuHanging) ? 2 * w : 0);
  // The pen is still where the run began, so the bytes waiting in line_ are added. With 60 of
  // them, a 10-byte word, x 0 and width 8, need is 70 * 9 = 630; against a limit of 624 the word
  // moves down.
  const int64_t need =
      (int64_t(line_.Length()) + int64_t(end - position_)) * (w + 1) + current_.x;
  return need >= limit ? 1 : 0;
}

// ---- Codes -----------------------------------------------------------------

int TextLayout::ReadDecimal(size_t pos, int count) {
  int v = 0;
  for (int i = 0; i < count; ++i) {
    uint8_t c = At(pos + size_t(i));
    v = v * 10 + (IsDigit(c) ? c - '0' : 0);
  }
  return v;
}

uint32_t TextLayout::ReadColour(size_t pos) {
  uint32_t rgb[3];
  for (int i = 0; i < 3; ++i)
    rgb[i] = uint32_t(HexValue(At(pos + 2 * i)) * 16 + HexValue(At(pos + 2 * i + 1)));
  // Red goes in the low byte: "FF8000" becomes 0x0080FF.
  return rgb[0] | rgb[1] << 8 | rgb[2] << 16;
}

void TextLayout::ParseSlotDefinition(size_t at) {
  // "@ZS" dd text "@ZE": the text runs to the closing code or the end.
  int n = ReadDecimal(at + 3, 2);
  // Passes "@ZS" and the two digits. Without a closing code the rest of the text goes into the
  // slot and none of it is drawn.
  size_t begin = Skip(at, 5);
  size_t end = begin;
  while (At(end) != 0) {
    if (At(end) == '@' && Upper(At(end + 1)) == 'Z' && Upper(At(end + 2)) == 'E') break;
    end = Skip(end, 1);
  }
  SetSlot(n, text_.Data() ? text_.Data() + begin : "", end - begin);
  position_ = end;  // the closing code is then read as a code of its own
}

EngineStatus TextLayout::ParseControlCode() {
  const size_t p = position_;
  if (At(p) != '@') return kErrNotAtCode;
  TextLayoutState& s = current_;
  LogFont& f = s.font.font;
  const uint8_t c1 = Upper(At(p + 1));
  const uint8_t c2 = Upper(At(p + 2));
  const uint8_t c3 = Upper(At(p + 3));
  // For an unknown code the characters after the "@" are thus drawn as plain text.
  size_t next = p + 1;  // only the "@" unless a code matches
  auto attribute = [&](uint8_t& field) {
    // "@AB" switches on and "@ABE" off, so an E or e directly after the code is taken as part of
    // it.
    if (c3 == 'E') {
      field = 0;
      next = Skip(p, 4);
    } else {
      field = 1;
      next = Skip(p, 3);
    }
  };
  auto new_line = [&] { break_ = 1; };

  switch (c1) {
    case 'A':
      if (c2 == 'B') attribute(s.font.thicken);
      else if (c2 == 'I') attribute(f.italic);
      else if (c2 == 'S') attribute(s.font.shadow);
      else if (c2 == 'U') attribute(f.underline);
      else if (c2 == 'E') {
        s.font.thicken = 0;
        f.italic = 0;
        s.font.shadow = 0;
        f.underline = 0;
        next = Skip(p, 3);
      }
      break;
    case 'C':
      // No clash with the plain colour code, as S is not a hexadecimal digit.
      if (c2 == 'S') {
        s.font.shadow_colour = ReadColour(p + 3);
        next = Skip(p, 9);
      } else {
        s.font.text_colour = ReadColour(p + 2);
        next = Skip(p, 8);
      }
      break;
    case 'L':
      // The column counts from the canvas edge, not the left margin: "@LC010" at width 8 puts the
      // pen at 80.
      if (c2 == 'C') s.x = U16(int64_t(ReadDecimal(p + 3, 3)) * W());
      else if (c2 == 'D') s.line_gap = U16(ReadDecimal(p + 3, 3));
      else if (c2 == 'H') s.line_height = U16(ReadDecimal(p + 3, 3));
      else break;
      next = Skip(p, 6);
      break;
    case 'M':
      if (c2 == 'E') {
        s.left_margin = 0;
        // Back to the full canvas width, not to the margins in initial_. Margin codes leave the
        // pen alone; a new left margin shows from the next line.
        s.right_margin = U16(SurfaceWidth());
        next = Skip(p, 3);
      } else if (c2 == 'L') {
        s.left_margin = U16(ReadDecimal(p + 3, 3));
        next = Skip(p, 6);
      } else if (c2 == 'R') {
        s.right_margin = U16(ReadDecimal(p + 3, 3));
        next = Skip(p, 6);
      }
      break;
    case 'N': {
      new_line();
      const int64_t len = int64_t(TextLength());
      const int64_t w = W();
      if (c2 == 'A') {
        // Used by the coming NewLine: "@NA010" with the default spacing moves down 34 instead of
        // 24.
        extra_spacing_ = ReadDecimal(p + 3, 3);
        next = Skip(p, 6);
      } else if (c2 == 'H') {
        extra_spacing_ = H() / 2;
        next = Skip(p, 3);
      } else if (c2 == 'C') {
        s.x = U16((int64_t(s.x) + s.right_margin) / 2 - len * w / 2);
        next = Skip(p, 3);
      } else if (c2 == 'M') {
        s.x = U16((int64_t(s.x) + s.right_margin - w) / 2 - len * w / 2);
        next = Skip(p, 3);
      } else if (c2 == 'R') {
        s.x = U16(int64_t(s.right_margin) - len * w);
        next = Skip(p, 3);
      } else {
        next = Skip(p, 2);
      }
      break;
    }
    case 'P':
      if (c2 == 'D' || c2 == 'U' || c2 == 'R' || c2 == 'L') {
        int64_t v = ReadDecimal(p + 3, 3);
        // The shift lasts: later lines are counted from the moved baseline until an opposite code
        // undoes it.
        if (c2 == 'D') s.y = U16(s.y + v);
        else if (c2 == 'U') s.y = U16(s.y - v);
        else if (c2 == 'R') s.x = U16(s.x + v);
        else s.x = U16(s.x - v);
        next = Skip(p, 6);
      } else {
        next = Skip(p, 3);  // "@P" and the character after it
      }
      break;
    case 'R': {
      // The pen survives the reset, so text after "@R" goes on where it was, with the starting
      // font, colours, margins and spacing.
      uint16_t x = s.x, y = s.y;
      s = initial_;
      s.x = x;
      s.y = y;
      next = Skip(p, 2);
      break;
    }
    case 'S':
      if (c2 == 'H') {
        f.height = ReadDecimal(p + 3, 3);
        next = Skip(p, 6);
      } else if (c2 == 'W') {
        f.width = ReadDecimal(p + 3, 3);
        next = Skip(p, 6);
      } else {
        int v = ReadDecimal(p + 2, 3);
        // "@S024" gives height 24 and width 12, keeping two-byte characters square.
        f.height = v;
        f.width = v / 2;
        next = Skip(p, 5);
      }
      break;
    case 'Z':
      if (c2 == 'S') {
        ParseSlotDefinition(p);
        // ParseSlotDefinition has set position_ itself; falling through would overwrite it with
        // next.
        return kOk;
      }
      next = c2 == 'E' ? Skip(p, 3) : Skip(p, 4);
      break;
    default:
      break;
  }
  position_ = next;
  return kOk;
}

// ---- Typing ----------------------------------------------------------------

EngineStatus TextLayout::BeginTyping(const char* text) {
  if (!text) return kErrNull;
  Rewind();
  SetText(text);
  // An emptied run makes the first TypeNextChar lay out a new one. The canvas is not cleared here,
  // so callers do that themselves.
  line_.Assign("");
  typing_line_start_ = 0;
  typing_position_ = 0;
  finished_ = 0;
  return kOk;
}

// Slot references in the added text are not expanded. Clearing the flag lets typing resume from
// where it stopped.
EngineStatus TextLayout::AppendText(const char* text) {
  if (!text) return kErrNull;
  text_.Append(text);
  finished_ = 0;
  return kOk;
}

EngineStatus TextLayout::TypeNextChar() {
  if (TextLength() == 0) return kErrNoDirectory;  // 9: no text to type
  // Loops because a run can be empty, when a code or an overflowing word ended the line; such runs
  // must not cost the caller a call.
  while (!line_.Data() || typing_position_ >= size_t(line_.Length())) {
    if (At(position_) == 0) {
      // Set on the call after the last character: "AB" takes two calls to draw and a third to
      // finish.
      finished_ = 1;
      return kOk;
    }
    typing_line_start_ = position_;
    LayoutLine();
    typing_position_ = 0;
  }
  const char* run = line_.Data() + typing_position_;
  size_t n = plat::CharLength(run);
  char ch[3] = {run[0], n == 2 ? run[1] : char(0), 0};
  font_.SetRecord(&current_.font);
  font_.DrawOnSurface(surface_, current_.x, int(current_.y) - H(), ch);
  // Advances as DrawLine would for the whole run, so the pen is right when the next LayoutLine
  // measures from it.
  current_.x = U16(int64_t(current_.x) + int64_t(n) * W());
  typing_position_ += n;
  return kOk;
}

int TextLayout::IsFinished() { return finished_; }
