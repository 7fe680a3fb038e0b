// Message texts: variable expansion and the layout into runs and characters.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/string.h"
#include "platform/encoding.h"
#include "platform/fatal.h"
#include "platform/message_box.h"
#include "platform/sjis.h"
#include "runtime/game_app.h"
#include "runtime/message_window.h"
#include "runtime/save_slots.h"
#include "runtime/scenario_link.h"
#include "runtime/system_data.h"
#include "runtime/text_codes.h"

// FindTextCode takes the first entry that is a prefix of the text, so longer letters must stand
// before shorter ones: with "m" ahead of "ms", a wait would read as a message break. The number is
// the most bytes the field may take. An entry with false leaves its letters in the text, so "@c"
// closes the run and the "c" is still laid out.
const TextCodeEntry kTextCodes[] = {
    {"ms", TextCode::kWait, 4, true},
    {"m", TextCode::kMessageBreak, 0, true},
    {"n", TextCode::kLineBreak, 0, true},
    {"h", TextCode::kHalfLine, 0, true},
    {"p", TextCode::kThirdLine, 0, true},
    {"l", TextCode::kFace, 2, true},
    {"b", TextCode::kBold, 0, true},
    {"i", TextCode::kItalic, 0, true},
    {"cc", TextCode::kTextColour, 6, true},
    {"cs", TextCode::kShadowColour, 6, true},
    {"c", TextCode::kCloseRun, 0, false},
    {"wh", TextCode::kSize, 2, true},
    {"kw", TextCode::kClickWait, 0, true},
    {"r", TextCode::kReset, 0, true},
    {"di", TextCode::kIcon, 2, true},
    {"s", TextCode::kStringVar, 3, true},
    {"f", TextCode::kLocalFlag, 3, true},
    {"g", TextCode::kGlobalFlag, 3, true},
};
const size_t kTextCodeCount = std::size(kTextCodes);

const TextCodeEntry* FindTextCode(const char* after_at) {
  if (!after_at) return nullptr;
  for (const TextCodeEntry& e : kTextCodes) {
    const size_t n = std::strlen(e.letters);
    if (std::strncmp(after_at, e.letters, n) == 0) return &e;
  }
  return nullptr;
}

// A byte that is no hex digit gives 0, just as a real zero does, so a malformed colour still
// yields a value.
int HexDigitValue(char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  return 0;
}

namespace {

constexpr int kMaxTextBytes = MessageWindow::kTextBufferSize - 1;
// Inserted variables may hold codes of their own; this many insertions per
// layout at most, so a variable naming itself can't loop for ever.
constexpr int kMaxInsertions = 100;
// "「", whose width indents the lines of a spoken message.
constexpr uint32_t kOpeningBracket = 0x8175;

// The kinsoku characters that may hang past the margin.
constexpr uint16_t kKinsoku[] = {0x8176, 0x8142, 0x816A, 0x82C1, 0x8362, 0x82E1, 0x8383, 0x82E3,
                                 0x8385, 0x8178, 0x8140, 0x8148, 0x8149, 0x81F4, 0x8141};

bool IsKinsoku(uint8_t lead, uint8_t trail) {
  const uint16_t code = uint16_t(lead << 8 | trail);
  return std::find(std::begin(kKinsoku), std::end(kKinsoku), code) != std::end(kKinsoku);
}

// A fixed-count field: at most count bytes, stopping at the NUL and before a
// lead byte. Its value is the leading decimal digits (0 without any).
struct Field {
  size_t length = 0;
  int value = 0;
};

// Length and value can differ: "1a2" with count 3 has length 3 and value 1. Callers skip by
// length, so the stray bytes go with the field.
Field ReadField(const char* p, int count) {
  Field f;
  while (f.length < size_t(count) && p[f.length] && !plat::IsLeadByte(p[f.length])) ++f.length;
  for (size_t i = 0; i < f.length && p[i] >= '0' && p[i] <= '9'; ++i) {
    f.value = f.value * 10 + (p[i] - '0');
  }
  return f;
}

// The text names red first but red lands in the low byte: "FF8000" gives 0x0080FF. Missing digits
// stay 0, so a lone "F" is red 0xF0.
uint32_t ReadColour(const char* p, size_t length) {
  int v[6] = {};
  for (size_t i = 0; i < length && i < 6; ++i) v[i] = HexDigitValue(p[i]);
  const uint32_t r = uint32_t(v[0] << 4 | v[1]), g = uint32_t(v[2] << 4 | v[3]),
                 b = uint32_t(v[4] << 4 | v[5]);
  return r | g << 8 | b << 16;
}

const std::string& AliasErrorText(int part) {
  static const std::string kParts[2] = {
      plat::ToCp932("「"),
      plat::ToCp932("」を検索してください。\r\nAlias変換エラーが発生しています。\r\n\r\n"
                    "スクリプタ、プログラマへの連絡が必要です。"),
  };
  return kParts[part];
}

// The value of an alias target after its letter, as atoi reads it.
bool ParseAliasNumber(const char* p, int* out) {
  // strtol sets errno on a range error but doesn't clear it on success, so an old ERANGE would
  // reject a good number. The INT limits matter where long is wider than int: 3000000000 then fits
  // long but is refused. A target without digits gives 0 and succeeds.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(p, &end, 10);
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *out = int(v);
  return true;
}

}  // namespace

