// Canvases: surfaces that draw. Every raster operation takes each surface's
// pixels through GetBits, gives them back with ReleaseBits and returns a
// status. Colours are COLORREF values (0x00BBGGRR); level colours are ordered
// the same way. Source, mask and rotation destination must have the pixel
// type of the canvas (kErrPixelType otherwise); a null one gives kErrNull.
#pragma once
#include <cstdint>

#include "engine/graphics/rect.h"
#include "engine/graphics/surface.h"

class Canvas : public Surface {
 public:
  using Surface::Surface;

  // The abstract classes have no pixels.
  void* GetBits() override {
    last_error_ = kErrNotAtCode;
    return nullptr;
  }
  int64_t ByteSize() override { return 0; }
  int GetDepthCode() override { return 0; }

  // The memory context of a DIB canvas (null for heap memory); the display
  // device presents the primary canvas through it.
  virtual plat::Dc* GetDrawDC() = 0;
  virtual EngineStatus ReleaseDrawDC() = 0;

  // One-surface operations; a null rect is the whole canvas, others are
  // clipped to it.
  virtual EngineStatus FillRect(uint32_t colour, const Rect* rect) = 0;
  // kErrNoRows when the clipped rectangle has no rows.
  virtual EngineStatus FrameRect(uint32_t colour, const Rect* rect) = 0;
  virtual EngineStatus AddColour(uint32_t colour, const Rect* rect) = 0;
  virtual EngineStatus SubtractColour(uint32_t colour, const Rect* rect) = 0;
  virtual EngineStatus ScreenColour(uint32_t colour, const Rect* rect) = 0;
  virtual EngineStatus MultiplyColour(uint32_t colour, const Rect* rect) = 0;
  virtual EngineStatus GreyAverage(const Rect* rect) = 0;
  virtual EngineStatus GreyWeighted(const Rect* rect) = 0;
  // kErrArgument when block is below 1; a step below 1 counts as 1.
  virtual EngineStatus Mosaic(int block, const Rect* rect, int step, int origin_x,
                              int origin_y) = 0;
  // Box blur of source into this canvas over rect. kErrArgument when radius
  // is below 1.
  virtual EngineStatus Blur(int radius, Surface* source, const Rect* rect, int step) = 0;
  virtual EngineStatus Sepia(const Rect* rect) { return kOk; }
  // Rotates this canvas about its centre into destination (nearest pixel).
  virtual EngineStatus Rotate(Surface* destination, float angle, int unused) { return kOk; }

  // Two-surface operations: source pixel (left + i, top + j) of the clipped
  // source rect meets pixel (dx + i, dy + j) of this canvas; a null source
  // rect is the whole source. kErrClipNegative when the clipped width and
  // height are both negative.
  virtual EngineStatus Blt(int dx, int dy, Surface* source, const Rect* source_rect) = 0;
  virtual EngineStatus BltKeyed(int dx, int dy, Surface* source, const Rect* source_rect,
                                uint32_t key) = 0;
  virtual EngineStatus BltKeyedChecker(int dx, int dy, Surface* source, const Rect* source_rect,
                                       uint32_t key) = 0;
  virtual EngineStatus BltKeyedBlend(int dx, int dy, Surface* source, const Rect* source_rect,
                                     uint32_t key, uint32_t level_colour) = 0;
  virtual EngineStatus BltChecker(int dx, int dy, Surface* source, const Rect* source_rect) = 0;
  // BltPattern for each level first..end-1; kErrArgument when first > end.
  virtual EngineStatus BltPatternRange(int dx, int dy, Surface* source, const Rect* source_rect,
                                       int first, int end) = 0;
  // One pixel of every 4 x 4 cell; kErrArgument for a level outside 0..15.
  virtual EngineStatus BltPattern(int dx, int dy, Surface* source, const Rect* source_rect,
                                  int level) = 0;
  virtual EngineStatus BltAdd(int dx, int dy, Surface* source, const Rect* source_rect) = 0;
  virtual EngineStatus BltSubtract(int dx, int dy, Surface* source, const Rect* source_rect) = 0;
  virtual EngineStatus BltMultiply(int dx, int dy, Surface* source, const Rect* source_rect) = 0;
  virtual EngineStatus BltAlphaLevel(int dx, int dy, Surface* source, const Rect* source_rect,
                                     int level) = 0;
  virtual EngineStatus BltAlpha(int dx, int dy, Surface* source, const Rect* source_rect,
                                uint32_t level_colour) = 0;
  virtual EngineStatus BltHalf(int dx, int dy, Surface* source, const Rect* source_rect) = 0;

