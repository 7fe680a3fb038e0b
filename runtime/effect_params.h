// The parameter block of a transition: eight numbers and a picture name,
// filled by the scenario machine and read by the effect it names.
#pragma once
#include <cstddef>
#include <cstdint>

struct EffectParams {
  // Shake: vertical range, horizontal range, step ms, duration ms. White
  // flash: duration ms. Colour flash: duration ms, start high, middle, low,
  // end high, middle, low.
  int32_t values[8];
  // The rule picture's name; need not be terminated.
  char name[260];
};
static_assert(sizeof(EffectParams) == 292);
static_assert(offsetof(EffectParams, name) == 32);
