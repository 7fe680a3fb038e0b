// Animation tables held by a test in place of the define file's, found as
// the define file finds them (names without regard to ASCII case).
#pragma once
#include <strings.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/anime_block.h"

class AnimeTableForTest : public AnimeTable {
 public:
  const AnimeBlock* FindMepachi(const char* picture) const override {
    return Find(mepachi, [&](const AnimeBlock& b) { return Same(b.name, picture); });
  }
  const AnimeBlock* FindKuti(const char* picture) const override {
    return Find(kuti, [&](const AnimeBlock& b) { return Same(b.name, picture); });
  }
  const AnimeBlock* FindKutiInGroup(const char* group, const char* picture) const override {
    return Find(kuti, [&](const AnimeBlock& b) {
      return Same(b.name, picture) && Same(b.group_name, group);
    });
  }
  const AnimeBlock* FindFullAnime(int index, const char* group) const override {
    return Find(full, [&](const AnimeBlock& b) {
      return b.group_index == index && Same(b.name, group);
    });
  }
  int32_t* MepachiTimeValues() override { return time; }

  std::vector<AnimeBlock> mepachi, kuti, full;
  int32_t time[3] = {};

 private:
  static bool Same(const char* a, const char* b) { return b && strcasecmp(a, b) == 0; }
  template <class P>
  static const AnimeBlock* Find(const std::vector<AnimeBlock>& v, P p) {
    for (const AnimeBlock& b : v) {
      if (p(b)) return &b;
    }
    return nullptr;
  }
};

// Frame (x, y, w, h), placement (px, py).
inline AnimeBlock MakeBlock(const char* name, int x, int y, int w, int h, int px, int py) {
  AnimeBlock b;
  std::memset(&b, 0, sizeof b);
  std::strcpy(b.name, name);
  b.value1 = x;
  b.value2 = y;
  b.value3 = w;
  b.value4 = h;
  b.value5 = px;
  b.value6 = py;
  return b;
}

// Frames of 10 x 10 at (0, 700) in a 40 x 740 picture; four of them, 100 ms
// apart, a pause of 2 s. Placed at (50, 100) it shows at (50, 168).
inline AnimeBlock MakeFullBlock(const char* name, int index, int frames, int32_t pause_range = 0) {
  AnimeBlock b = MakeBlock(name, 0, 700, 10, 10, 50, 100);
  b.value10 = frames;
  b.value7 = 100;
  b.value8 = 2000;
  b.value9 = pause_range;
  b.group_index = index;
  return b;
}
