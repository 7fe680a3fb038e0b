// The smallest compiled scenario a game folder can hold: the end opcode and
// two empty tables, scrambled as the compiler writes it. The program ends at
// start-up without one.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>

#include "engine/archive/scrambler.h"

inline void InstallEmptyScenario(const std::string& folder) {
  const uint8_t content[15] = {13, 0, 0, 0, 14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
  uint8_t blob[sizeof content + Scrambler::kHeaderSize];
  uint32_t n = 0;
  Scrambler scrambler;
  scrambler.Encode(content, sizeof content, blob, sizeof blob, &n);
  std::ofstream(folder + "/nx_sce.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(blob), n);
}