// Counts the bytes of whole characters that fit, so a cut can't split a double-byte one: "A" and a
// two-byte character with limit 2 give 1. A lead byte without its trail byte ends the count.
size_t MessageWindow::FitText(const char* text, size_t limit) {
  size_t n = 0;
  while (text[n]) {
    const size_t len = plat::CharLength(text + n);
    if ((len == 2 && !text[n + 1]) || n + len > limit) break;
    n += len;
  }
  return n;
}

bool MessageWindow::VariableValue(char letter, int n, String* out) const {
  char digits[16];
  switch (letter) {
    case 's': {
      if (n < 0 || n >= int(std::size(saves_.live.stringVariables))) return false;
      const char* v = saves_.live.stringVariables[n];
      // The stored string may fill its array without a NUL, so the length is bounded first and the
      // std::string copy supplies the terminator.
      const size_t len = strnlen(v, sizeof saves_.live.stringVariables[n]);
      out->Assign(std::string(v, len).c_str());
      return true;
    }
    case 'f':
      if (n < 0 || n >= int(std::size(saves_.live.localFlags))) return false;
      std::snprintf(digits, sizeof digits, "%d", int(saves_.live.localFlags[n]));
      out->Assign(digits);
      return true;
    case 'g':
      if (n < 0 || n >= int(std::size(system_.block.globalFlags))) return false;
      std::snprintf(digits, sizeof digits, "%d", int(system_.block.globalFlags[n]));
      out->Assign(digits);
      return true;
    default:
      return false;
  }
}

// Replaces the variable codes and the {alias} form; other codes pass through with their at sign
// for the layout to read. Inserted values aren't scanned again here, so codes inside them also
// wait for the layout. "@s012x" becomes string 12 followed by "x", and an index out of range
// inserts nothing.
void MessageWindow::ExpandTextVariables(String* out, const char* text) {
  std::string o;
  // Whole characters only, cut once the buffer is full.
  auto append = [&](const char* bytes, size_t n) {
    if (o.size() + n <= size_t(kMaxTextBytes)) o.append(bytes, n);
  };
  auto append_value = [&](char letter, int n) {
    String value;
    if (VariableValue(letter, n, &value) && value.Data()) {
      o.append(value.Data(), FitText(value.Data(), size_t(kMaxTextBytes) - o.size()));
    }
  };
  const char* p = text ? text : "";
  while (*p && o.size() < size_t(kMaxTextBytes)) {
    if (plat::IsLeadByte(*p)) {
      if (!p[1]) break;
      append(p, 2);
      p += 2;
      continue;
    }
    if (*p != '@') {
      append(p, 1);
      ++p;
      continue;
    }
    const char c = p[1];
    if (c == 's' || c == 'f' || c == 'g') {
      const Field f = ReadField(p + 2, 3);
      append_value(c, f.value);
      p += 2 + f.length;
      continue;
    }
    if (c == '{') {
      // Steps by whole characters because a Shift-JIS trail byte can equal "}". Without a closing
      // brace nothing is resolved and "@{" is copied as plain text.
      const char* close = p + 2;
      while (*close && *close != '}') close = plat::NextChar(close);
      if (*close == '}') {
        const std::string name(p + 2, size_t(close - (p + 2)));
        String target;
        Scenario().ResolveAlias(name.c_str(), &target);
        const char* t = target.Data() ? target.Data() : "";
        // The t[0] test comes first because strchr also finds the terminating NUL, which would
        // make an empty target look like a variable.
        const bool variable = t[0] && std::strchr("fsgFSG", t[0]);
        if (variable) {
          int n = 0;
          if (ParseAliasNumber(t + 1, &n)) append_value(char(t[0] | 0x20), n);
        } else {
          const std::string box = AliasErrorText(0) + name + AliasErrorText(1);
          plat::ShowMessageBox(box.c_str(), app_.Caption().Data(), plat::kMbIconWarning);
          Scenario().WriteAliasLog();
        }
        p = close + 1;
        continue;
      }
    }
    // Any other byte after the at sign is handled on its own.
    append(p, 1);
    ++p;
  }
  if (out) out->Assign(o.c_str());
}

