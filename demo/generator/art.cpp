/*
 * Paints into a picture held as two parallel row-major arrays, colours and coverage, indexed by y
 * * width + x. Most shapes pass Shape a function giving the coverage at a point; it samples pixel
 * centres and hands the result to Blend. Text goes through WalkText, which steps over the
 * characters and passes each glyph on to be blended. Blend and Set ignore pixels outside the
 * picture, so painters may be given positions beyond its edges. The fonts and the list of
 * undrawable texts are shared by all pictures.
 */
#include "demo/generator/art.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/encoding.h"
#include "platform/font.h"

namespace demo {

// Clamps each channel before packing, so callers may overshoot: Rgb(300, -5, 16) gives 0xFF0010
// and nothing spills into a neighbouring channel.
uint32_t Rgb(int r, int g, int b) {
  auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
  return c(r) << 16 | c(g) << 8 | c(b);
}

uint32_t Mix(uint32_t a, uint32_t b, double t) {
  auto ch = [&](int s) {
    const double x = double((a >> s) & 255), y = double((b >> s) & 255);
    return int(std::lround(x + (y - x) * t));
  };
  return Rgb(ch(16), ch(8), ch(0));
}

// Cuts fractions off where Mix rounds: 255 at f = 0.5 becomes 127. Values past 255 stop there
// through Rgb.
uint32_t Scale(uint32_t c, double f) {
  return Rgb(int(((c >> 16) & 255) * f), int(((c >> 8) & 255) * f), int((c & 255) * f));
}

Art::Art(int width, int height, uint32_t colour, int alpha)
    : w_(width), h_(height), rgb_(size_t(width) * size_t(height), colour & 0xFFFFFF),
      a_(size_t(width) * size_t(height), uint8_t(alpha)) {}

void Art::Set(int x, int y, uint32_t colour, int alpha) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  const size_t i = size_t(y) * size_t(w_) + size_t(x);
  rgb_[i] = colour & 0xFFFFFF;
  a_[i] = uint8_t(std::clamp(alpha, 0, 255));
}

// Example: colour 200 with cover 128 over colour 100 with coverage 100. The old part keeps wd =
// 100 * 127 / 255 = 49, the new coverage is 177 and the channel becomes (25600 + 4900 + 88) / 177
// = 172.
void Art::Blend(int x, int y, uint32_t colour, int cover) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_ || cover <= 0) return;
  cover = std::min(cover, 255);
  const size_t i = size_t(y) * size_t(w_) + size_t(x);
  // Straight colours: the old colour counts with what still shows of it.
  const int wd = a_[i] * (255 - cover) / 255;
  const int out_a = cover + wd;
  // Nothing of the old pixel shows, so its colour must not tint the new one. This also stores
  // fully covering colours exactly.
  if (wd == 0) {
    rgb_[i] = colour & 0xFFFFFF;
    a_[i] = uint8_t(out_a);
    return;
  }
  const uint32_t d = rgb_[i];
  // Adding out_a / 2 rounds to the nearest value. out_a is at least 1 here, because a cover of 0
  // or less has already returned.
  auto ch = [&](int sh) {
    return uint32_t((int((colour >> sh) & 255) * cover + int((d >> sh) & 255) * wd + out_a / 2) / out_a) << sh;
  };
  rgb_[i] = ch(16) | ch(8) | ch(0);
  a_[i] = uint8_t(out_a);
}

void Art::Fill(Box b, uint32_t colour, int alpha) {
  for (int y = std::max(b.t, 0); y < std::min(b.b, h_); ++y)
    for (int x = std::max(b.l, 0); x < std::min(b.r, w_); ++x) Blend(x, y, colour, alpha);
}

// Dividing by the height less one lets the last row reach the bottom colour: five rows get t = 0,
// 0.25, 0.5, 0.75 and 1. The ramp is measured from the unclipped top, so a box partly outside the
// picture keeps its slope.
void Art::VGradient(Box b, uint32_t top, uint32_t bottom, int alpha) {
  for (int y = std::max(b.t, 0); y < std::min(b.b, h_); ++y) {
    const uint32_t c = Mix(top, bottom, b.H() > 1 ? double(y - b.t) / (b.H() - 1) : 0.0);
    for (int x = std::max(b.l, 0); x < std::min(b.r, w_); ++x) Blend(x, y, c, alpha);
  }
}

void Art::HGradient(Box b, uint32_t left, uint32_t right, int alpha) {
  for (int x = std::max(b.l, 0); x < std::min(b.r, w_); ++x) {
    const uint32_t c = Mix(left, right, b.W() > 1 ? double(x - b.l) / (b.W() - 1) : 0.0);
    for (int y = std::max(b.t, 0); y < std::min(b.b, h_); ++y) Blend(x, y, c, alpha);
  }
}

