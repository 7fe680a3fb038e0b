// Drawing a string in one font description with an optional one-pixel drop
// shadow and thickening (the text drawn twice, one pixel apart), on a drawing
// context or on a surface that has one. The font is made and deleted around
// every draw; the platform caches behind it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/status.h"
#include "platform/font.h"

namespace plat {
class Dc;
}
class Surface;

// The font description in LOGFONTA's field order and sizes.
struct LogFont {
  int32_t height;
  int32_t width;
  int32_t escapement;
  int32_t orientation;
  int32_t weight;
  uint8_t italic;
  uint8_t underline;
  uint8_t strike_out;
  uint8_t charset;
  uint8_t out_precision;
  uint8_t clip_precision;
  uint8_t quality;
  uint8_t pitch_and_family;
  char face_name[32];  // Shift_JIS, NUL-terminated
};
static_assert(sizeof(LogFont) == 60);
static_assert(offsetof(LogFont, weight) == 16);
static_assert(offsetof(LogFont, italic) == 20);
static_assert(offsetof(LogFont, face_name) == 28);

constexpr uint8_t kShiftJisCharset = 128;
constexpr uint16_t kFontRecordSize = 76;

struct FontRecord {
  uint16_t size;  // always 76
  uint16_t reserved;
  LogFont font;
  uint32_t text_colour;    // COLORREF 0x00BBGGRR
  uint32_t shadow_colour;  // COLORREF
  uint8_t shadow;          // 1 = draw the shadow
  uint8_t thicken;         // 1 = thicken
  uint16_t reserved2;
};
static_assert(sizeof(FontRecord) == kFontRecordSize);
static_assert(offsetof(FontRecord, font) == 4);
static_assert(offsetof(FontRecord, text_colour) == 64);
static_assert(offsetof(FontRecord, shadow_colour) == 68);
static_assert(offsetof(FontRecord, shadow) == 72);
static_assert(offsetof(FontRecord, thicken) == 73);

// The longest face name kept: the field holds 31 bytes and the NUL.
constexpr size_t kMaxFaceNameBytes = 31;

// Copies text into a face name field of 32 bytes, cut at 31 bytes on a
// character boundary. Shared with the other users of LogFont.
void CopyFaceName(char (&field)[32], const char* text);

// What the platform's fonts are made from (CreateFontIndirectA's argument).
plat::FontDesc FontDescOf(const LogFont& font);
// The pixels of a drawing context as the fonts draw on them; false when it
// has none or they are neither RGB555 nor 32-bit.
bool PixelBufferOf(plat::Dc* dc, plat::PixelBuffer* out);

class GdiFont {
 public:
  GdiFont();
  GdiFont(const GdiFont&) = delete;
  GdiFont& operator=(const GdiFont&) = delete;
  virtual ~GdiFont();

  // kErrNull for a null context or text; otherwise draws shadow, thickening
  // and text as the flags ask and returns kOk.
  virtual EngineStatus TextOut(plat::Dc* dc, int x, int y, const char* text);
  // kErrNull null surface or text; kErrNoDc when the surface has no drawing
  // context.
  virtual EngineStatus DrawOnSurface(Surface* surface, int x, int y, const char* text);
  // Fills record with the defaults; kErrNull for null.
  virtual EngineStatus SetDefaults(FontRecord* record);
  virtual EngineStatus Reset();
  // kErrNull null, kErrRecordSize when the size field is not 76; else copies
  // all 76 bytes.
  virtual EngineStatus SetRecord(const FontRecord* record);
  // n > 1: width := n / 2; n > 0: height := n.
  virtual void SetCharSize(int n);
  // Each set only when greater than 0.
  virtual void SetSize(int width, int height);
  virtual void SetFaceName(const char* text);
  virtual void SetItalic(int value);
  virtual void SetThicken(int value);
  virtual void SetShadow(int value);
  virtual void SetTextColour(uint32_t colour);
  virtual void SetShadowColour(uint32_t colour);
  virtual FontRecord* GetRecord();

 private:
  std::unique_ptr<FontRecord> record_;
};