  // Masked operations: mask pixel (mask_x + i, mask_y + j) goes with source
  // pixel (left + i, top + j).
  virtual EngineStatus BltMasked(int dx, int dy, Surface* source, const Rect* source_rect,
                                 Surface* mask, int mask_x, int mask_y) = 0;
  // The opacity is clamped to 0..1.
  virtual EngineStatus BltMaskedOpacity(int dx, int dy, Surface* source, const Rect* source_rect,
                                        Surface* mask, int mask_x, int mask_y,
                                        float opacity) = 0;
  virtual EngineStatus BltMaskedMultiply(int dx, int dy, Surface* source,
                                         const Rect* source_rect, Surface* mask, int mask_x,
                                         int mask_y) = 0;
  virtual EngineStatus BltMaskedCrossfade(int dx, int dy, Surface* source,
                                          const Rect* source_rect, Surface* mask, int mask_x,
                                          int mask_y) = 0;
  // Copies where the mask's blue channel equals level.
  virtual EngineStatus BltRule(int dx, int dy, Surface* source, const Rect* source_rect,
                               Surface* rule, int mask_x, int mask_y, int level) = 0;

  // Dodge and overlay blends (32-bit canvases only).
  virtual EngineStatus BltLayerBlend(int dx, int dy, Surface* source, const Rect* source_rect) {
    return kOk;
  }
  virtual EngineStatus BltColourDodge(int dx, int dy, Surface* source, const Rect* source_rect,
                                      uint32_t key) {
    return kOk;
  }
  // The area is rect's size placed at (x, y), clipped to the canvas; a null
  // rect is the canvas's size. kErrClipNegative when the width and height are
  // both negative.
  virtual EngineStatus ColourDodge(int x, int y, uint32_t colour, const Rect* rect) {
    return kOk;
  }
  virtual EngineStatus BltDodgeMasked(int dx, int dy, Surface* source, const Rect* source_rect,
                                      Surface* mask, int mask_x, int mask_y) {
    return kOk;
  }
  virtual EngineStatus BltOverlay(int dx, int dy, Surface* source, const Rect* source_rect,
                                  Surface* mask, int mask_x, int mask_y) {
    return kOk;
  }
};

// RGB555 canvases: red in bits 10-14, green 5-9, blue 0-4; blends go through
// the process-wide tables of blend_tables.h, built by the first construction.
class Canvas16 : public Canvas {
 public:
  explicit Canvas16(DisplayDevice* device);