// The bounds only limit which pixels are tried; cov decides what is painted. They are widened by a
// pixel for soft edges that reach past the outline, then clipped to the picture.
template <class Coverage>
void Art::Shape(double l, double t, double r, double b, uint32_t colour, int alpha,
                Coverage cov) {
  const int x0 = std::max(int(std::floor(l)) - 1, 0), x1 = std::min(int(std::ceil(r)) + 1, w_);
  const int y0 = std::max(int(std::floor(t)) - 1, 0), y1 = std::min(int(std::ceil(b)) + 1, h_);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const double c = std::clamp(cov(x + 0.5, y + 0.5), 0.0, 1.0);
      if (c > 0) Blend(x, y, colour, int(std::lround(c * alpha)));
    }
  }
}

namespace {

// Signed distance from a point to the rounded outline: negative inside, 0 on the edge. In a 10 by
// 10 box with radius 2 the centre gives qx = qy = -3, so the result is 0 - 3 - 2 = -5.
double RoundBoxDistance(double px, double py, Box b, double radius) {
  const double cx = (b.l + b.r) / 2.0, cy = (b.t + b.b) / 2.0;
  // A radius above half the shorter side would make the straight part negative, so it is limited
  // to that half.
  radius = std::min({radius, b.W() / 2.0, b.H() / 2.0});
  const double qx = std::fabs(px - cx) - (b.W() / 2.0 - radius);
  const double qy = std::fabs(py - cy) - (b.H() / 2.0 - radius);
  const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - radius;
}

}  // namespace

void Art::RoundRect(Box b, double radius, uint32_t colour, int alpha) {
  // Coverage falls from 1 to 0 across one pixel: half a pixel inside gives 1, on the edge 0.5,
  // half a pixel outside 0. Straight sides on whole coordinates therefore stay sharp.
  Shape(b.l, b.t, b.r, b.b, colour, alpha,
        [&](double x, double y) { return 0.5 - RoundBoxDistance(x, y, b, radius); });
}

// Works like RoundRect but has its own loop, since Shape takes one colour and here each row has
// another.
void Art::RoundRectVGradient(Box b, double radius, uint32_t top, uint32_t bottom, int alpha) {
  for (int y = std::max(b.t, 0); y < std::min(b.b, h_); ++y) {
    const uint32_t c = Mix(top, bottom, b.H() > 1 ? double(y - b.t) / (b.H() - 1) : 0.0);
    for (int x = std::max(b.l, 0); x < std::min(b.r, w_); ++x) {
      const double cov = std::clamp(0.5 - RoundBoxDistance(x + 0.5, y + 0.5, b, radius), 0.0, 1.0);
      if (cov > 0) Blend(x, y, c, int(std::lround(cov * alpha)));
    }
  }
}

void Art::RoundFrame(Box b, double radius, double thickness, uint32_t colour, int alpha) {
  Shape(b.l, b.t, b.r, b.b, colour, alpha, [&](double x, double y) {
    const double d = RoundBoxDistance(x, y, b, radius);
    // The smaller of the outer and inner edge coverage, so the band lies wholly inside the box.
    // With thickness 2, d = -1 is fully covered and d = -2 is half covered.
    return std::min(0.5 - d, 0.5 + d + thickness);
  });
}

void Art::Ellipse(double cx, double cy, double rx, double ry, uint32_t colour, int alpha) {
  Shape(cx - rx, cy - ry, cx + rx, cy + ry, colour, alpha, [&](double x, double y) {
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    // Exact for a circle. For unequal radii it approximates the distance, and the soft edge grows
    // wider towards the ends of the longer axis. Both radii must be non-zero.
    return 0.5 - (std::sqrt(dx * dx + dy * dy) - 1.0) * std::min(rx, ry);
  });
}

void Art::Ring(double cx, double cy, double r, double thickness, uint32_t colour, int alpha) {
  Shape(cx - r - thickness, cy - r - thickness, cx + r + thickness, cy + r + thickness, colour,
        alpha, [&](double x, double y) {
          const double d = std::hypot(x - cx, y - cy);
          // r is the middle of the band: r = 10 with thickness 4 has its half-covered edges at 8
          // and 12.
          return 0.5 - (std::fabs(d - r) - thickness / 2);
        });
}

void Art::Line(double x0, double y0, double x1, double y1, double thickness, uint32_t colour,
               int alpha) {
  const double half = thickness / 2;
  Shape(std::min(x0, x1) - half, std::min(y0, y1) - half, std::max(x0, x1) + half,
        std::max(y0, y1) + half, colour, alpha, [&](double x, double y) {
          const double vx = x1 - x0, vy = y1 - y0;
          const double len2 = vx * vx + vy * vy;
          // The nearest point of the segment, as a fraction of its length. Clamping it gives round
          // ends, and a line of no length becomes a dot.
          const double t = len2 > 0 ? std::clamp(((x - x0) * vx + (y - y0) * vy) / len2, 0.0, 1.0) : 0;
          return 0.5 - (std::hypot(x - (x0 + t * vx), y - (y0 + t * vy)) - half);
        });
}

