// The animation records the overlay plays, and the table it finds them in.
// The define file fills and owns the table; the overlay only looks up.
#pragma once
#include <cstddef>
#include <cstdint>

// One animation: an eye blink, a mouth or a frame run of a full animation.
// Written to the define file byte for byte as held here.
struct AnimeBlock {
  char name[260];        // character picture, or the full group's name
  char group_name[200];  // the mouth group's name (mouths only)
  int32_t value1;        // x, y, width, height of the first frame
  int32_t value2;
  int32_t value3;
  int32_t value4;
  int32_t alpha1;  // mask position in the picture (both 0: no mask)
  int32_t alpha2;
  int32_t value5;  // placement x and y
  int32_t value6;
  int32_t value10;  // frame count
  int32_t value7;   // frame interval, ms
  int32_t value8;   // pause after the last frame, ms
  int32_t value9;   // random addition to the pause, ms
  int32_t group_index;  // within its full group, set when the file is read
};
static_assert(sizeof(AnimeBlock) == 512);
static_assert(offsetof(AnimeBlock, group_name) == 260);
static_assert(offsetof(AnimeBlock, value1) == 460);
static_assert(offsetof(AnimeBlock, alpha1) == 476);
static_assert(offsetof(AnimeBlock, value5) == 484);
static_assert(offsetof(AnimeBlock, value10) == 492);
static_assert(offsetof(AnimeBlock, value7) == 496);
static_assert(offsetof(AnimeBlock, group_index) == 508);

class AnimeTable {
 public:
  // The first eye-blink / mouth block of that picture, or null.
  virtual const AnimeBlock* FindMepachi(const char* picture) const = 0;
  virtual const AnimeBlock* FindKuti(const char* picture) const = 0;
  // The first mouth block of that group (the speaker) and picture, or null.
  virtual const AnimeBlock* FindKutiInGroup(const char* group, const char* picture) const = 0;
  // The first full block of that group with that index within it, or null.
  virtual const AnimeBlock* FindFullAnime(int index, const char* group) const = 0;
  // The three eye-blink timing values (base delay ms, random range ms, one
  // that nothing reads), writable by the scenario.
  virtual int32_t* MepachiTimeValues() = 0;

 protected:
  ~AnimeTable() = default;
};
