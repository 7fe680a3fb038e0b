/*
 * Paints a string with settings held in a FontRecord: each draw builds a platform font from the
 * record, finds the pixels behind the drawing context and draws the string up to four times.
 * DrawOnSurface borrows a surface's context and hands it to TextOut, which does the painting. The
 * setters touch just the record, so a change shows at the next draw.
 */
#include "engine/text/gdi_font.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/graphics/surface.h"
#include "platform/display.h"
#include "platform/fatal.h"
#include "platform/font.h"
#include "platform/sjis.h"

namespace {

// "ＭＳ ゴシック" in Shift_JIS.
constexpr char kDefaultFace[] = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";

}  // namespace

plat::FontDesc FontDescOf(const LogFont& f) {
  plat::FontDesc d;
  d.height = f.height;
  d.width = f.width;
  d.escapement = f.escapement;
  d.orientation = f.orientation;
  d.weight = f.weight;
  d.italic = f.italic;
  d.underline = f.underline;
  d.strike_out = f.strike_out;
  d.charset = f.charset;
  std::memcpy(d.face, f.face_name, sizeof d.face);
  // SetRecord copies a caller's bytes unchecked, so the face name may arrive without its NUL; this
  // forces one into the last byte.
  d.face[sizeof d.face - 1] = 0;
  return d;
}

bool PixelBufferOf(plat::Dc* dc, plat::PixelBuffer* out) {
  if (!out) return false;
  const plat::DcPixels p = plat::PixelsOf(dc);
  if (!p.bits || p.width <= 0 || p.height <= 0) return false;
  if (p.bits_per_pixel == 32) {
    out->format = plat::PixelFormat::kXrgb8888;
    // The stride is in bytes and the pitch in pixels: 2560 bytes of 32-bit pixels give 640. Format
    // and pitch may already be written when a later test fails, so out is complete only on true.
    out->pitch = p.stride / 4;
  } else if (p.bits_per_pixel == 16) {
    out->format = plat::PixelFormat::kRgb555;
    out->pitch = p.stride / 2;
  } else {
    return false;  // text is drawn on 16- and 32-bit pictures only
  }
  if (out->pitch < p.width) return false;
  out->pixels = p.bits;
  out->width = p.width;
  out->height = p.height;
  return true;
}

void CopyFaceName(char (&field)[32], const char* text) {
  size_t n = 0;
  // Whole characters only: a lead byte is never kept without its trail.
  while (text[n]) {
    size_t len = plat::CharLength(text + n);
    // With 30 bytes kept and a two-byte character next, 32 exceeds 31 and the name stops at 30
    // bytes.
    if (n + len > kMaxFaceNameBytes) break;
    n += len;
  }
  std::memcpy(field, text, n);
  std::memset(field + n, 0, sizeof field - n);
}

GdiFont::GdiFont() : record_(new (std::nothrow) FontRecord) {
  if (!record_) plat::FatalOutOfMemory();
  SetDefaults(record_.get());
}

GdiFont::~GdiFont() = default;

EngineStatus GdiFont::SetDefaults(FontRecord* record) {
  if (!record) return kErrNull;
  std::memset(record, 0, sizeof *record);
  record->size = kFontRecordSize;
  record->font.height = 16;
  record->font.width = 8;
  record->font.weight = 400;
  record->font.charset = kShiftJisCharset;
  CopyFaceName(record->font.face_name, kDefaultFace);
  record->text_colour = 0xFFFFFF;
  record->shadow_colour = 0;
  record->shadow = 0;
  record->thicken = 1;
  return kOk;
}

EngineStatus GdiFont::Reset() { return SetDefaults(record_.get()); }

EngineStatus GdiFont::TextOut(plat::Dc* dc, int x, int y, const char* text) {
  if (!dc || !text) return kErrNull;
  const FontRecord& r = *record_;
  std::unique_ptr<plat::Font> font = plat::Fonts().Create(FontDescOf(r.font));
  plat::PixelBuffer buf;
  const size_t len = std::strlen(text);
  if (!PixelBufferOf(dc, &buf)) return kOk;  // nothing to draw on

  auto draw = [&](int dx, int dy, uint32_t colour) {
    font->DrawText(buf, dx, dy, text, len, colour);
  };
  // Both flags must equal exactly 1. The shadow goes first so that the text covers it where they
  // overlap.
  if (r.shadow == 1) {
    draw(x + 1, y + 1, r.shadow_colour);
    if (r.thicken == 1) draw(x + 2, y + 1, r.shadow_colour);
  }
  if (r.thicken == 1) draw(x + 1, y, r.text_colour);
  draw(x, y, r.text_colour);

  // A draw on the window's context shows at once; glyphs may overhang their
  // cells, so the rectangle is generous.
  plat::TextMetrics tm;
  font->Metrics(&tm);
  // Summed in 64 bits so that a long string cannot overflow before the clamp. With x 10, 4 bytes,
  // average width 8 and height 16, the rectangle runs from -6 to 60.
  int64_t right = int64_t(x) + int64_t(len) * tm.ave_char_width + 2 + tm.height;
  plat::PixelRect changed{int(std::max<int64_t>(int64_t(x) - tm.height, INT32_MIN)), y,
                          int(std::min<int64_t>(right, INT32_MAX)),
                          int(std::min<int64_t>(int64_t(y) + tm.height + 2, INT32_MAX))};
  plat::NotifyDrawn(dc, changed);
  return kOk;
}

EngineStatus GdiFont::DrawOnSurface(Surface* surface, int x, int y, const char* text) {
  if (!surface || !text) return kErrNull;
  if (!(surface->Flags() & kSurfaceHasDc)) return kErrNoDc;
  plat::Dc* dc = surface->GetDC();
  if (!dc) return kErrNoDc;
  EngineStatus drawn = TextOut(dc, x, y, text);
  // The context goes back even when the drawing failed; the drawing's error is then reported ahead
  // of the release's.
  EngineStatus released = surface->ReleaseDC();
  return drawn != kOk ? drawn : released;
}

EngineStatus GdiFont::SetRecord(const FontRecord* record) {
  if (!record) return kErrNull;
  if (record->size != kFontRecordSize) return kErrRecordSize;
  std::memcpy(record_.get(), record, sizeof *record);
  return kOk;
}

void GdiFont::SetCharSize(int n) {
  // 17 gives width 8 and height 17; 1 sets the height and keeps the old width, as half of it would
  // be 0.
  if (n > 1) record_->font.width = n / 2;
  if (n > 0) record_->font.height = n;
}

void GdiFont::SetSize(int width, int height) {
  if (width > 0) record_->font.width = width;
  if (height > 0) record_->font.height = height;
}

void GdiFont::SetFaceName(const char* text) {
  if (text) CopyFaceName(record_->font.face_name, text);
}

// Only the low byte is kept, here and in the next two setters, so 256 is stored as 0.
void GdiFont::SetItalic(int value) { record_->font.italic = uint8_t(value & 0xFF); }
void GdiFont::SetThicken(int value) { record_->thicken = uint8_t(value & 0xFF); }
void GdiFont::SetShadow(int value) { record_->shadow = uint8_t(value & 0xFF); }
void GdiFont::SetTextColour(uint32_t colour) { record_->text_colour = colour; }
void GdiFont::SetShadowColour(uint32_t colour) { record_->shadow_colour = colour; }
// The live record, still owned by this object: writes through the pointer skip SetRecord's size
// check and affect the next draw.
FontRecord* GdiFont::GetRecord() { return record_.get(); }
