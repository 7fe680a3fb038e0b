// The per-pixel kernels of the colour and blend operations, kept apart from
// the drivers so the hot ones can be tuned. Each equals, pixel for pixel,
// the plain formula it is documented with.
#pragma once
#include <cstdint>

#include "engine/graphics/raster.h"

namespace raster {

// ---- RGB555 ---------------------------------------------------------------

// The alpha table sliced at one level per channel: [d * 32 + s].
struct AlphaLevels555 {
  int kr, kg, kb;  // the 5-bit levels
  uint8_t r[1024], g[1024], b[1024];
  AlphaLevels555(const uint8_t* alpha, uint32_t level_colour);
};

// The two-dimensional blend tables.
enum class Op555 { kAdd, kSubtract, kMultiply, kScreen };

// table[d][k] per channel, k the 5-bit colour channels.
void ColourOp555(const Area<uint16_t>& a, Op555 op, int kr, int kg, int kb);
// table[d][s] per channel.
void PairOp555(const BlitRows<uint16_t>& r, Op555 op);
// floor(12 r / 31) + (g >> 1) + (b >> 3), as grey.
void GreyWeighted555(const Area<uint16_t>& a);
// (r + g + b) / 3, as grey.
void GreyAverage555(const Area<uint16_t>& a);
// The sepia weights 0.3f, 0.59f and 0.11f are exact multiples of 2^-27;
// these are they times 2^27, so the weighted sum is an integer over 2^27.
constexpr uint32_t kSepiaRed = 40265320, kSepiaGreen = 79188456, kSepiaBlue = 14763950;

uint16_t Sepia555(uint16_t p);
void Sepia555Area(const Area<uint16_t>& a);
// alpha[d][s][level]; with keyed, source pixels equal to key are skipped.
void BlendConstant555(const BlitRows<uint16_t>& r, const AlphaLevels555& levels, bool keyed,
                      uint16_t key);
// alpha[d][s][m].
void BltMasked555(const BlitRows<uint16_t>& r);
// crossfade[d][s][m].
void BltMaskedCrossfade555(const BlitRows<uint16_t>& r);

// ---- 32-bit ---------------------------------------------------------------

// Channel k of a COLORREF in pixel order: the k values for blue, green, red.
struct Levels32 {
  int b, g, r;
  explicit Levels32(uint32_t colorref)
      : b(int((colorref >> 16) & 0xFF)), g(int((colorref >> 8) & 0xFF)), r(int(colorref & 0xFF)) {}
};

void AddColour32(const Area<uint32_t>& a, Levels32 k);       // min(d + k, 255)
void SubtractColour32(const Area<uint32_t>& a, Levels32 k);  // max(d - k, 0)
void ScreenColour32(const Area<uint32_t>& a, Levels32 k);    // d + (255 - d) k / 256
void MultiplyColour32(const Area<uint32_t>& a, Levels32 k);  // d k / 256
void GreyWeighted32(const Area<uint32_t>& a);  // 3 r / 8 + g / 2 + b / 8, as grey
uint32_t Sepia32(uint32_t p);
void Sepia32Area(const Area<uint32_t>& a);
void GreyAverage32(const Area<uint32_t>& a);  // (r + g + b) / 3, as grey
void BltAdd32(const BlitRows<uint32_t>& r);       // min(d + s, 255)
void BltSubtract32(const BlitRows<uint32_t>& r);  // max(d - s, 0)
void BltMultiply32(const BlitRows<uint32_t>& r);  // d s / 256
// (s k + d (255 - k)) / 256; with keyed, source pixels equal to key skipped.
void BlendConstant32(const BlitRows<uint32_t>& r, Levels32 k, bool keyed, uint32_t key);
// (d (255 - m) + s m) / 256 where the whole mask pixel is not 0.
void BltMasked32(const BlitRows<uint32_t>& r);
// m' = trunc(m opacity); (d (255 - m') + s m') / 256 everywhere.
void BltMaskedOpacity32(const BlitRows<uint32_t>& r, double opacity);
// t = (d (255 - m) + s m) / 256; s t / 256.
void BltMaskedMultiply32(const BlitRows<uint32_t>& r);
// (d s / 255) (255 - m) / 255 + s m / 255.
void BltMaskedCrossfade32(const BlitRows<uint32_t>& r);

// dodge(x, y) = min(255, trunc((x + 1) / (256 - y) * 255)).
int Dodge(int x, int y);
void BltLayerBlend32(const BlitRows<uint32_t>& r, bool keyed, uint32_t key);
void ColourDodge32(const Area<uint32_t>& a, Levels32 k);
void BltDodgeMasked32(const BlitRows<uint32_t>& r);
void BltOverlay32(const BlitRows<uint32_t>& r);

}  // namespace raster

