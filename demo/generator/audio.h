// The sample game's sounds: synthesised here, written as 16-bit stereo WAV
// or as Ogg Vorbis (bare, or behind the ZWQ header that in-memory sounds
// need).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "demo/generator/asset_table.h"

namespace demo {

constexpr int kRate = 44100;

// Interleaved stereo samples of a table entry's recipe, ms long; empty for
// an unknown recipe.
std::vector<int16_t> Synthesise(const Asset& asset);

std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& stereo);
// Empty on an encoder failure.
std::vector<uint8_t> EncodeOgg(const std::vector<int16_t>& stereo, float quality);
// "ZWQ", one byte, the decoded size (u32), then the Ogg stream.
std::vector<uint8_t> WrapZwq(const std::vector<uint8_t>& ogg, uint32_t decoded_bytes);

}  // namespace demo
