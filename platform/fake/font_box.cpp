/*
 * Draws text as solid rectangles, so a test can work out every filled pixel by hand. Create hands
 * out a font that keeps a raw pointer to its BoxFonts, which must outlive it: each draw is
 * appended to the shared list, and the font's constructor and destructor move the alive count.
 * Drawing, widths, metrics and outlines all use the one cell size that the two static functions
 * derive from the description.
 */
#include "platform/fake/font_box.h"

#include <algorithm>
#include <cstring>

#include "platform/sjis.h"

namespace plat::fake {
namespace {

bool IsBlank(uint32_t code) { return code == 0x20 || code == 0x8140; }

class BoxFont : public Font {
 public:
  BoxFont(BoxFonts* owner, const FontDesc& desc)
      : owner_(owner), desc_(desc), h_(BoxFonts::CellHeight(desc)), w_(BoxFonts::CellWidth(desc)) {
    ++owner_->alive;
  }
  ~BoxFont() override { --owner_->alive; }

  void DrawText(const PixelBuffer& dst, int x, int y, const char* text, size_t len,
                uint32_t colour) override {
    if (!text) return;
    owner_->draws.push_back({desc_, x, y, std::string(text, len), colour});
    uint32_t pixel = ColourToPixel(colour, dst.format);
    int64_t pen = x;
    size_t i = 0;
    while (i < len) {
      // A lead byte at the very end counts as one byte, so the read stays within len. With w = 8,
      // a one-byte letter drawn at x = 0 fills columns 0 to 7, and a two-byte character after it
      // fills 8 to 23.
      size_t n = (IsLeadByte(text[i]) && i + 1 < len) ? 2 : 1;
      uint32_t code = n == 2 ? (uint8_t(text[i]) << 8 | uint8_t(text[i + 1])) : uint8_t(text[i]);
      int cw = w_ * int(n);
      if (!IsBlank(code)) Fill(dst, pen, y, cw, h_, pixel);
      pen += cw;
      i += n;
    }
  }

  bool CharAbcWidths(uint32_t first, uint32_t last, AbcWidth* out) override {
    if (!out || last < first) return false;
    for (uint32_t c = first; c <= last; ++c) out[c - first] = {0, uint32_t(Advance(c)), 0};
    return true;
  }

  void Metrics(TextMetrics* out) override {
    if (!out) return;
    *out = {};
    out->height = h_;
    out->ascent = h_;
    out->ave_char_width = w_;
    out->max_char_width = 2 * w_;
    out->weight = desc_.weight;
    out->italic = desc_.italic;
    out->underlined = desc_.underline;
    out->struck_out = desc_.strike_out;
    out->charset = desc_.charset;
  }

  uint32_t GlyphOutlineGray(uint32_t code, GlyphMetrics* gm, uint32_t size,
                            void* buffer) override {
    int adv = Advance(code);
    GlyphMetrics m;
    m.cell_inc_x = int16_t(adv);
    uint32_t need = 0;
    if (IsBlank(code) || adv <= 0 || h_ <= 0) {
      // A blank reports a 1 x 1 box but needs no bytes, so the buffer is left alone.
      m.black_box_x = m.black_box_y = 1;
    } else {
      m.black_box_x = uint32_t(adv);
      m.black_box_y = uint32_t(h_);
      m.origin_y = h_;
      // Rows are padded to a multiple of 4 bytes: a 10 x 20 cell has a pitch of 12 and needs 240.
      need = ((m.black_box_x + 3) & ~3u) * m.black_box_y;
    }
    // Filled in before the buffer checks, so a size query with a null buffer also gets the
    // metrics.
    if (gm) *gm = m;
    if (!buffer || need == 0) return need;
    if (size < need) return kGlyphError;
    auto* p = static_cast<uint8_t*>(buffer);
    uint32_t pitch = (m.black_box_x + 3) & ~3u;
    std::memset(p, 0, need);
    for (uint32_t row = 0; row < m.black_box_y; ++row)
      std::memset(p + row * pitch, 64, m.black_box_x);
    return need;
  }

 private:
  int Advance(uint32_t code) const { return code > 0xFF ? 2 * w_ : w_; }

  static void Fill(const PixelBuffer& dst, int64_t x, int64_t y, int w, int h, uint32_t pixel) {
    if (!dst.pixels) return;
    // Clipping in 64 bits keeps a far-off pen from overflowing; x = -3 with w = 8 fills columns 0
    // to 4. The pitch counts pixels, not bytes.
    int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    int64_t x1 = std::min<int64_t>(x + w, dst.width), y1 = std::min<int64_t>(y + h, dst.height);
    for (int64_t row = y0; row < y1; ++row) {
      for (int64_t col = x0; col < x1; ++col) {
        size_t at = size_t(row) * size_t(dst.pitch) + size_t(col);
        if (dst.format == PixelFormat::kRgb555)
          static_cast<uint16_t*>(dst.pixels)[at] = uint16_t(pixel);
        else
          static_cast<uint32_t*>(dst.pixels)[at] = pixel;
      }
    }
  }

  BoxFonts* owner_;
  FontDesc desc_;
  int h_;
  int w_;
};

}  // namespace

int BoxFonts::CellHeight(const FontDesc& desc) {
  if (desc.height == 0) return 16;
  // Negating INT32_MIN would overflow; such a height is no real size anyway.
  return desc.height < 0 ? int(std::min<int64_t>(-int64_t(desc.height), 0x7FFF))
                         : std::min(desc.height, 0x7FFF);
}

int BoxFonts::CellWidth(const FontDesc& desc) {
  // A height of -24 without a width gives 12; a height of 1 gives 0, which draws nothing.
  return desc.width > 0 ? std::min(desc.width, 0x7FFF) : CellHeight(desc) / 2;
}

std::unique_ptr<Font> BoxFonts::Create(const FontDesc& desc) {
  ++created;
  return std::make_unique<BoxFont>(this, desc);
}

}  // namespace plat::fake
