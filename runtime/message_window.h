// The message window: the message font and its face list, the colours, the
// text surface the laid-out runs are rendered into, the chains of laid-out
// runs and characters, typing onto the screen, the 51-entry backlog with the
// save comment, and the backlog view.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/string.h"
#include "engine/graphics/rect.h"
#include "engine/text/gdi_font.h"
#include "platform/font.h"

class AnimeOverlay;
class Canvas;
class ChoiceWindow;
class FontList;
class GameApp;
class InputState;
class SaveSlots;
class Surface;
class SystemData;

// One laid-out character or inline icon.
struct GlyphRecord {
  int32_t source_x;  // cell in the text surface
  int32_t source_y;
  int32_t width;
  int32_t height;
  int32_t x;  // relative to the text rectangle
  int32_t y;
  int32_t ready;  // 0 on the record after the last character
  int32_t instant;
  uint32_t text_colour;  // COLORREF
  uint32_t shadow_colour;
  int32_t wait;        // ms handed to the game screen after this character
  int32_t glyph_code;  // 15, or 13 for a click wait after this character
  char icon_name[263];
  GlyphRecord* next;
};

// One run: a stretch of one line in one font and one pair of colours.
struct GlyphLineRecord {
  int32_t x;  // in the text surface
  int32_t y;
  uint32_t text_colour;
  uint32_t shadow_colour;
  char text[120];
  LogFont font;
  int32_t bold;
  int32_t valid;  // 0 on the record after the last run
  GlyphLineRecord* next;
};

class MessageWindow {
 public:
  static constexpr int kMaxFaces = 100;
  static constexpr int kBacklogSize = 51;
  static constexpr int kRightMargin = 920;
  static constexpr int kTextBufferSize = 1000;   // expansion and layout, NUL included
  static constexpr int kChoiceTextSize = 200;    // display text of a picked choice
  static constexpr int kRunTextSize = 120;
  static constexpr int kIconSize = 26;
  static constexpr int kMessageOffset = 50;      // the body typed after the name block
  static constexpr int kTextSurfaceWidth = 1014;
  static constexpr int kTextSurfaceHeight = 444;
  static constexpr int kPlateSize = 256;
  static constexpr uint32_t kDefaultTextColour = 0xFFFFFF;
  static constexpr uint32_t kDefaultShadowColour = 0x444444;
  static constexpr int kGlyphPlain = 15;
  static constexpr int kGlyphClickWait = 13;

  MessageWindow(GameApp& app, SystemData& system, SaveSlots& saves, InputState& input,
                AnimeOverlay& overlay, ChoiceWindow& choice, FontList& fonts);
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;
  virtual ~MessageWindow();

  // Surfaces, chains, the face list, "fonttype.txt", the font.
  void Init();
  // Surfaces back to the device, the backlog and both chains freed.
  void Release();

  // Fonts. --------------------------------------------------------------
  void ResetFont();
  // The size the next ResetFont describes (the scenario's font commands).
  void SetFontSize(int size) { layout_.font_size = size; }
  void SetFaceName(const char* name);
  void SelectFace(int index);
  void SetFont(const char* name);
  void AddFaceName(const char* name);
  // The font that measures the layout (the one selected into the text
  // surface's context).
  void CreateFont(const LogFont& font);
  void DeleteFont();
  void ChangeFont(const LogFont& font);
  // The description with the layout state's size, italic, weight and face.
  void FillLogFont(LogFont* out) const;

  // Colours. ------------------------------------------------------------
  // 0..4; other values are ignored.
  void SetColorIndex(int n);
  void ApplyColors();

  // Drawing. ------------------------------------------------------------
  // Types the next character of the entry (below 0: the last shown) onto
  // target; 1 while characters remain, 0 when done or nothing to draw.
  int DrawText(Canvas* target, int entry, int backlog);
  void DrawFrame(Canvas* target);
  // Rewinds the drawing; a rectangle replaces the text rectangle.
  void SetTextRect(const Rect* rect);
  void DrawSubmenu(Canvas* target);
  void DrawTextRuns(int entry);
  // Renders text with grey-level glyphs of font into surface (a 32-bit
  // mask), the cell tops at y.
  void RenderString(plat::Font& font, int x, int y, const char* text, Canvas* surface);
  void ClearTextSurface();

  // Text (expansion and layout). ---------------------------------------
  // out := text with its variable references replaced; at most 999 bytes.
  // The text itself is never written.
  void ExpandTextVariables(String* out, const char* text);
  // Lays out text (at most 999 bytes are read) into the chains from the
  // given records; name_indent 1 with a speaker name, -1 without.
  void LayoutText(const char* text, GlyphLineRecord* line, GlyphRecord* glyph, int name_indent);
  // Advance of one character in font; code is the byte or lead << 8 |
  // trail. glyph_size receives the grey bitmap's size in full colour.
  int CharAdvance(plat::Font& font, uint32_t code, plat::AbcWidth* abc, uint32_t* glyph_size,
                  int single_byte);
  // Bytes of whole characters of text that fit into limit; a lead byte
  // before the NUL ends the text.
  static size_t FitText(const char* text, size_t limit);
  // Closes the run into line and returns the record after it.
  GlyphLineRecord* CloseRun(GlyphLineRecord* line, int text_x, const char* run);

