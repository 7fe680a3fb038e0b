// Every file the sample game's generator writes: its name as the program
// asks for it, where it goes, its size and how it is made. The generator
// writes exactly these; the data tests check names against it.
#pragma once
#include <string>
#include <vector>

#include "screens/sound_samples.h"

namespace demo {

enum class Place {
  kCg,          // cg/NAME.xim or cg/NAME.bmp, loose (pictures are read loose)
  kWavePack,    // voice/nx_wave.pck, entry NAME.eog
  kVoiceFolder, // voice/NAME.wav, loose
  kBgm,         // bgm/NAME.eog or bgm/NAME.wav
  kMovie,       // movie/NAME
  kProgram,     // beside the program: NAME as it stands
};

enum class Kind { kPicture, kSound, kMusic, kMovie };

struct Asset {
  std::string name;    // the name the program looks up ("p_menu", "w010001a", "01")
  Kind kind;
  Place place;
  std::string format;  // "xim", "bmp", "eog" (ZWQ-wrapped Ogg), "ogg" (bare), "wav", "mpg"
  int width = 0;       // pictures and movies
  int height = 0;
  int ms = 0;          // sounds, music and movies: length
  std::string recipe;  // which painter or synthesiser makes it
  bool in_picture_pack = false;  // an XIMG copy also goes into cg/nx_gra.pck
};

const std::vector<Asset>& Assets();
// Null when the name is not in the table (exact match, with its place).
const Asset* FindAsset(const std::string& name, Place place);

// The folder-relative file of an asset ("cg/p_menu.xim", "bgm/01.eog");
// empty for wave-pack entries, which live inside voice/nx_wave.pck.
std::string RelativePath(const Asset& a);
// The entry name inside its pack ("p_menu.xim", "w010001a.eog"); empty when
// the asset is in no pack.
std::string PackEntryName(const Asset& a);

// Packs written beside the loose files.
constexpr const char* kPicturePack = "cg/nx_gra.pck";
constexpr const char* kWavePack = "voice/nx_wave.pck";

// The twelve characters of the voice letters, in character-slot order:
// slot s speaks voices whose eighth letter is kVoiceLetters[s].
constexpr char kVoiceLetters[13] = "abcnedghikmf";
// One lower-case word per character slot: the mixer's test samples are
// "test_" + word, the character pictures "ch_" + word + "_" + pose.
inline constexpr const char* const (&kCharacterWords)[12] = kCharacterTestWords;
// Names of the characters (UTF-8), by slot.
extern const char* const kCharacterNames[12];

// CG pictures of the gallery, in CG-number order.
extern const char* const kCgNames[];
extern const int kCgCount;

}  // namespace demo