namespace raster {

// Row kernels shared by both formats.
void FillRow(uint16_t* d, int64_t n, uint16_t value);
void FillRow(uint32_t* d, int64_t n, uint32_t value);
// d[i] := s[i] unless s[i] equals key.
void KeyedRow(uint16_t* d, const uint16_t* s, int n, uint16_t key);
void KeyedRow(uint32_t* d, const uint32_t* s, int n, uint32_t key);
// d[i] := s[i] where bit (i mod 4) of set is 1; d and s do not overlap.
void PatternRow(uint16_t* d, const uint16_t* s, int n, unsigned set);
void PatternRow(uint32_t* d, const uint32_t* s, int n, unsigned set);
// sums[x] += channel of row[x], for the three channels.
void AddChannels(const uint16_t* row, int n, uint32_t* r, uint32_t* g, uint32_t* b);
void AddChannels(const uint32_t* row, int n, uint32_t* r, uint32_t* g, uint32_t* b);
// sums[x] := the sum of channel of the rows' x-th pixels, for the three
// channels, over the given rows of the area; the caller keeps the sums
// below 65536.
void SumColumns(const Area<uint16_t>& rows, uint16_t* r, uint16_t* g, uint16_t* b);
void SumColumns(const Area<uint32_t>& rows, uint16_t* r, uint16_t* g, uint16_t* b);
// The same sums packed into one word per column, red | green << 16 | blue
// << 32, so that words of neighbouring columns add up in one step while
// their red and green sums stay below 65536.
void SumColumns(const Area<uint16_t>& rows, uint64_t* words);
void SumColumns(const Area<uint32_t>& rows, uint64_t* words);

// Columns [first, end) of one row of the rotation, each inside the picture:
// out[j] := in(trunc(ax[j] - vs), trunc(ay[j] + vc)), out being the row's
// column 0; in's pitch times its height is below 2^31.
void RotateRow(const Area<const uint16_t>& in, const double* ax, const double* ay, double vs,
               double vc, int first, int end, uint16_t* out);
void RotateRow(const Area<const uint32_t>& in, const double* ax, const double* ay, double vs,
               double vc, int first, int end, uint32_t* out);

// The box blur of step 1, row by row, for windows whose sums stay below
// 65536, in one plane of 16-bit column sums per channel.
// Each channel's column sum gets the channel of add[i] and loses that of
// drop[i] (either may be null); no sum leaves 0..65535.
void SlideChannels(const uint16_t* add, const uint16_t* drop, int n, uint16_t* r, uint16_t* g,
                   uint16_t* b);
void SlideChannels(const uint32_t* add, const uint32_t* drop, int n, uint16_t* r, uint16_t* g,
                   uint16_t* b);
// out[x] := per channel floor(window / count), the window the sum of the
// column sums max(0, x - rad) .. min(n, x + rad + 1) and mul[x] =
// ceil(2^shift / count) with the shift of the format below. Exact for
// windows of at most 2025 samples (RGB555) or 225 samples (32-bit).
constexpr int kBlurShift555 = 27;
constexpr int kBlurShift32 = 24;
void BoxDivide(const uint16_t* r, const uint16_t* g, const uint16_t* b, int n, int rad,
               const uint32_t* mul, uint16_t* out);
void BoxDivide(const uint16_t* r, const uint16_t* g, const uint16_t* b, int n, int rad,
               const uint32_t* mul, uint32_t* out);
// Whether BoxDivideNarrow serves this radius on this CPU (radius 1 and 2
// with AVX2); it then takes also mul16[x] = ceil(2^(16 + k) / count), k
// from NarrowBlurShift. RGB555 windows (at most 25 samples of 31, counts
// from 4) need no extra bits; 32-bit windows of 9 and 25 samples of 255
// need 1 and 3. r, g and b hold 16 zeros before column 0 and from column n
// on, so that windows at the ends of the row are summed like the others.
constexpr int kBlurPlanePad = 16;
constexpr int NarrowBlurShift(int rad, bool rgb555) { return rgb555 ? 0 : rad == 1 ? 1 : 3; }
bool NarrowBoxDivide(int rad);
void BoxDivideNarrow(const uint16_t* r, const uint16_t* g, const uint16_t* b, int n, int rad,
                     const uint32_t* mul, const uint16_t* mul16, uint16_t* out);
void BoxDivideNarrow(const uint16_t* r, const uint16_t* g, const uint16_t* b, int n, int rad,
                     const uint32_t* mul, const uint16_t* mul16, uint32_t* out);

}  // namespace raster