void MessageWindow::FillLogFont(LogFont* out) const {
  if (!out) return;
  *out = font_desc_;
  out->height = layout_.font_size;
  out->width = layout_.font_size / 2;
  out->italic = layout_.italic;
  // Without full-colour drawing the font stays at weight 400, and the bold request survives in the
  // run record's own bold field.
  out->weight = layout_.bold && FullColourDrawing() ? 700 : 400;
  // Face 0 is the description's own face, so one face measures and renders.
  if (layout_.face_index > 0) CopyFaceName(out->face_name, FaceName(layout_.face_index));
}

// The list grows on demand and is reused by later layouts. Clearing ready on the next record marks
// the end of the characters until WriteGlyph fills it, so leftovers of a longer message aren't
// taken as new ones.
GlyphRecord* MessageWindow::NextGlyph(GlyphRecord* g) {
  if (!g->next) g->next = new (std::nothrow) GlyphRecord();
  if (!g->next) plat::FatalOutOfMemory();
  g->next->ready = 0;
  return g->next;
}

GlyphLineRecord* MessageWindow::NextLine(GlyphLineRecord* line) {
  if (!line->next) line->next = new (std::nothrow) GlyphLineRecord();
  if (!line->next) plat::FatalOutOfMemory();
  return line->next;
}

// Stores the run with the style now in layout_, so callers must close it before they change
// colour, size or face. The next run starts at text_x. An empty run still takes a record. The
// returned record keeps its old valid value until it is filled or Run clears it.
GlyphLineRecord* MessageWindow::CloseRun(GlyphLineRecord* line, int text_x, const char* run) {
  line->x = layout_.run_start_x;
  line->y = layout_.surface_y;
  layout_.run_start_x = text_x;
  if (!run) run = "";
  const size_t n = FitText(run, sizeof line->text - 1);
  std::memcpy(line->text, run, n);
  std::memset(line->text + n, 0, sizeof line->text - n);
  line->valid = 1;
  line->bold = layout_.bold;
  line->text_colour = layout_.text_colour;
  line->shadow_colour = layout_.shadow_colour;
  FillLogFont(&line->font);
  return NextLine(line);
}

// One layout: the text in a bounded copy of its own, the pens and the run.
class MessageWindow::Layout {
 public:
  Layout(MessageWindow& w, const char* text, int name_indent)
      : w_(w), s_(w.layout_), name_indent_(name_indent) {
    if (!text) text = "";
    const size_t n = FitText(text, kMaxTextBytes);
    std::memcpy(buf_, text, n);
    buf_[n] = 0;
  }

