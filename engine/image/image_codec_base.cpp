/*
 * Makes the lookup tables for pixel conversion on demand and keeps them until the object is
 * destroyed. The Build functions fill in only tables that are still null, so repeated calls are
 * cheap and a failed allocation is tried again next time. The Rows555 methods build the table they
 * need themselves.
 */
#include "engine/image/image_codec_base.h"

#include <cstdlib>

#include "platform/rgb555.h"

ImageCodecBase::~ImageCodecBase() {
  std::free(table32_);
  std::free(table32_alpha_);
  std::free(quantise5_);
  std::free(quantise6_);
  std::free(scaled5_);
  std::free(scaled6_);
}

namespace {

// One entry for each 15-bit pixel value; top is ORed into all of them and fills the high byte.
uint32_t* MakeTable555(uint32_t top) {
  auto* table = static_cast<uint32_t*>(std::malloc(32768 * sizeof(uint32_t)));
  if (!table) return nullptr;
  for (uint32_t v = 0; v < 32768; ++v) {
    table[v] = top | plat::Widen555(v);
  }
  return table;
}

uint16_t* MakeByteTable(uint32_t scale) {
  auto* table = static_cast<uint16_t*>(std::malloc(256 * sizeof(uint16_t)));
  if (!table) return nullptr;
  // Multiplying before dividing keeps the fraction until the end: 31 * 100 / 255 = 12. Results
  // never exceed scale, so they fit 16 bits.
  for (uint32_t v = 0; v < 256; ++v) table[v] = static_cast<uint16_t>(scale * v / 255);
  return table;
}

}  // namespace

EngineStatus ImageCodecBase::BuildTable32() {
  if (!table32_) table32_ = MakeTable555(0);
  return table32_ ? kOk : kErrMemory;
}

EngineStatus ImageCodecBase::BuildTable32Alpha() {
  if (!table32_alpha_) table32_alpha_ = MakeTable555(0xFF000000u);
  return table32_alpha_ ? kOk : kErrMemory;
}

EngineStatus ImageCodecBase::BuildQuantiseTables() {
  if (!quantise5_) quantise5_ = MakeByteTable(31);
  if (!quantise6_) quantise6_ = MakeByteTable(63);
  if (!scaled5_) scaled5_ = MakeByteTable(248);
  if (!scaled6_) scaled6_ = MakeByteTable(252);
  // Tables made before a failure stay for the next call.
  return quantise5_ && quantise6_ && scaled5_ && scaled6_ ? kOk : kErrMemory;
}

static EngineStatus Rows555Through(const uint32_t* table, uint32_t* target, const uint16_t* source,
                                   int width, int height) {
  if (width <= 0 || height <= 0) return kOk;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Both sides are gapless, so all rows run as one. The mask drops bit 15, which would otherwise
  // index past the 32768 entries.
  for (size_t i = 0; i < n; ++i) target[i] = table[source[i] & 0x7FFF];
  return kOk;
}

EngineStatus ImageCodecBase::Rows555To32(uint32_t* target, const uint16_t* source, int width,
                                         int height) {
  if (!target || !source) return kErrNull;
  if (EngineStatus s = BuildTable32(); s != kOk) return s;
  return Rows555Through(table32_, target, source, width, height);
}

EngineStatus ImageCodecBase::Rows555To32Alpha(uint32_t* target, const uint16_t* source, int width,
                                              int height) {
  if (!target || !source) return kErrNull;
  if (EngineStatus s = BuildTable32Alpha(); s != kOk) return s;
  return Rows555Through(table32_alpha_, target, source, width, height);
}
