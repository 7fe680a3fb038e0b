// Memory for pictures' pixels.
#pragma once
#include <cstddef>
#include <cstdint>

namespace plat {

// Zeroed, cache-line aligned memory for bytes of pixels; null when there is
// none. Large pictures get huge pages where the system offers them: the
// turned and masked operations read a picture across many rows, one small
// page each, and the address translations they miss cost more than the reads.
uint8_t* AllocatePixels(size_t bytes);
// Gives back what AllocatePixels returned for the same byte count.
void FreePixels(uint8_t* pixels, size_t bytes);

// The large pictures' way on its own: whole huge pages, aligned to one. The
// address sanitizer sees past the end of heap blocks only, so its builds keep
// pictures on the heap and reach this from tests alone.
uint8_t* MapPixels(size_t bytes);
void UnmapPixels(uint8_t* pixels, size_t bytes);

}  // namespace plat
