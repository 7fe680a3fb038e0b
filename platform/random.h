// The process-wide pseudo-random stream: the classic LCG, so results never
// depend on the C library.
#pragma once
#include <cstdint>

namespace plat {

void Srand(uint32_t seed);
// 15-bit result, 0..32767.
int Rand();

}  // namespace plat