void Art::Polygon(const std::vector<std::pair<double, double>>& pts, uint32_t colour, int alpha) {
  if (pts.size() < 3) return;
  double top = 1e9, bottom = -1e9;
  for (auto [x, y] : pts) top = std::min(top, y), bottom = std::max(bottom, y);
  const int y0 = std::max(int(std::floor(top)), 0), y1 = std::min(int(std::ceil(bottom)), h_);
  std::vector<double> cover(size_t(w_) + 1);
  std::vector<double> xs;
  for (int y = y0; y < y1; ++y) {
    std::fill(cover.begin(), cover.end(), 0.0);
    // Four sub-rows a pixel, each filled between its even-odd crossings with
    // exact horizontal coverage.
    for (int sub = 0; sub < 4; ++sub) {
      const double sy = y + (sub + 0.5) / 4;
      xs.clear();
      for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        const auto [xi, yi] = pts[i];
        const auto [xj, yj] = pts[j];
        // Counts an edge only when its ends lie on different sides of the sub-row. A corner
        // exactly on it is then not counted twice, and level edges are left out, so the division
        // never meets zero.
        if ((yi > sy) != (yj > sy)) xs.push_back(xi + (sy - yi) * (xj - xi) / (yj - yi));
      }
      std::sort(xs.begin(), xs.end());
      for (size_t k = 0; k + 1 < xs.size(); k += 2) {
        const double a = std::clamp(xs[k], 0.0, double(w_)), b = std::clamp(xs[k + 1], 0.0, double(w_));
        // Adds the overlap of the span with each pixel, a quarter per sub-row: a span from 2.25 to
        // 4.5 gives pixels 2, 3 and 4 the shares 0.75, 1 and 0.5, each divided by 4.
        for (int x = int(a); x < w_ && x < b; ++x) {
          cover[size_t(x)] += (std::min(b, x + 1.0) - std::max(a, double(x))) / 4;
        }
      }
    }
    for (int x = 0; x < w_; ++x)
      if (cover[size_t(x)] > 0) Blend(x, y, colour, int(std::lround(std::min(cover[size_t(x)], 1.0) * alpha)));
  }
}

void Art::Blossom(double cx, double cy, double r, uint32_t colour, int alpha) {
  Shape(cx - r, cy - r, cx + r, cy + r, colour, alpha, [&](double x, double y) {
    const double a = std::atan2(y - cy, x - cx);
    // The outline swings between 0.55 r and r. The absolute cosine of 2.5 a peaks every 72
    // degrees, which makes five petals, one of them pointing right.
    const double edge = r * (0.55 + 0.45 * std::fabs(std::cos(2.5 * a)));
    return 0.5 - (std::hypot(x - cx, y - cy) - edge);
  });
}

namespace {

// Creates a font on first use and keeps it for each size and weight, so returned references stay
// valid while the program runs.
plat::Font& FontOf(int px, bool bold) {
  static std::map<std::pair<int, bool>, std::unique_ptr<plat::Font>> fonts;
  auto& slot = fonts[{px, bold}];
  if (!slot) {
    plat::FontDesc d;
    d.height = px;
    d.width = px / 2;
    d.weight = bold ? 700 : 400;
    d.charset = 128;
    std::string face;
    plat::Utf8ToCp932("ＭＳ ゴシック", face);
    face.copy(d.face, sizeof d.face - 1);
    slot = plat::Fonts().Create(d);
  }
  return *slot;
}

std::vector<std::string>& Undrawable() {
  static std::vector<std::string> texts;
  return texts;
}

// Calls draw(code, pen x) for every character; returns the advance.
template <class Draw>
int WalkText(const std::string& utf8, int px, bool bold, Draw draw) {
  std::string sjis;
  if (!plat::Utf8ToCp932(utf8, sjis)) {
    // Recorded on every walk, measuring included, so one text can be listed several times.
    Undrawable().push_back(utf8);
    return 0;
  }
  plat::Font& font = FontOf(px, bold);
  int pen = 0;
  for (size_t i = 0; i < sjis.size(); ++i) {
    const uint8_t c = uint8_t(sjis[i]);
    uint32_t code = c;
    // A lead byte takes the next byte with it as one character. The bytes 0xA0 to 0xDF between the
    // two ranges stand alone, and the length test keeps a lead byte at the end from reading past
    // it.
    if (((c >= 0x81 && c <= 0x9F) || c >= 0xE0) && i + 1 < sjis.size()) {
      code = uint32_t(c) << 8 | uint8_t(sjis[++i]);
    }
    plat::GlyphMetrics gm;
    const uint32_t need = font.GlyphOutlineGray(code, &gm, 0, nullptr);
    if (need != plat::kGlyphError && need > 0) draw(font, code, gm, need, pen);
    // A glyph without an advance still moves the pen: at px = 24 by 24 for a two-byte code and by
    // 12 for a single byte.
    pen += gm.cell_inc_x > 0 ? gm.cell_inc_x : (code > 0xFF ? px : px / 2);
  }
  return pen;
}

}  // namespace

