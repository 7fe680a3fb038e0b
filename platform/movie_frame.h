// Drawing a movie frame into a picture of 0x00RRGGBB words.
#pragma once
#include <cstdint>

#include "platform/display.h"

namespace plat::movie {

// Draws frame (frame_width x frame_height words, rows packed) into the area
// dest of picture, scaled to it (nearest pixel) when the sizes differ; only
// the part inside clip and inside the picture is touched. dest may reach
// far outside the picture.
void DrawFrame(uint32_t* picture, int width, int height, const PixelRect& clip,
               const PixelRect& dest, const uint32_t* frame, int frame_width, int frame_height);

// Fills dest (clipped likewise) with one colour.
void FillArea(uint32_t* picture, int width, int height, const PixelRect& clip,
              const PixelRect& dest, uint32_t colour);

}  // namespace plat::movie
