// The typesetter of short marked-up Shift_JIS texts (titles, captions, save
// comments, choice texts): lines between two margins, closing punctuation
// hanging past the right one, Latin words wrapped whole, "@" codes for font,
// colours, margins, pen and spacing, and 100 reusable text slots. It draws
// through a GdiFont onto a DIB canvas of its own, cleared to a key colour so
// callers can copy the text with that key left out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/status.h"
#include "engine/core/string.h"
#include "engine/text/gdi_font.h"

class Canvas;
class DisplayDevice;

constexpr uint16_t kTextLayoutStateSize = 96;

struct TextLayoutState {
  uint16_t size;  // always 96
  uint16_t reserved;
  FontRecord font;  // its height and width are the layout's h and w
  uint32_t key_colour;
  uint16_t x;
  uint16_t y;  // top of the first line before drawing, baseline while drawing
  uint16_t left_margin;
  uint16_t right_margin;
  uint16_t line_height;
  uint16_t line_gap;
};
static_assert(sizeof(TextLayoutState) == kTextLayoutStateSize);
static_assert(offsetof(TextLayoutState, font) == 4);
static_assert(offsetof(TextLayoutState, key_colour) == 80);
static_assert(offsetof(TextLayoutState, x) == 84);
static_assert(offsetof(TextLayoutState, left_margin) == 88);
static_assert(offsetof(TextLayoutState, line_height) == 92);

class TextLayout {
 public:
  static constexpr uint16_t kKinsokuHanging = 0x0001;
  static constexpr uint16_t kWordWrap = 0x0100;
  static constexpr int kSlotCount = 100;

  TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;
  virtual ~TextLayout();

  // Takes the text, with every string-slot reference expanded.
  virtual void SetText(const char* text);
  // Lays out the next run into the line buffer.
  virtual void LayoutLine();
  // kErrNotAtCode when the position is not at an "@"; else applies the code
  // there.
  virtual EngineStatus ParseControlCode();
  // count characters from pos as a decimal number, non-digits counting as 0.
  virtual int ReadDecimal(size_t pos, int count);
  // Six hexadecimal characters RRGGBB from pos as a COLORREF.
  virtual uint32_t ReadColour(size_t pos);
  virtual void ReservedHook();
  // 1 when the Latin word at the position should move to the next line.
  virtual int WordWouldOverflow();
  virtual void Rewind();
  virtual void StartLine();
  virtual void NewLine();
  virtual void AfterDrawText();
  // Draws text at the pen with the current font and advances the pen.
  virtual void DrawLine(const char* text);

  // kErrNull null device, kErrArgument a size below 1, kErrNoSurface when the
  // device gives no canvas.
  virtual EngineStatus Attach(DisplayDevice* device, int width, int height);
  // Empties the slots and gives the surface back to the device.
  virtual void Release();
  // Empties the slots and forgets the surface of a device that is gone
  // (which took its surfaces with it).
  void Abandon();
  virtual void SetFlags(uint16_t flags);
  virtual Canvas* GetSurface();
  virtual EngineStatus GetDefaultState(TextLayoutState* out);
  virtual void ResetState();
  // kErrNull null, kErrRecordSize a size field other than 96.
  virtual EngineStatus SetState(const TextLayoutState* state);
  virtual void SetDefaultKinsoku();
  // kErrNull null; kErrArgument empty, odd length or a pair not starting with
  // a lead byte.
  virtual EngineStatus SetKinsoku(const char* text);
  virtual EngineStatus ClearAndDrawAll(const char* text);
  // kErrNoSurface without a surface.
  virtual EngineStatus Clear();
  virtual EngineStatus DrawAll(const char* text);
  virtual EngineStatus DrawText(const char* text);
  // Character-by-character display.
  virtual EngineStatus BeginTyping(const char* text);
  virtual EngineStatus AppendText(const char* text);
  // kErrNoDirectory without text; kOk otherwise (at the end the finished flag
  // is set).
  virtual EngineStatus TypeNextChar();
  virtual int IsFinished();

  // For tests and callers that inspect a drawing.
  uint16_t Flags() const { return flags_; }
  const TextLayoutState& CurrentState() const { return current_; }
  const TextLayoutState& InitialState() const { return initial_; }
  const char* Text() const { return text_.Data() ? text_.Data() : ""; }
  const char* Slot(int n) const { return n >= 0 && n < kSlotCount ? slots_[n] : nullptr; }
  const std::string& Kinsoku() const { return kinsoku_; }

 private:
  // The byte at i of the text, 0 at and past its end.
  uint8_t At(size_t i) const;
  size_t TextLength() const;
  // pos advanced by whole characters until n bytes are passed, never past
  // the end of the text.
  size_t Skip(size_t pos, size_t n) const;
  int H() const { return current_.font.font.height; }
  int W() const { return current_.font.font.width; }
  int SurfaceWidth() const;
  bool IsKinsoku(uint8_t lead, uint8_t trail) const;
  void SetSlot(int n, const char* text, size_t len);
  void ClearSlots();
  void ParseSlotDefinition(size_t at);

  uint16_t flags_ = kKinsokuHanging | kWordWrap;
  std::string kinsoku_;
  size_t word_end_ = 0;
  size_t position_ = 0;
  size_t typing_line_start_ = 0;
  size_t typing_position_ = 0;
  String text_;
  String line_;
  int finished_ = 0;
  int break_ = 0;
  int32_t extra_spacing_ = 0;
  TextLayoutState initial_{};
  TextLayoutState current_{};
  char* slots_[kSlotCount] = {};
  DisplayDevice* device_ = nullptr;
  Canvas* surface_ = nullptr;
  GdiFont font_;
};