const std::vector<std::string>& UndrawableTexts() { return Undrawable(); }

// Measures with the same walk that Text draws with, so the width equals the advance Text returns.
int Art::TextWidth(const std::string& utf8, int px, bool bold) {
  return WalkText(utf8, px, bold, [](plat::Font&, uint32_t, const plat::GlyphMetrics&, uint32_t, int) {});
}

int Art::Text(int x, int y, const std::string& utf8, int px, uint32_t colour, uint32_t shadow,
              bool bold) {
  plat::TextMetrics tm;
  FontOf(px, bold).Metrics(&tm);
  std::vector<uint8_t> bits;
  auto pass = [&](int ox, int oy, uint32_t c) {
    return WalkText(utf8, px, bold, [&](plat::Font& font, uint32_t code, const plat::GlyphMetrics& gm,
                                        uint32_t need, int pen) {
      bits.assign(need, 0);
      plat::GlyphMetrics g2;
      if (font.GlyphOutlineGray(code, &g2, need, bits.data()) == plat::kGlyphError) return;
      // Glyph rows are padded to a multiple of four bytes: 13 pixels take 16.
      const int pitch = int((gm.black_box_x + 3) & ~3u);
      // y is the top of the cell; adding the ascent reaches the baseline, from which the glyph's
      // origin is measured upwards.
      const int left = x + ox + pen + gm.origin_x, top = y + oy + tm.ascent - gm.origin_y;
      for (int row = 0; row < int(gm.black_box_y); ++row)
        for (int col = 0; col < int(gm.black_box_x); ++col) {
          const int level = bits[size_t(row) * size_t(pitch) + size_t(col)];
          if (level) Blend(left + col, top + row, c, std::min(255, level * 4));
        }
    });
  };
  // The shadow goes first so that the text covers it.
  if (shadow != kNoShadow) pass(1, 1, shadow);
  return pass(0, 0, colour);
}

void Art::TextCentred(Box b, const std::string& utf8, int px, uint32_t colour, uint32_t shadow,
                      bool bold) {
  const int w = TextWidth(utf8, px, bold);
  // Text larger than the box gives a negative offset and sticks out on both sides.
  Text(b.l + (b.W() - w) / 2, b.t + (b.H() - px) / 2, utf8, px, colour, shadow, bold);
}

void Art::Paste(const Art& src, int x, int y) {
  for (int j = 0; j < src.h_; ++j)
    for (int i = 0; i < src.w_; ++i) Blend(x + i, y + j, src.At(i, j), src.AlphaAt(i, j));
}

void Art::PutSprite(const Art& src, int x, int y, int mask_x, int mask_y) {
  for (int j = 0; j < src.h_; ++j)
    for (int i = 0; i < src.w_; ++i) {
      const int a = src.AlphaAt(i, j);
      Set(x + i, y + j, a ? src.At(i, j) : 0);
      // The multiplication repeats the coverage in all three channels: 128 becomes 0x808080.
      Set(mask_x + i, mask_y + j, uint32_t(a) * 0x010101u);
    }
}

void Art::PutKeyed(const Art& src, int x, int y) {
  for (int j = 0; j < src.h_; ++j)
    for (int i = 0; i < src.w_; ++i)
      Set(x + i, y + j, src.AlphaAt(i, j) >= 128 ? src.At(i, j) : 0xFF00FF);
}

// The result has the full size of the box; whatever lies outside this picture stays black with
// coverage 0.
Art Art::Crop(Box b) const {
  Art out(b.W(), b.H(), 0, 0);
  for (int j = 0; j < b.H(); ++j)
    for (int i = 0; i < b.W(); ++i) {
      const int x = b.l + i, y = b.t + j;
      if (x >= 0 && y >= 0 && x < w_ && y < h_) out.Set(i, j, At(x, y), AlphaAt(x, y));
    }
  return out;
}

void Art::Darken(Box b, double f) {
  for (int y = std::max(b.t, 0); y < std::min(b.b, h_); ++y)
    for (int x = std::max(b.l, 0); x < std::min(b.r, w_); ++x) {
      const size_t i = size_t(y) * size_t(w_) + size_t(x);
      rgb_[i] = Scale(rgb_[i], f);
    }
}

}  // namespace demo
