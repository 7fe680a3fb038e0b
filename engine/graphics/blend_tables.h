// The RGB555 blend tables: 5-bit results, two-dimensional ones indexed
// [a * 32 + b], three-dimensional ones [a * 1024 + b * 32 + c]; a is the
// canvas channel, b the colour or source channel, c the level or mask channel.
// Built once per process by the first Canvas16.
#pragma once
#include <cstdint>

struct BlendTables555 {
  uint8_t add[32 * 32];        // min(a + b, 31)
  uint8_t subtract[32 * 32];   // max(a - b, 0)
  uint8_t multiply[32 * 32];   // a * b / 31
  uint8_t screen[32 * 32];     // a + (31 - a) * b / 31
  uint8_t alpha[32 * 32 * 32];      // (a * (31 - c) + b * c) / 31
  uint8_t crossfade[32 * 32 * 32];  // (a * b / 31) * (31 - c) / 31 + b * c / 31
};

// Builds the tables unless they are built already.
void BuildBlendTables555();
bool BlendTables555Built();
// The tables (valid once built).
const BlendTables555& Tables555();
