// Pixel formats of the effects that work on pixels directly: the 32-bit
// screen (8-bit channels, blends divided by 256) and the RGB555 screen
// (5-bit channels, divided by 32).
#pragma once
#include <cstddef>
#include <cstdint>

namespace transition {

struct Pixels32 {
  using Word = uint32_t;
  static constexpr int kBand = 256;  // soft-edge width
  static constexpr int kShift = 8;
  // (p * wp + o * wo) >> 8 per channel, for weights that add up to 255.
  static Word Blend(Word p, Word o, uint32_t wp, uint32_t wo) {
    const uint32_t rb = (((p & 0xFF00FFu) * wp + (o & 0xFF00FFu) * wo) >> 8) & 0xFF00FFu;
    const uint32_t g = (((p & 0xFF00u) * wp + (o & 0xFF00u) * wo) >> 8) & 0xFF00u;
    return rb | g;
  }
};

struct Pixels16 {
  using Word = uint16_t;
  static constexpr int kBand = 32;
  static constexpr int kShift = 5;
  // (p * wp + o * wo) >> 5 per channel, for weights that add up to 31.
  static Word Blend(Word p, Word o, uint32_t wp, uint32_t wo) {
    const uint32_t r = (((p >> 10) & 31u) * wp + ((o >> 10) & 31u) * wo) >> 5;
    const uint32_t g = (((p >> 5) & 31u) * wp + ((o >> 5) & 31u) * wo) >> 5;
    const uint32_t b = ((p & 31u) * wp + (o & 31u) * wo) >> 5;
    return Word(r << 10 | g << 5 | b);
  }
};

// The rule picture's pixels of values 0..31 as runs along the rows,
// grouped by value in screen order: value v owns runs offset[v] ..
// offset[v + 1] - 1. Values above 31 take no part.
struct RuleRun {
  uint32_t start;  // row * 1024 + column
  uint32_t length;
};
constexpr int kRuleValues = 32;
struct RuleRuns {
  RuleRun* runs = nullptr;
  uint32_t offset[kRuleValues + 1] = {};
  RuleRuns() = default;
  RuleRuns(const RuleRuns&) = delete;
  RuleRuns& operator=(const RuleRuns&) = delete;
  ~RuleRuns() { delete[] runs; }
};
// Over the screen's 1024 x 768 pixels of rule (0x00RRGGBB, the blue byte
// read). False when the runs can't be allocated.
bool BuildRuleRuns(const uint32_t* rule, int pitch, RuleRuns* out);
// Every pixel of the runs: (picture * a + old * (255 - a)) >> 8 per channel.
void BlendRuleRuns(uint32_t* screen, int screen_pitch, const uint32_t* picture, int picture_pitch,
                   const uint32_t* old, int old_pitch, const RuleRun* begin, const RuleRun* end,
                   uint32_t a);

// The RGB555 rule step: p's pixels where the rule's blue bits equal value.
void CopyWhereRule16(uint16_t* s, const uint16_t* p, const uint16_t* rule, int n,
                     uint16_t value);

// Row y of a surface's pixels, rows pitch words apart; Word may be const.
template <class Word>
inline Word* Row(const void* bits, int pitch, int y) {
  return static_cast<Word*>(const_cast<void*>(bits)) + ptrdiff_t(pitch) * y;
}

}  // namespace transition