  EngineStatus FillRect(uint32_t colour, const Rect* rect) override;
  EngineStatus FrameRect(uint32_t colour, const Rect* rect) override;
  EngineStatus AddColour(uint32_t colour, const Rect* rect) override;
  EngineStatus SubtractColour(uint32_t colour, const Rect* rect) override;
  EngineStatus ScreenColour(uint32_t colour, const Rect* rect) override;
  EngineStatus MultiplyColour(uint32_t colour, const Rect* rect) override;
  EngineStatus GreyAverage(const Rect* rect) override;
  EngineStatus GreyWeighted(const Rect* rect) override;
  EngineStatus Mosaic(int block, const Rect* rect, int step, int origin_x, int origin_y) override;
  EngineStatus Blur(int radius, Surface* source, const Rect* rect, int step) override;
  EngineStatus Sepia(const Rect* rect) override;
  EngineStatus Rotate(Surface* destination, float angle, int unused) override;
  EngineStatus Blt(int dx, int dy, Surface* source, const Rect* source_rect) override;
  EngineStatus BltKeyed(int dx, int dy, Surface* source, const Rect* source_rect,
                        uint32_t key) override;
  EngineStatus BltKeyedChecker(int dx, int dy, Surface* source, const Rect* source_rect,
                               uint32_t key) override;
  EngineStatus BltKeyedBlend(int dx, int dy, Surface* source, const Rect* source_rect,
                             uint32_t key, uint32_t level_colour) override;
  EngineStatus BltChecker(int dx, int dy, Surface* source, const Rect* source_rect) override;
  EngineStatus BltPatternRange(int dx, int dy, Surface* source, const Rect* source_rect, int first,
                               int end) override;
  EngineStatus BltPattern(int dx, int dy, Surface* source, const Rect* source_rect,
                          int level) override;
  EngineStatus BltAdd(int dx, int dy, Surface* source, const Rect* source_rect) override;
  EngineStatus BltSubtract(int dx, int dy, Surface* source, const Rect* source_rect) override;
  EngineStatus BltMultiply(int dx, int dy, Surface* source, const Rect* source_rect) override;
  EngineStatus BltAlphaLevel(int dx, int dy, Surface* source, const Rect* source_rect,
                             int level) override;
  EngineStatus BltAlpha(int dx, int dy, Surface* source, const Rect* source_rect,
                        uint32_t level_colour) override;
  EngineStatus BltHalf(int dx, int dy, Surface* source, const Rect* source_rect) override;
  EngineStatus BltMasked(int dx, int dy, Surface* source, const Rect* source_rect, Surface* mask,
                         int mask_x, int mask_y) override;
  // RGB555: returns kOk and draws nothing.
  EngineStatus BltMaskedOpacity(int dx, int dy, Surface* source, const Rect* source_rect,
                                Surface* mask, int mask_x, int mask_y, float opacity) override;
  // RGB555: returns kOk and draws nothing.
  EngineStatus BltMaskedMultiply(int dx, int dy, Surface* source, const Rect* source_rect,
                                 Surface* mask, int mask_x, int mask_y) override;
  EngineStatus BltMaskedCrossfade(int dx, int dy, Surface* source, const Rect* source_rect,
                                  Surface* mask, int mask_x, int mask_y) override;
  EngineStatus BltRule(int dx, int dy, Surface* source, const Rect* source_rect, Surface* rule,
                       int mask_x, int mask_y, int level) override;
  // RGB555: these three draw nothing and return kOk.
  EngineStatus BltLayerBlend(int dx, int dy, Surface* source, const Rect* source_rect) override;
  EngineStatus BltColourDodge(int dx, int dy, Surface* source, const Rect* source_rect,
                              uint32_t key) override;
  EngineStatus ColourDodge(int x, int y, uint32_t colour, const Rect* rect) override;
  // RGB555: acts as BltMasked.
  EngineStatus BltDodgeMasked(int dx, int dy, Surface* source, const Rect* source_rect,
                              Surface* mask, int mask_x, int mask_y) override;
  // RGB555: returns kOk.
  EngineStatus BltOverlay(int dx, int dy, Surface* source, const Rect* source_rect, Surface* mask,
                          int mask_x, int mask_y) override;
};

// 32-bit canvases: 0x00RRGGBB; the colour and blend operations write 0 in
// the top byte, the copies carry it along.
class Canvas32 : public Canvas {
 public:
  using Canvas::Canvas;