  // Each pass of the outer loop lays out one line. Only the horizontal pens are reset: surface_y,
  // pen_y and indent carry on from layout_, so the caller decides where the first line starts. At
  // the end of the text both vertical pens move down one line and the following run record is made
  // invalid to end the list.
  void Run(GlyphLineRecord* line, GlyphRecord* glyph) {
    line_ = line;
    glyph_ = glyph;
    glyph_->ready = 0;
    for (;;) {
      s_.run_start_x = 0;
      s_.pen_x = 0;
      text_x_ = 0;
      run_len_ = 0;
      Break brk = Break::kNone;
      while (brk == Break::kNone && At(pos_) && s_.indent + text_x_ < kRightMargin) {
        const uint8_t b = At(pos_);
        if (plat::IsLeadByte(b)) {
          PlaceChar(2);
        } else if (b == '@') {
          brk = Code();
        } else {
          brk = SingleByteWord();
        }
      }
      if (brk == Break::kNone) {
        if (!At(pos_)) {
          line_ = w_.CloseRun(line_, text_x_, RunText());
          s_.surface_y += s_.font_size;
          s_.pen_y += s_.font_size;
          line_->valid = 0;
          return;
        }
        // The line is full: one closing character may hang past the margin.
        if (plat::IsLeadByte(At(pos_)) && At(pos_ + 1) && IsKinsoku(At(pos_), At(pos_ + 1))) {
          PlaceChar(2);
        }
        brk = Break::kFull;
      }
      LineBreak(brk);
    }
  }

 private:
  enum class Break { kNone, kN, kFull, kWord, kM, kH, kP };

  // Reads past the buffer give 0, so looking one byte ahead at the end of the text acts like
  // meeting the NUL.
  uint8_t At(size_t i) const { return i < sizeof buf_ ? uint8_t(buf_[i]) : 0; }
  const char* RunText() {
    run_[run_len_] = 0;
    return run_;
  }
  plat::Font& MeasuringFont() {
    if (!w_.window_font_) {
      LogFont f;
      w_.FillLogFont(&f);
      w_.CreateFont(f);
    }
    return *w_.window_font_;
  }
  int Advance(uint32_t code, bool single) {
    return w_.CharAdvance(MeasuringFont(), code, nullptr, nullptr, single ? 1 : 0);
  }
  // Lines up the bottoms of mixed sizes, with large characters lowered by a tenth of their size.
  // For base 24, size 16 goes to pen_y + 8, and size 40 to pen_y - 16 + 4 = pen_y - 12.
  int VerticalY() const {
    if (s_.size_changed && s_.font_size != w_.base_font_size_) {
      int y = s_.pen_y + w_.base_font_size_ - s_.font_size;
      if (s_.font_size > w_.base_font_size_) y += s_.font_size / 10;
      return y;
    }
    return s_.pen_y;
  }
  void CloseRun() {
    line_ = w_.CloseRun(line_, text_x_, RunText());
    run_len_ = 0;
  }

  // Every field of the record is written: records are reused message after
  // message.
  void WriteGlyph(int width, const char* icon) {
    GlyphRecord& g = *glyph_;
    // The source position is where the run's text lies on its surface, without the indent; x and y
    // are where the character is shown. The two drift apart through the indent, icons and size
    // changes, so neither can be derived from the other.
    g.source_x = text_x_;
    g.source_y = s_.surface_y;
    g.width = width;
    g.height = s_.font_size;
    g.x = s_.pen_x + s_.indent;
    g.y = VerticalY();
    g.ready = 1;
    g.instant = s_.instant;
    g.text_colour = s_.text_colour;
    g.shadow_colour = s_.shadow_colour;
    g.wait = s_.glyph_wait;
    std::memset(g.icon_name, 0, sizeof g.icon_name);
    if (icon) {
      g.glyph_code = kGlyphPlain;
      std::memcpy(g.icon_name, icon, strnlen(icon, sizeof g.icon_name - 1));
    } else {
      g.glyph_code = s_.glyph_code;
      // The click-wait mark is used up by one character. An icon leaves it pending for the next
      // character.
      s_.glyph_code = kGlyphPlain;
    }
    glyph_ = w_.NextGlyph(glyph_);
  }

  // Lays out the character of n bytes at the position.
  void PlaceChar(size_t n) {
    const uint32_t code = n == 2 ? uint32_t(At(pos_)) << 8 | At(pos_ + 1) : At(pos_);
    const int width = Advance(code, n == 1);
    WriteGlyph(width, nullptr);
    // A run that would outgrow its record closes; the next one goes on.
    if (run_len_ + n > sizeof run_ - 1) CloseRun();
    std::memcpy(run_ + run_len_, buf_ + pos_, n);
    run_len_ += n;
    // The pens move last: the glyph written above, and a run closed for lack of room, must both
    // end or begin at this character's left edge.
    s_.pen_x += width;
    text_x_ += width;
    pos_ += n;
  }