  // Backlog. ------------------------------------------------------------
  // Pushes a message; name_out (may be null) receives the speaker name,
  // empty for a thought in parentheses.
  void AddMessage(const char* voice, const char* name, const char* text, String* name_out);
  void SetBacklogEntry(const char* voice, const char* name, const char* text);
  void ClearBacklog();
  // 1 laid out, -1 outside 0..50 or neither name nor text.
  int ShowBacklogEntry(int index);
  void PlayBacklogVoice(int index);
  void OpenBacklogView();
  void CloseBacklogView();
  void DrawBacklogPage();
  void DrawBacklogHover(Canvas* target, int hovered);
  void ScrollBacklogBack();
  void PlayBacklogRowVoice(int id);

  // State read by the screens, the overlay and tests. -------------------
  int Visible() const { return visible_; }
  int LastShownEntry() const { return last_shown_; }
  const LogFont& FontDescription() const { return font_desc_; }
  int BaseFontSize() const { return base_font_size_; }
  int FontSize() const { return layout_.font_size; }
  const Rect& WindowRect() const { return window_rect_; }
  const Rect& TextRect() const { return text_rect_; }
  int ColorIndex() const { return colour_index_; }
  const char* FaceName(int i) const;
  int FaceCount() const { return face_count_; }
  int FaceIndex() const { return face_index_; }
  GlyphRecord* FirstGlyph() const { return first_glyph_; }
  GlyphLineRecord* FirstLine() const { return first_line_; }
  GlyphRecord* DrawingCursor() const { return cursor_; }
  Canvas* TextSurface() const { return text_surface_; }
  const char* BacklogVoice(int i) const { return BacklogField(voices_, i); }
  const char* BacklogName(int i) const { return BacklogField(names_, i); }
  const char* BacklogText(int i) const { return BacklogField(texts_, i); }
  int ViewPosition() const { return view_position_; }
  void SetViewPosition(int v) { view_position_ = v; }
  int ViewEntryCount() const { return view_entry_count_; }
  uint32_t TextPlateColour() const { return text_plate_colour_; }
  uint32_t ShadowPlateColour() const { return shadow_plate_colour_; }

 private:
  // The layout state the text codes change.
  struct LayoutState {
    int run_start_x = 0;
    int surface_y = 0;
    int pen_x = 0;
    int pen_y = 0;
    int indent = 0;
    int font_size = 20;
    int bold = 0;
    uint8_t italic = 0;
    int instant = 0;
    uint32_t text_colour = kDefaultTextColour;
    uint32_t shadow_colour = 0x888888;
    int size_changed = 0;
    int glyph_code = kGlyphPlain;
    int glyph_wait = 0;
    int face_index = 0;
    char pending_icon[272] = {};
  };
  class Layout;
  friend class Layout;

  static const char* BacklogField(char* const (&field)[kBacklogSize], int i) {
    return i >= 0 && i < kBacklogSize ? field[i] : nullptr;
  }
  bool FullColourDrawing() const;
  // The colours of set n (3 and 4 read set 0): text and shadow of the message
  // being played (first = 0) or of older entries (first = 2).
  uint32_t SetColour(int which) const;
  void DrawCharacter(Canvas* target, const GlyphRecord& g, int offset, uint32_t text, uint32_t shadow);
  void DrawIcon(Canvas* target, const GlyphRecord& g, int offset);
  void PlaceCursor(const GlyphRecord& g, int offset);
  void ReadFontSettings();
  void WriteFontList();
  void ResetLayoutState();
  void FreeChains();
  GlyphRecord* NextGlyph(GlyphRecord* g);
  GlyphLineRecord* NextLine(GlyphLineRecord* line);
  // The expansion's value of a variable code ('s', 'f' or 'g' with n);
  // false when n is out of range.
  bool VariableValue(char letter, int n, String* out) const;
  void SetSaveComment(const char* name, const char* text);
  void LayOutEntry(const char* display, int name_indent, int index);
  void RegisterBacklogAreas();
  bool HasVoice(int i) const;

  GameApp& app_;
  SystemData& system_;
  SaveSlots& saves_;
  InputState& input_;
  AnimeOverlay& overlay_;
  ChoiceWindow& choice_;
  FontList& fonts_;

  int last_shown_ = 0;
  LogFont font_desc_{};
  int base_font_size_ = 20;
  Rect window_rect_{0, 616, 1024, 768};
  Rect text_rect_{10, 620, 1024, 768};
  Surface* backlog_parts_ = nullptr;
  Canvas* backlog_page_ = nullptr;
  Canvas* text_surface_ = nullptr;
  Canvas* shadow_plate_ = nullptr;
  Canvas* text_plate_ = nullptr;
  Surface* icon_surface_ = nullptr;
  int colour_index_ = 0;
  char* voices_[kBacklogSize] = {};
  char* names_[kBacklogSize] = {};
  char* texts_[kBacklogSize] = {};
  GlyphLineRecord* first_line_ = nullptr;
  GlyphRecord* first_glyph_ = nullptr;
  GlyphRecord* cursor_ = nullptr;
  LayoutState layout_;
  String faces_[kMaxFaces];
  int face_count_ = 1;
  int face_index_ = 0;
  std::unique_ptr<plat::Font> window_font_;
  uint32_t fill_colour_ = 0xFF000000;
  uint32_t shadow_plate_colour_ = kDefaultShadowColour;
  uint32_t text_plate_colour_ = kDefaultTextColour;
  int view_position_ = 0;
  int view_entry_count_ = 0;
  int visible_ = 1;
};