  EngineStatus FillRect(uint32_t colour, const Rect* rect) override;
  EngineStatus FrameRect(uint32_t colour, const Rect* rect) override;
  EngineStatus AddColour(uint32_t colour, const Rect* rect) override;
  EngineStatus SubtractColour(uint32_t colour, const Rect* rect) override;
  EngineStatus ScreenColour(uint32_t colour, const Rect* rect) override;
  EngineStatus MultiplyColour(uint32_t colour, const Rect* rect) override;
  EngineStatus GreyAverage(const Rect* rect) override;
  EngineStatus GreyWeighted(const Rect* rect) override;
  EngineStatus Mosaic(int block, const Rect* rect, int step, int origin_x, int origin_y) override;
  EngineStatus Blur(int radius, Surface* source, const Rect* rect, int step) override;
  EngineStatus Sepia(const Rect* rect) override;
  EngineStatus Rotate(Surface* destination, float angle, int unused) override;
  EngineStatus Blt(int dx, int dy, Surface* source, const Rect* source_rect) override;
  EngineStatus BltKeyed(int dx, int dy, Surface* source, const Rect* source_rect,
                        uint32_t key) override;
  EngineStatus BltKeyedChecker(int dx, int dy, Surface* source, const Rect* source_rect,
                               uint32_t key) override;
  EngineStatus BltKeyedBlend(int dx, int dy, Surface* source, const Rect* source_rect,
                             uint32_t key, uint32_t level_colour) override;
  EngineStatus BltChecker(int dx, int dy, Surface* source, const Rect* source_rect) override;
  EngineStatus BltPatternRange(int dx, int dy, Surface* source, const Rect* source_rect, int first,
                               int end) override;
  EngineStatus BltPattern(int dx, int dy, Surface* source, const Rect* source_rect,
                          int level) override;
  EngineStatus BltAdd(int dx, int dy, Surface* source, const Rect* source_rect) override;
  EngineStatus BltSubtract(int dx, int dy, Surface* source, const Rect* source_rect) override;
  EngineStatus BltMultiply(int dx, int dy, Surface* source, const Rect* source_rect) override;
  EngineStatus BltAlphaLevel(int dx, int dy, Surface* source, const Rect* source_rect,
                             int level) override;
  EngineStatus BltAlpha(int dx, int dy, Surface* source, const Rect* source_rect,
                        uint32_t level_colour) override;
  EngineStatus BltHalf(int dx, int dy, Surface* source, const Rect* source_rect) override;
  EngineStatus BltMasked(int dx, int dy, Surface* source, const Rect* source_rect, Surface* mask,
                         int mask_x, int mask_y) override;
  EngineStatus BltMaskedOpacity(int dx, int dy, Surface* source, const Rect* source_rect,
                                Surface* mask, int mask_x, int mask_y, float opacity) override;
  EngineStatus BltMaskedMultiply(int dx, int dy, Surface* source, const Rect* source_rect,
                                 Surface* mask, int mask_x, int mask_y) override;
  EngineStatus BltMaskedCrossfade(int dx, int dy, Surface* source, const Rect* source_rect,
                                  Surface* mask, int mask_x, int mask_y) override;
  EngineStatus BltRule(int dx, int dy, Surface* source, const Rect* source_rect, Surface* rule,
                       int mask_x, int mask_y, int level) override;
  EngineStatus BltLayerBlend(int dx, int dy, Surface* source, const Rect* source_rect) override;
  EngineStatus BltColourDodge(int dx, int dy, Surface* source, const Rect* source_rect,
                              uint32_t key) override;
  EngineStatus ColourDodge(int x, int y, uint32_t colour, const Rect* rect) override;
  EngineStatus BltDodgeMasked(int dx, int dy, Surface* source, const Rect* source_rect,
                              Surface* mask, int mask_x, int mask_y) override;
  EngineStatus BltOverlay(int dx, int dy, Surface* source, const Rect* source_rect, Surface* mask,
                          int mask_x, int mask_y) override;
};

class MemoryCanvas16 final : public MemoryStored<Canvas16, kPixelRgb555> {
 public:
  using MemoryStored::MemoryStored;
  plat::Dc* GetDrawDC() override { return nullptr; }
  EngineStatus ReleaseDrawDC() override { return kOk; }
};
class DibCanvas16 final : public DibStored<Canvas16, kPixelRgb555> {
 public:
  using DibStored::DibStored;
  plat::Dc* GetDrawDC() override { return DibSection::GetDC(); }
  EngineStatus ReleaseDrawDC() override { return kOk; }
};
class MemoryCanvas32 final : public MemoryStored<Canvas32, kPixel32> {
 public:
  using MemoryStored::MemoryStored;
  plat::Dc* GetDrawDC() override { return nullptr; }
  EngineStatus ReleaseDrawDC() override { return kOk; }
};
class DibCanvas32 final : public DibStored<Canvas32, kPixel32> {
 public:
  using DibStored::DibStored;
  plat::Dc* GetDrawDC() override { return DibSection::GetDC(); }
  EngineStatus ReleaseDrawDC() override { return kOk; }
};

extern template class MemoryStored<Canvas16, kPixelRgb555>;
extern template class DibStored<Canvas16, kPixelRgb555>;
extern template class MemoryStored<Canvas32, kPixel32>;
extern template class DibStored<Canvas32, kPixel32>;