  bool IsWordByte(uint8_t b) const { return b && b != ' ' && b != '@' && !plat::IsLeadByte(b); }
  bool IsSingleByte(uint8_t b) const { return b && b != '@' && !plat::IsLeadByte(b); }

  // Places one word with its trailing space, measuring the word beforehand. If 30 pixels are left
  // and the word needs 42, nothing is placed and pos_ stays, so the word starts the next line.
  Break SingleByteWord() {
    int word = 0;
    for (size_t p = pos_; IsWordByte(At(p)); ++p) word += Advance(At(p), true);
    if (s_.indent + text_x_ + word > kRightMargin) {
      // Only a line that already holds text may push the word down. On an empty line the same word
      // would fail again and again without pos_ moving.
      if (text_x_ > 0) return Break::kWord;
      // Wider than a whole line: it breaks at the margin.
      while (IsSingleByte(At(pos_)) && s_.indent + text_x_ < kRightMargin) {
        const bool space = At(pos_) == ' ';
        PlaceChar(1);
        if (space) break;
      }
      return Break::kNone;
    }
    do {
      const bool space = At(pos_) == ' ';
      PlaceChar(1);
      if (space) break;
    } while (IsSingleByte(At(pos_)));
    return Break::kNone;
  }

  void ChangeFont() {
    LogFont f;
    w_.FillLogFont(&f);
    w_.ChangeFont(f);
  }

  // Replaces the field just read with value, the rest of the text after it.
  void Insert(size_t rest, const String& value) {
    const size_t rest_len = std::strlen(buf_ + rest);
    const char* v = value.Data() ? value.Data() : "";
    // The value gets the room first and the tail is cut to what remains, both at whole characters.
    // pos_ already stands behind the field, so the value is laid out next, codes included. For
    // "@s001!" with value "Hi", "!" moves from 5 to 7 and "Hi" fills 5 and 6.
    const size_t v_len = MessageWindow::FitText(v, kMaxTextBytes - pos_);
    const size_t keep = MessageWindow::FitText(buf_ + rest, kMaxTextBytes - pos_ - v_len);
    // The tail must move before the value is copied over its old place, and the ranges can
    // overlap, hence memmove.
    std::memmove(buf_ + pos_ + v_len, buf_ + rest, std::min(keep, rest_len));
    std::memcpy(buf_ + pos_, v, v_len);
    buf_[pos_ + v_len + std::min(keep, rest_len)] = 0;
  }

