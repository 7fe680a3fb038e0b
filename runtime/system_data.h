// Everything that outlives one game: settings, volume and mute tables, colour
// sets, global flags, seen CGs, recollections, read marks and the message
// font. Kept in one fixed record that is also the content of "nx_system.dat".
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/archive/scrambler.h"

// Five colours of four bytes: a flag byte, then red, green, blue.
struct ColorSet {
  uint8_t colours[5][4];
};

struct SystemBlock {
  uint8_t fullScreen;
  uint8_t effectLevel;
  uint8_t skipUnread;
  uint8_t keepSkipAfterChoice;
  uint8_t keepAutoAfterChoice;
  uint8_t spareSwitch;
  // Offsets 6..73: the mix that the sound screen stores and restores whole.
  uint8_t masterVolume;
  uint8_t masterMute;
  uint8_t musicVolume;
  uint8_t musicMute;
  uint8_t voiceVolume;
  uint8_t voiceMute;
  uint8_t seVolume;
  uint8_t seMute;
  uint8_t categoryVolume[30];
  uint8_t categoryMute[30];
  uint8_t storedMix[68];
  uint8_t spareMix[68];
  uint8_t musicOff;
  uint8_t spare211;
  int32_t glyphDelayMs;
  int32_t autoWaitUnits;
  ColorSet colourSets[3];
  int32_t colourSetIndex;
  int32_t recollectionPositions[100];
  char recollectionBackgrounds[100][20];
  uint8_t recollectionMusic[100];
  int32_t globalFlags[800];
  int32_t cgSeen[600];
  int32_t cgCategories[600];
  int32_t recollectionSeen[100];
  uint8_t readMarks[50000];
  int32_t fullAnimeSwitch;
  int32_t mepachiSwitch;
  int32_t kutiSwitch;
  int32_t fourthSwitch;
  char messageFontFace[508];
  int32_t lastSaveSlot;
  uint8_t characterVoiceOff[12];
  uint8_t spareTail[104];
};

static_assert(std::endian::native == std::endian::little, "the record is stored as it lies in memory");
static_assert(sizeof(SystemBlock) == 61828);
static_assert(offsetof(SystemBlock, masterVolume) == 6);
static_assert(offsetof(SystemBlock, categoryVolume) == 14);
static_assert(offsetof(SystemBlock, categoryMute) == 44);
static_assert(offsetof(SystemBlock, storedMix) == 74);
static_assert(offsetof(SystemBlock, spareMix) == 142);
static_assert(offsetof(SystemBlock, musicOff) == 210);
static_assert(offsetof(SystemBlock, glyphDelayMs) == 212);
static_assert(offsetof(SystemBlock, autoWaitUnits) == 216);
static_assert(offsetof(SystemBlock, colourSets) == 220);
static_assert(offsetof(SystemBlock, colourSetIndex) == 280);
static_assert(offsetof(SystemBlock, recollectionPositions) == 284);
static_assert(offsetof(SystemBlock, recollectionBackgrounds) == 684);
static_assert(offsetof(SystemBlock, recollectionMusic) == 2684);
static_assert(offsetof(SystemBlock, globalFlags) == 2784);
static_assert(offsetof(SystemBlock, cgSeen) == 5984);
static_assert(offsetof(SystemBlock, cgCategories) == 8384);
static_assert(offsetof(SystemBlock, recollectionSeen) == 10784);
static_assert(offsetof(SystemBlock, readMarks) == 11184);
static_assert(offsetof(SystemBlock, fullAnimeSwitch) == 61184);
static_assert(offsetof(SystemBlock, messageFontFace) == 61200);
static_assert(offsetof(SystemBlock, lastSaveSlot) == 61708);
static_assert(offsetof(SystemBlock, characterVoiceOff) == 61712);
static_assert(offsetof(SystemBlock, spareTail) == 61724);

class SystemData {
 public:
  static constexpr uint32_t kBlockSize = sizeof(SystemBlock);
  static constexpr int kMixOffset = 6;    // first byte of the stored mix
  static constexpr int kMixSize = 68;     // offsets 6..73
  static constexpr int kColourSetCount = 3;
  // The message window takes indexes 0..4 though only three sets are stored.
  static constexpr int kMaxColourSetIndex = 4;

  SystemData();
  virtual ~SystemData() = default;

  // The non-sound defaults; flags, CG data, read marks and sound survive.
  void SetDefaults();
  // The sound defaults, ending with preset 0.
  void ResetSoundSettings();
  // Presets 0..5; other values do nothing.
  void ApplySoundPreset(int preset);

  // Reads "nx_system.dat" in the program folder. A missing or damaged file
  // keeps the defaults; values that would reach outside their tables are
  // brought back into range.
  void Load();
  // Writes the file by atomic replace; false (old file untouched) on failure.
  bool Save();

  // File name beside the program.
  static constexpr const char* kFileName = "nx_system.dat";

  SystemBlock block{};

 private:
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(&block); }
  void Validate();

  FileScrambler scrambler_;
};
