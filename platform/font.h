// Fonts and text output (CreateFontIndirectA, TextOutA, GetCharABCWidthsA,
// GetTextMetricsA, GetGlyphOutlineA, EnumFontFamiliesA). Text and face names
// are Shift_JIS; the service converts at its own edge. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

enum class PixelFormat : uint8_t {
  kRgb555,    // 16-bit words, red in bits 10-14, bit 15 clear
  kXrgb8888,  // 32-bit words 0x00RRGGBB
};

// A plain view of pixels to draw into; rows run top-down, pitch in pixels.
struct PixelBuffer {
  void* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
  PixelFormat format = PixelFormat::kXrgb8888;
};

// The parts of a LOGFONTA the system fills in.
struct FontDesc {
  int32_t height = 0;  // > 0 cell height, < 0 character (em) height, 0 default
  int32_t width = 0;   // half-width advance; 0 = the face's own aspect
  int32_t escapement = 0;
  int32_t orientation = 0;
  int32_t weight = 0;  // 700 and above is bold
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strike_out = 0;
  uint8_t charset = 0;
  char face[32] = {};  // Shift_JIS, NUL-terminated
};

// GetTextMetricsA's answer, the fields the system reads.
struct TextMetrics {
  int32_t height = 0;
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t internal_leading = 0;
  int32_t external_leading = 0;
  int32_t ave_char_width = 0;
  int32_t max_char_width = 0;
  int32_t weight = 0;
  uint8_t italic = 0;
  uint8_t underlined = 0;
  uint8_t struck_out = 0;
  uint8_t charset = 0;
};

struct AbcWidth {
  int32_t a = 0;
  uint32_t b = 0;
  int32_t c = 0;
};

// GLYPHMETRICS: origin y is the top of the black box above the baseline.
struct GlyphMetrics {
  uint32_t black_box_x = 0;
  uint32_t black_box_y = 0;
  int32_t origin_x = 0;
  int32_t origin_y = 0;
  int16_t cell_inc_x = 0;
  int16_t cell_inc_y = 0;
};

// GDI_ERROR of GetGlyphOutlineA.
constexpr uint32_t kGlyphError = 0xFFFFFFFFu;

// Font types of the face list (EnumFontFamiliesA's FontType bits).
constexpr uint32_t kRasterFontType = 1;
constexpr uint32_t kDeviceFontType = 2;
constexpr uint32_t kTrueTypeFontType = 4;

struct FaceInfo {
  std::string name;  // Shift_JIS
  uint32_t type = 0;
};

// A realised font (an HFONT). Character codes are the byte of a single-byte
// character or, for a two-byte one, lead byte << 8 | trail byte.
class Font {
 public:
  virtual ~Font() = default;

  // TextOutA with a transparent background and top-left alignment: draws the
  // len bytes of text with the top of the cell at y, aliased (every pixel is
  // the colour or untouched), clipped to the buffer. colour is a COLORREF
  // (0x00BBGGRR). Each byte advances the pen by the half-width advance.
  virtual void DrawText(const PixelBuffer& dst, int x, int y, const char* text, size_t len,
                        uint32_t colour) = 0;

  // GetCharABCWidthsA for the codes first..last (out holds last - first + 1).
  virtual bool CharAbcWidths(uint32_t first, uint32_t last, AbcWidth* out) = 0;

  virtual void Metrics(TextMetrics* out) = 0;

  // GetGlyphOutlineA with GGO_GRAY8_BITMAP and the identity matrix: levels
  // 0..64, rows padded to 4 bytes. Returns the bytes the bitmap needs (0 for
  // a blank, whose black box is 1 x 1); with a buffer, fills it and returns
  // the same, or kGlyphError when size is too small.
  virtual uint32_t GlyphOutlineGray(uint32_t code, GlyphMetrics* gm, uint32_t size,
                                    void* buffer) = 0;
};

class FontService {
 public:
  virtual ~FontService() = default;
  // CreateFontIndirectA: never null; a face that is not installed falls back
  // to the default Japanese face.
  virtual std::unique_ptr<Font> Create(const FontDesc& desc) = 0;
  // EnumFontFamiliesA over every family.
  virtual std::vector<FaceInfo> Families() = 0;
};

// FreeType and fontconfig unless a test installed another service.
FontService& Fonts();
void SetFonts(FontService* service);  // nullptr restores the real one

// Converts a COLORREF to a pixel of the format.
uint32_t ColourToPixel(uint32_t colorref, PixelFormat format);

}  // namespace plat
