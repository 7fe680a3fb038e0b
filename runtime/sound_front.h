// The sound front end's channels, tables and level rule, and the state it
// keeps between calls. The operations themselves are GameApp's.
#pragma once
#include <cstdint>

#include "engine/sound/sound_manager.h"

// The fixed channels; voice 0 of each.
constexpr SoundHandle kVoiceChannel = 0x10000;
constexpr SoundHandle kSoundEffectChannel = 0x30000;
constexpr SoundHandle kLoopSoundEffectChannel = 0x40000;
// Ambient channels 1..21 are groups 5..25.
constexpr int kFirstAmbientGroup = 5;
constexpr int kLastAmbientGroup = 25;
// GameState channelNames holds an entry for groups 4..34 (entry group - 4).
constexpr int kFirstNamedGroup = 4;
constexpr int kNamedGroupCount = 31;

inline int GroupOf(SoundHandle handle) { return static_cast<int>(handle >> 16); }
inline SoundHandle ChannelOfGroup(int group) { return static_cast<uint32_t>(group) << 16; }

// The volume category (index into categoryVolume and categoryMute) of an
// ambient channel's group; -1 for any other group.
int AmbientCategory(int group);

// The character slot (0..11) a voice name selects: exactly 8 bytes, the 8th
// a letter of the table (lower case). -1 for every other name.
int VoiceCharacterSlot(const char* name);

// product x 0.01 truncated, with 0.01 the single-precision constant, which
// lies just below a hundredth: 100 x 100 gives 99, not 100.
int64_t HundredthOf(int64_t product);

// A game level 0..100 as a sound level: (c - 100) x 50, and -9999 for
// -5000 or less; never above 0.
int32_t SoundLevelOf(int64_t c);

struct SoundFrontState {
  // 1 when neither the program folder nor a data disc had the voice pack.
  int loose_voices = 0;
  // The current music stream; 0 before the first track.
  SoundHandle music_handle = 0;
  // The track to start once the playing one has stopped (-1 none).
  int pending_track = -1;
  int pending_loop = 0;
  // Hz for the next sound started (-1 none).
  int pending_frequency = -1;
};
