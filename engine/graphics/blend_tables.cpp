/*
 * Fills one process-wide set of 5-bit blend tables on the first build call; the flag makes later
 * calls return at once.
 */
#include "engine/graphics/blend_tables.h"

namespace {

BlendTables555 g_tables;
bool g_built = false;

}  // namespace

void BuildBlendTables555() {
  if (g_built) return;
  for (int a = 0; a < 32; ++a) {
    for (int b = 0; b < 32; ++b) {
      const int i = a * 32 + b;
      g_tables.add[i] = uint8_t(a + b < 31 ? a + b : 31);
      g_tables.subtract[i] = uint8_t(a - b > 0 ? a - b : 0);
      g_tables.multiply[i] = uint8_t(a * b / 31);
      g_tables.screen[i] = uint8_t(a + (31 - a) * b / 31);
      for (int c = 0; c < 32; ++c) {
        const int j = a * 1024 + b * 32 + c;
        g_tables.alpha[j] = uint8_t((a * (31 - c) + b * c) / 31);
        // The first term is at most 31 - c and the second at most c, so the sum never passes 31.
        g_tables.crossfade[j] = uint8_t((a * b / 31) * (31 - c) / 31 + b * c / 31);
      }
    }
  }
  g_built = true;
}

bool BlendTables555Built() { return g_built; }

const BlendTables555& Tables555() { return g_tables; }
