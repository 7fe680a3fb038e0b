/*
 * Keeps the lasting settings in one fixed memory record that is also the payload of the saved
 * file. Construction fills the record with defaults; Load then lays a decoded file over it and
 * bounds the values, so a failed read leaves the record as it was. Save passes the same record
 * through the scrambler and replaces the file. The sound settings form a 68-byte mix, which a
 * preset either sets from a table or copies back whole from a stored copy.
 */
#include "runtime/system_data.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/memory_file.h"
#include "platform/encoding.h"
#include "platform/files.h"

namespace {

// Offsets inside a stored mix (it mirrors offsets 6..73 of the block).
constexpr int kMixCategoryVolume = 8;
// Block offset less 6: categoryMute starts at 44, so 44 - 6 = 38. The header's offset assertions
// don't cover this constant or the one above, so both must follow by hand if the fields move.
constexpr int kMixCategoryMute = 38;

// "ＭＳ ゴシック" in Shift_JIS.
constexpr char kDefaultFontFace[] = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";

struct Preset {
  uint8_t music, voice, effects;
  uint8_t category[8];  // categories 0..7
};
// Preset 2 silences effects and categories 2 and 3 by volume 0, not by their mutes, which
// ApplySoundPreset clears.
constexpr Preset kPresets[5] = {
    {90, 100, 80, {80, 80, 80, 80, 80, 80, 80, 80}},
    {70, 100, 60, {60, 40, 60, 60, 80, 80, 80, 80}},
    {90, 100, 0, {90, 80, 0, 0, 86, 86, 86, 86}},
    {70, 100, 60, {90, 70, 60, 60, 97, 97, 97, 85}},
    {80, 80, 80, {80, 80, 80, 80, 97, 97, 97, 90}},
};

template <size_t N>
void Terminate(char (&text)[N]) {
  text[N - 1] = 0;
}

std::string SystemFilePath() {
  // The folder ends in a separator; the doubled one collapses.
  return plat::ProgramFolder() + "\\" + SystemData::kFileName;
}

}  // namespace

SystemData::SystemData() {
  // The zeros come first because the two resets below leave flags, read marks and similar data
  // alone.
  std::memset(&block, 0, sizeof block);
  block.lastSaveSlot = -1;
  SetDefaults();
  ResetSoundSettings();
}

void SystemData::SetDefaults() {
  block.spareSwitch = 1;
  block.fullAnimeSwitch = 1;
  block.mepachiSwitch = 1;
  block.kutiSwitch = 1;
  block.fourthSwitch = 1;
  block.fullScreen = 0;
  block.effectLevel = 0;
  block.skipUnread = 0;
  block.keepSkipAfterChoice = 0;
  block.keepAutoAfterChoice = 0;
  block.glyphDelayMs = 100;
  block.autoWaitUnits = 30;
  static constexpr uint8_t kSet0[20] = {255, 255, 255, 255, 255, 0, 0, 0, 255, 255,
                                        255, 255, 255, 0,   0,   0, 255, 0, 0,   0};
  // Fills set 0 only. Its first two colours are white and black, each behind a flag byte of 255.
  std::memcpy(&block.colourSets[0], kSet0, sizeof kSet0);
  block.colourSetIndex = 0;
  // Clears the full field so that no tail of a longer earlier name stays in the saved record.
  std::memset(block.messageFontFace, 0, sizeof block.messageFontFace);
  std::memcpy(block.messageFontFace, kDefaultFontFace, sizeof kDefaultFontFace);
}

void SystemData::ResetSoundSettings() {
  block.masterVolume = 100;
  block.masterMute = 0;
  block.musicVolume = 90;
  block.musicMute = 0;
  block.voiceVolume = 100;
  block.voiceMute = 0;
  block.seVolume = 80;
  block.seMute = 0;
  for (int k = 0; k < 30; ++k) {
    block.categoryVolume[k] = 80;
    block.categoryMute[k] = 0;
    block.storedMix[kMixCategoryVolume + k] = 80;
    block.storedMix[kMixCategoryMute + k] = 0;
    block.spareMix[kMixCategoryVolume + k] = 80;
    block.spareMix[kMixCategoryMute + k] = 0;
  }
  // Has to follow the loop: the preset raises categories 8..19 to 100, while 20..29 keep the
  // loop's 80.
  ApplySoundPreset(0);
  std::memset(block.characterVoiceOff, 0, sizeof block.characterVoiceOff);
}

void SystemData::ApplySoundPreset(int preset) {
  if (preset == 5) {
    // Overwrites the mutes as well as the volumes. storedMix starts at offset 74, just past the
    // target, so the two don't overlap.
    std::memcpy(Bytes() + kMixOffset, block.storedMix, kMixSize);
    return;
  }
  if (preset < 0 || preset > 4) return;
  const Preset& p = kPresets[preset];
  block.musicVolume = p.music;
  block.voiceVolume = p.voice;
  block.seVolume = p.effects;
  for (int k = 0; k < 8; ++k) block.categoryVolume[k] = p.category[k];
  block.masterVolume = 100;
  for (int k = 8; k <= 19; ++k) block.categoryVolume[k] = 100;
  block.masterMute = 0;
  block.musicMute = 0;
  block.voiceMute = 0;
  block.seMute = 0;
  for (int k = 0; k <= 17; ++k) block.categoryMute[k] = 0;
}

void SystemData::Validate() {
  // Strings that are copied or printed must end inside their field.
  Terminate(block.messageFontFace);
  for (auto& name : block.recollectionBackgrounds) Terminate(name);

  auto volume = [](uint8_t& v) { v = std::min<uint8_t>(v, 100); };
  volume(block.masterVolume);
  volume(block.musicVolume);
  volume(block.voiceVolume);
  volume(block.seVolume);
  for (auto& v : block.categoryVolume) volume(v);
  for (uint8_t* mix : {block.storedMix, block.spareMix}) {
    // The even bytes are the four main volumes; the odd ones between them are mutes and stay as
    // read.
    for (int i : {0, 2, 4, 6}) volume(mix[i]);
    for (int k = 0; k < 30; ++k) volume(mix[kMixCategoryVolume + k]);
  }
  block.effectLevel = std::min<uint8_t>(block.effectLevel, 2);
  // The script may store 3 or 4; a reader of colourSets bounds the index itself.
  if (block.colourSetIndex < 0 || block.colourSetIndex > kMaxColourSetIndex)
    block.colourSetIndex = 0;
  // The save screen shows slots 0..99.
  if (block.lastSaveSlot < -1 || block.lastSaveSlot > 99) block.lastSaveSlot = -1;
}

void SystemData::Load() {
  std::string path = SystemFilePath();
  MemoryFile file;
  if (file.LoadFromFile(path.c_str(), 0) != kOk) return;
  MemoryFile decoded;
  if (scrambler_.DecodeFile(&file, &decoded) != kOk || !decoded.Data()) return;
  // A shorter payload fills only the beginning; the rest keeps its defaults.
  uint32_t n = std::min(decoded.Size(), kBlockSize);
  // A longer payload is cut at the record's size, so the copy can't run past its end.
  std::memcpy(Bytes(), decoded.Data(), n);
  Validate();
}

bool SystemData::Save() {
  MemoryFile plain;
  plain.Allocate(kBlockSize);
  if (!plain.Data()) return false;
  plain.Write(&block, kBlockSize);
  MemoryFile scrambled;
  if (scrambler_.EncodeFile(&plain, &scrambled) != kOk || !scrambled.Data()) return false;
  std::string path = SystemFilePath();
  return plat::WriteFileAtomic(path.c_str(), scrambled.Data(), scrambled.Size());
}