  Break Code() {
    const TextCodeEntry* e = FindTextCode(buf_ + pos_ + 1);
    if (!e) {
      // The at sign goes; the byte after it is an ordinary character.
      ++pos_;
      // A second at sign is placed here, since Run would take it for the start of another code;
      // "@@" followed by an unknown letter shows one "@".
      if (At(pos_) == '@') PlaceChar(1);
      return Break::kNone;
    }
    // For "@wh30A" at position 10 the field starts at 13, has length 2, and layout goes on at 15
    // with "A".
    const size_t letters = e->letters_consumed ? std::strlen(e->letters) : 0;
    const size_t field_at = pos_ + 1 + letters;
    const Field f = e->digits ? ReadField(buf_ + field_at, e->digits) : Field{};
    const size_t after = field_at + f.length;
    pos_ = e->letters_consumed ? after : pos_ + 1;
    // Style codes close the run before touching the state, so the text in front of them keeps its
    // old look. Breaks return at once and leave the closing to LineBreak.
    switch (e->code) {
      case TextCode::kLineBreak:
        return Break::kN;
      case TextCode::kMessageBreak:
        s_.instant = 0;
        return Break::kM;
      case TextCode::kHalfLine:
        return Break::kH;
      case TextCode::kThirdLine:
        return Break::kP;
      case TextCode::kWait:
        CloseRun();
        s_.glyph_wait = f.value;
        break;
      case TextCode::kFace:
        CloseRun();
        // A face number beyond the loaded faces falls back to face 0.
        s_.face_index = f.value < w_.face_count_ ? f.value : 0;
        ChangeFont();
        break;
      case TextCode::kBold:
        CloseRun();
        s_.bold = 1;
        ChangeFont();
        break;
      case TextCode::kItalic:
        CloseRun();
        s_.italic = 1;
        break;
      case TextCode::kTextColour:
        CloseRun();
        s_.text_colour = ReadColour(buf_ + field_at, f.length);
        break;
      case TextCode::kShadowColour:
        CloseRun();
        s_.shadow_colour = ReadColour(buf_ + field_at, f.length);
        break;
      case TextCode::kCloseRun:
        CloseRun();
        break;
      case TextCode::kSize:
        CloseRun();
        // Moves the source rows down by the new size while pen_y stays, so the text is rendered
        // lower on the surface but continues on the same shown line.
        s_.surface_y += f.value;
        s_.font_size = f.value;
        s_.size_changed = 1;
        ChangeFont();
        break;
      case TextCode::kClickWait:
        CloseRun();
        s_.glyph_code = kGlyphClickWait;
        break;
      case TextCode::kReset:
        CloseRun();
        // Must come before font_size is restored: the step down uses the size of the text just
        // closed, 40 rather than a base of 24.
        s_.surface_y += s_.font_size;
        s_.text_colour = kDefaultTextColour;
        s_.shadow_colour = kDefaultShadowColour;
        s_.font_size = w_.base_font_size_;
        s_.bold = 0;
        s_.italic = 0;
        s_.glyph_wait = 0;
        s_.size_changed = 0;
        s_.face_index = 0;
        s_.glyph_code = kGlyphPlain;
        ChangeFont();
        break;
      case TextCode::kIcon: {
        std::snprintf(s_.pending_icon, sizeof s_.pending_icon, "p_gi%.*s", int(f.length),
                      buf_ + field_at);
        WriteGlyph(kIconSize, s_.pending_icon);
        s_.pending_icon[0] = 0;
        // Only the shown pen moves. An icon has no text in the run, so text_x_ and the source
        // positions after it stay put.
        s_.pen_x += kIconSize;
        break;
      }
      case TextCode::kStringVar:
      case TextCode::kLocalFlag:
      case TextCode::kGlobalFlag: {
        CloseRun();
        String value;
        const char letter = e->letters[0];
        // With an index out of range or the insertion limit reached, pos_ is already past the
        // field, so the code vanishes and the text goes on.
        if (insertions_ < kMaxInsertions && w_.VariableValue(letter, f.value, &value)) {
          ++insertions_;
          Insert(after, value);
        }
        break;
      }
    }
    return Break::kNone;
  }

  // The source rows step by the full font size for every break, so half and third lines don't
  // overlap on the surface. The shown step depends on the break: at size 24 it is 25 for kN, 26
  // for kFull, 24 for kWord and kM, 12 for kH and 8 for kP.
  void LineBreak(Break brk) {
    CloseRun();
    s_.surface_y += s_.font_size;
    const int size = s_.font_size;
    switch (brk) {
      case Break::kN:
        s_.pen_y += size + 1;
        break;
      case Break::kFull:
        s_.pen_y += size + 2;
        break;
      case Break::kWord:
        s_.pen_y += size;
        break;
      case Break::kM:
        s_.pen_y += size;
        return;
      case Break::kH:
        s_.pen_y += size / 2;
        return;
      case Break::kP:
        s_.pen_y += int(float(size) * 0.33333334f);
        return;
      case Break::kNone:
        return;
    }
    // Reached by kN, kFull and kWord only; the other breaks keep the indent they had. It is set
    // after a line ends, so the lines below an opening bracket start one bracket width in.
    s_.indent = name_indent_ == 1 ? Advance(kOpeningBracket, false) : 0;
  }

  MessageWindow& w_;
  LayoutState& s_;
  int name_indent_;
  char buf_[kTextBufferSize] = {};
  size_t pos_ = 0;
  int text_x_ = 0;
  char run_[kRunTextSize] = {};
  size_t run_len_ = 0;
  GlyphLineRecord* line_ = nullptr;
  GlyphRecord* glyph_ = nullptr;
  int insertions_ = 0;
};

void MessageWindow::LayoutText(const char* text, GlyphLineRecord* line, GlyphRecord* glyph,
                               int name_indent) {
  // Without both list heads nothing is laid out and layout_ stays as it was. Otherwise the pens
  // and style left in layout_ are where a following call carries on.
  if (!line || !glyph) return;
  Layout layout(*this, text, name_indent);
  layout.Run(line, glyph);
}
