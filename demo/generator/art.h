// A small painter for the sample game's pictures: colour plus coverage per
// pixel, shapes with soft edges, gradients and Japanese text from the
// platform's fonts. Colours are 0x00RRGGBB.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plat {
class Font;
}

namespace demo {

struct Box {
  int l, t, r, b;  // right and bottom exclusive
  int W() const { return r - l; }
  int H() const { return b - t; }
};

uint32_t Rgb(int r, int g, int b);
uint32_t Mix(uint32_t a, uint32_t b, double t);  // t = 0 gives a
uint32_t Scale(uint32_t c, double f);             // brighten (> 1) or darken

// Texts given to Art::Text that have no Shift_JIS form (and were not drawn).
const std::vector<std::string>& UndrawableTexts();

class Art {
 public:
  Art(int width, int height, uint32_t colour = 0, int alpha = 255);
  int Width() const { return w_; }
  int Height() const { return h_; }
  uint32_t At(int x, int y) const { return rgb_[size_t(y) * size_t(w_) + size_t(x)]; }
  int AlphaAt(int x, int y) const { return a_[size_t(y) * size_t(w_) + size_t(x)]; }
  const std::vector<uint32_t>& Pixels() const { return rgb_; }

  // Source-over of one colour with coverage 0..255.
  void Blend(int x, int y, uint32_t colour, int cover);
  // Writes colour and coverage as they are.
  void Set(int x, int y, uint32_t colour, int alpha = 255);

  void Fill(Box b, uint32_t colour, int alpha = 255);
  void VGradient(Box b, uint32_t top, uint32_t bottom, int alpha = 255);
  void HGradient(Box b, uint32_t left, uint32_t right, int alpha = 255);
  void RoundRect(Box b, double radius, uint32_t colour, int alpha = 255);
  void RoundRectVGradient(Box b, double radius, uint32_t top, uint32_t bottom, int alpha = 255);
  void RoundFrame(Box b, double radius, double thickness, uint32_t colour, int alpha = 255);
  void Ellipse(double cx, double cy, double rx, double ry, uint32_t colour, int alpha = 255);
  void Ring(double cx, double cy, double r, double thickness, uint32_t colour, int alpha = 255);
  void Line(double x0, double y0, double x1, double y1, double thickness, uint32_t colour,
            int alpha = 255);
  // A filled polygon (even-odd), corners in pixel coordinates.
  void Polygon(const std::vector<std::pair<double, double>>& pts, uint32_t colour,
               int alpha = 255);
  // Five-petal blossom.
  void Blossom(double cx, double cy, double r, uint32_t colour, int alpha = 255);

  // Text in the Japanese gothic face, cell height px; returns the advance.
  // A shadow colour other than kNoShadow is drawn one pixel right and down.
  static constexpr uint32_t kNoShadow = 0xFFFFFFFFu;
  int Text(int x, int y, const std::string& utf8, int px, uint32_t colour,
           uint32_t shadow = kNoShadow, bool bold = false);
  static int TextWidth(const std::string& utf8, int px, bool bold = false);
  // Centred in the box (vertically by the cell height).
  void TextCentred(Box b, const std::string& utf8, int px, uint32_t colour,
                   uint32_t shadow = kNoShadow, bool bold = false);

  // src over this picture at (x, y).
  void Paste(const Art& src, int x, int y);
  // src's colours at (x, y) made opaque, its coverage as a grey mask at
  // (mask_x, mask_y); where the coverage is 0 the colour is black.
  void PutSprite(const Art& src, int x, int y, int mask_x, int mask_y);
  // src's colours where its coverage is at least half, magenta elsewhere.
  void PutKeyed(const Art& src, int x, int y);
  // A copy of a part.
  Art Crop(Box b) const;
  // Multiplies every colour channel by f (the coverage stays).
  void Darken(Box b, double f);

 private:
  template <class Coverage>
  void Shape(double l, double t, double r, double b, uint32_t colour, int alpha, Coverage cov);
  int w_, h_;
  std::vector<uint32_t> rgb_;
  std::vector<uint8_t> a_;
};

}  // namespace demo
