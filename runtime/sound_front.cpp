// The sound, voice and music front end: sounds by name from the voice pack
// or loose files, the channel levels from the player's mix, the voices of
// muted characters switched off, and the one music track.
#include "runtime/sound_front.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "runtime/game_app.h"
#include "runtime/save_slots.h"
#include "runtime/scenario_link.h"
#include "runtime/system_data.h"

namespace {

// Groups 5..25 in order: the category each uses.
constexpr int kAmbientCategories[kLastAmbientGroup - kFirstAmbientGroup + 1] = {
    0, 0, 0, 0, 4, 5, 6, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
};

// The 8th letter of a voice name and the character slot it selects.
struct VoiceLetter {
  char letter;
  int slot;
};
constexpr VoiceLetter kVoiceLetters[] = {
    {'a', 0}, {'b', 1}, {'c', 2},  {'d', 5}, {'e', 4},  {'f', 11},
    {'g', 6}, {'h', 7}, {'i', 8},  {'k', 9}, {'m', 10}, {'n', 3},
};
constexpr int kVoiceNameLength = 8;

// Voice and music data lie in these folders beside the program and under
// "setup/" on the data disc.
constexpr const char* kVoiceFolderName = "voice/";
constexpr const char* kMusicFolderName = "bgm/";
constexpr const char* kDiscFolder = "setup/";
constexpr const char* kFlagWindowSound = "flagwindow.wav";

constexpr int kLastTrack = 99;
constexpr int kMusicFadeSeconds = 3;
constexpr uint32_t kMusicStartPauseMs = 100;

// A String's Data() can be null, which std::string can't be built from; such a string becomes
// empty text here.
std::string Text(const String& s) { return s.Data() ? s.Data() : ""; }

bool CanOpenForReading(const std::string& path) {
  const int fd = plat::OpenFile(path.c_str(), plat::OpenMode::kRead);
  if (fd < 0) return false;
  plat::CloseFile(fd);
  return true;
}

}  // namespace

// Groups can share a category, and then one volume and one mute govern them together: 5 to 8 all
// give 0, and 11 and 12 both give 6.
int AmbientCategory(int group) {
  if (group < kFirstAmbientGroup || group > kLastAmbientGroup) return -1;
  return kAmbientCategories[group - kFirstAmbientGroup];
}

int VoiceCharacterSlot(const char* name) {
  // Looking at nine bytes at most is enough to tell an eight-letter name from a longer one.
  if (!name || strnlen(name, kVoiceNameLength + 1) != size_t(kVoiceNameLength)) return -1;
  // Only the last letter counts, and its case matters: "abc0012d" gives slot 5, while an ending in
  // 'j' or 'D' matches no row and gives -1.
  for (const VoiceLetter& v : kVoiceLetters) {
    if (name[kVoiceNameLength - 1] == v.letter) return v.slot;
  }
  return -1;
}

// 0.01f widened to double lies just below 0.01, so exact multiples of 100 land one lower after
// truncation: 10000 gives 99, and 0 stays 0.
int64_t HundredthOf(int64_t product) {
  return static_cast<int64_t>(std::trunc(double(product) * double(0.01f)));
}

// Each step of c is worth 50: 99 gives -50, 50 gives -2500 and 1 gives -4950. At 0 the result
// would be -5000, which is replaced by -9999.
int32_t SoundLevelOf(int64_t c) {
  const int64_t level = (c - 100) * 50;
  if (level <= -5000) return -9999;
  // Above 0 is no louder.
  return static_cast<int32_t>(std::min<int64_t>(level, plat::kVolumeMax));
}

// The records are borrowed, not copied, so they must outlive their use here. Until both are set,
// SoundReady() is false and the methods that test it do nothing.
void GameApp::BindRecords(SystemBlock* system, GameState* live) {
  system_ = system;
  live_ = live;
}

// Code behind this guard uses system_ and live_ without another null check, so a new sound method
// needs the same test first.
bool GameApp::SoundReady() {
  return system_ && live_ && sound_manager_.IsInitialised() == 1;
}

// The pack beside the program wins. Failing that, the path on the data disc is passed on without
// testing that it opens. Only when no disc is found does loose_voices become 1, and Init() then
// gets an empty pack path.
void GameApp::OpenVoicePack() {
  const std::string folder = Text(program_folder_) + kVoiceFolderName;
  voice_folder_.Assign(folder.c_str());
  const char* pack_name = DataFileName(0);
  std::string pack = folder + pack_name;
  sound_front_.loose_voices = 0;
  if (!CanOpenForReading(pack)) {
    String root;
    pack.clear();
    // No second place without a disc: every sound is then a loose file.
    if (FindDiscDrive(&root)) {
      pack = Text(root) + kDiscFolder + kVoiceFolderName + pack_name;
    } else {
      sound_front_.loose_voices = 1;
    }
  }
  sound_manager_.Init(window_, pack.c_str(), 0, 100, plat::kCoopPriority, 2, 44100, 16);
}

// A name that selects no character counts as enabled, and so does every name before the system
// record is bound.
int GameApp::IsVoiceEnabled(const char* name) {
  const int slot = VoiceCharacterSlot(name);
  if (slot < 0 || !system_) return 1;
  return system_->characterVoiceOff[slot] == 1 ? 0 : 1;
}

// Character slot n reads category 8 + n, so slot 5 uses categoryVolume[13]. With 80 there and a
// voiceVolume of 50, the product 4000 gives 39. A name without a character gets the full 100.
int GameApp::GetVoiceVolume(const char* name) {
  const int slot = VoiceCharacterSlot(name);
  if (slot < 0 || !system_) return 100;
  return static_cast<int>(HundredthOf(system_->categoryVolume[8 + slot] * system_->voiceVolume));
}

plat::SoundResult GameApp::SetChannelVolume(SoundHandle handle, int value) {
  if (!SoundReady()) return 0;
  const SystemBlock& b = *system_;
  const int group = GroupOf(handle);
  int mute = 0;
  // The music handle is created at run time, so it is recognised by comparison and not by group.
  // Handle 0 means no stream and must not match an unset music_handle.
  if (handle != 0 && handle == sound_front_.music_handle) {
    mute = b.musicMute;
  } else if (group == GroupOf(kVoiceChannel)) {
    mute = b.voiceMute;
  } else if (group == GroupOf(kSoundEffectChannel) || group == GroupOf(kLoopSoundEffectChannel)) {
    mute = b.seMute;
  } else if (const int category = AmbientCategory(group); category >= 0) {
    mute = b.categoryMute[category];
  }
  const int64_t heard = mute == 1 ? 0 : value;
  // Either mute brings c to 0 and the level to -9999. Otherwise a value of 80 under a master
  // volume of 50 gives 4000, then 39, then (39 - 100) * 50 = -3050.
  const int64_t c = b.masterMute == 1 ? 0 : HundredthOf(b.masterVolume * heard);
  return sound_manager_.SetVolume(handle, SoundLevelOf(c));
}

bool GameApp::LoadSoundByName(SoundHandle handle, const char* name) {
  const std::string folder = Text(voice_folder_);
  // Callers run IsPictureName() first: it rejects null, from which no std::string can be built,
  // and names that carry a path of their own.
  const std::string base = name;
  // Loose voices try the WAVE file again last, as the packed search tries
  // the pack's entry first.
  const std::string packed[3] = {base + ".eog", folder + base + ".eog", folder + base + ".wav"};
  const std::string loose[3] = {folder + base + ".wav", folder + base + ".eog",
                                folder + base + ".wav"};
  for (const std::string& path : sound_front_.loose_voices ? loose : packed) {
    if (sound_manager_.Load(handle, path.c_str()) == 1) return true;
  }
  return false;
}

void GameApp::PlayVoice(const char* name, int loop) {
  if (!SoundReady() || !IsPictureName(name)) return;
  // Tested before loading, so a line of a switched-off character leaves the voice channel as it
  // is.
  if (IsVoiceEnabled(name) == 0) return;
  if (!LoadSoundByName(kVoiceChannel, name)) return;
  if (loop == 1) {
    sound_manager_.PlayLoop(kVoiceChannel, 0);
  } else {
    sound_manager_.Play(kVoiceChannel);
  }
  // The level has to be set for each new sound, because StopVoice() leaves the channel at the
  // minimum.
  SetChannelVolume(kVoiceChannel, GetVoiceVolume(name));
  ApplyPendingFrequency(kVoiceChannel, -1);
}

void GameApp::StopVoice() {
  if (!SoundReady()) return;
  sound_manager_.SetVolume(kVoiceChannel, plat::kVolumeMin);
  sound_manager_.Stop(kVoiceChannel);
}

int GameApp::IsVoicePlaying() {
  if (!SoundReady()) return 0;
  return sound_manager_.IsPlaying(kVoiceChannel);
}

void GameApp::PlaySoundEffect(const char* name, int loop) {
  if (!SoundReady() || !IsPictureName(name)) return;
  // Looping and single effects have separate channels, so starting one doesn't replace the other,
  // and each has its own stop method.
  const SoundHandle handle = loop == 1 ? kLoopSoundEffectChannel : kSoundEffectChannel;
  if (!LoadSoundByName(handle, name)) return;
  if (loop == 1) {
    sound_manager_.PlayLoop(handle, 0);
  } else {
    sound_manager_.Play(handle);
  }
  SetChannelVolume(handle, system_->seVolume);
  ApplyPendingFrequency(handle, -1);
}

void GameApp::StopSoundEffect() {
  if (!SoundReady()) return;
  sound_manager_.SetVolume(kSoundEffectChannel, plat::kVolumeMin);
  sound_manager_.Stop(kSoundEffectChannel);
}

void GameApp::StopLoopSoundEffect() {
  if (!SoundReady()) return;
  sound_manager_.SetVolume(kLoopSoundEffectChannel, plat::kVolumeMin);
  sound_manager_.Stop(kLoopSoundEffectChannel);
}

int GameApp::IsSoundEffectPlaying() {
  if (!SoundReady()) return 0;
  return sound_manager_.IsPlaying(kSoundEffectChannel) ? 1 : 0;
}

void GameApp::PlayFlagWindowSound() {
  if (!SoundReady()) return;
  const std::string path = Text(program_folder_) + kFlagWindowSound;
  // Just this one path is tried, without the search through pack and voice folder that
  // LoadSoundByName() makes.
  if (sound_manager_.LoadIntoChannel3(path.c_str()) != 1) return;
  sound_manager_.Play(kSoundEffectChannel);
}

// The name isn't stored in live_->channelNames here, although StopChannel() clears it there.
// LoadGame() has the names in place already, having copied the whole slot before it starts the
// channels.
void GameApp::PlayOnChannel(const char* name, SoundHandle handle) {
  if (!SoundReady() || !IsPictureName(name)) return;
  if (!LoadSoundByName(handle, name)) return;
  sound_manager_.PlayLoop(handle, 0);
  // A channel outside the ambient ones has no category: its full value.
  const int category = AmbientCategory(GroupOf(handle));
  SetChannelVolume(handle, category >= 0 ? system_->categoryVolume[category] : 100);
  ApplyPendingFrequency(handle, -1);
}

void GameApp::StopChannel(SoundHandle handle) {
  if (!SoundReady()) return;
  sound_manager_.SetVolume(handle, plat::kVolumeMin);
  sound_manager_.Stop(handle);
  // Only groups 4..34 have an entry.
  const int entry = GroupOf(handle) - kFirstNamedGroup;
  // Forgetting the name keeps a later save from bringing the stopped sound back when it is loaded.
  if (entry >= 0 && entry < kNamedGroupCount) live_->channelNames[entry][0] = '\0';
}

void GameApp::StopAmbientChannels() {
  // Channels 15..21 keep playing.
  for (int group = kFirstAmbientGroup; group <= 18; ++group) StopChannel(ChannelOfGroup(group));
}

// Reaches groups 19 to 25 as well, which StopAmbientChannels() leaves alone.
void GameApp::StopAllAmbientChannels() {
  for (int group = kFirstAmbientGroup; group <= kLastAmbientGroup; ++group)
    StopChannel(ChannelOfGroup(group));
}

void GameApp::ApplyPendingFrequency(SoundHandle handle, int frequency) {
  if (!SoundReady()) return;
  // -1 has two meanings: as the argument it asks for the pending value, and as the pending value
  // it says that none is waiting. Applying any frequency clears the pending one, so it serves a
  // single sound.
  if (frequency == -1) frequency = sound_front_.pending_frequency;
  if (frequency == -1) return;
  sound_manager_.SetFrequencyAlt(handle, frequency);
  sound_front_.pending_frequency = -1;
}

int GameApp::FindMusicFile(String* out_path, const char* file_name) {
  // Emptied first, so a failed search leaves no old path behind.
  if (out_path) out_path->Assign("");
  if (!out_path || !IsPictureName(file_name)) return 0;
  std::string path = Text(program_folder_) + kMusicFolderName + file_name;
  if (!plat::FileExists(path.c_str())) {
    String root;
    if (!FindDiscDrive(&root)) return 0;
    path = Text(root) + kDiscFolder + kMusicFolderName + file_name;
    if (!plat::FileExists(path.c_str())) return 0;
  }
  out_path->Assign(path.c_str());
  return 1;
}

bool GameApp::FindTrackFile(int track, String* path) {
  // The limit keeps file names to two digits and the number within the uint8_t of musicTrack.
  if (track < 1 || track > kLastTrack) return false;
  // Track 7 is tried as "07.eog" beside the program and on the disc, and only then as "07.wav". An
  // .eog on the disc therefore wins over a .wav beside the program.
  for (const char* extension : {".eog", ".wav"}) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d%s", track, extension);
    if (FindMusicFile(path, name)) return true;
  }
  return false;
}

// Only one stream is held, and the old one is freed first, so a copy of the earlier handle must
// not be used after this call. The caller must have passed SoundReady(), since system_ is read
// unchecked.
SoundHandle GameApp::OpenMusicStream(const char* path) {
  SoundFrontState& s = sound_front_;
  if (s.music_handle != 0) sound_manager_.Free(s.music_handle);
  // No free index gives no stream and handle 0.
  s.music_handle = sound_manager_.CreateVoice(sound_manager_.NewStream(path));
  // Must follow the assignment of music_handle: SetChannelVolume() knows the music by that field,
  // and would not apply musicMute otherwise.
  SetChannelVolume(s.music_handle, system_->musicVolume);
  return s.music_handle;
}

// A track equal to live_->musicTrack is not started again. LoadGame() has just copied the saved
// number into its live record, so it sets that to 0 before asking for the track.
void GameApp::PlayMusic(int track, int loop, int record) {
  if (!SoundReady()) return;
  SoundFrontState& s = sound_front_;
  // Track 0 only stops.
  if (track != 0 && track != live_->musicTrack && system_->musicOff == 0) {
    String path;
    if (!FindTrackFile(track, &path)) return;  // the music plays on
    plat::SleepMs(kMusicStartPauseMs);
    if (s.music_handle != 0 && sound_manager_.IsPlaying(s.music_handle)) {
      // UpdateMusic starts it once the old track has faded.
      s.pending_track = track;
      // musicTrack keeps the old number during the fade; UpdateMusic() records the new one when it
      // starts. A further request in the meantime replaces the waiting track.
      s.pending_loop = loop;
      FadeMusic(kMusicFadeSeconds);
    } else {
      const SoundHandle handle = OpenMusicStream(path.Data());
      if (record == 1 || ReplayMode() == 0) live_->musicTrack = static_cast<uint8_t>(track);
      if (loop == 1) {
        if (!sound_manager_.IsPlaying(handle)) sound_manager_.PlayLoop(handle, 0);
      } else {
        // A track played once is never the recorded one.
        StopMusic(1);
        if (!sound_manager_.IsPlaying(handle)) sound_manager_.Play(handle);
      }
    }
  }
  if (track == 0) StopMusic(1);
  ApplyPendingFrequency(s.music_handle, -1);
}

void GameApp::UpdateMusic() {
  if (!SoundReady()) return;
  SoundFrontState& s = sound_front_;
  if (s.music_handle != 0 && sound_manager_.IsPlaying(s.music_handle)) return;
  // Once the music is silent its number is cleared, so a save made now doesn't name a track that
  // has already ended.
  live_->musicTrack = 0;
  if (s.pending_track <= 0) return;
  String path;
  if (!FindTrackFile(s.pending_track, &path)) {
    // Giving up on a missing file keeps the search from being repeated on each later call.
    s.pending_track = -1;
    return;
  }
  const SoundHandle handle = OpenMusicStream(path.Data());
  live_->musicTrack = static_cast<uint8_t>(s.pending_track);
  if (s.pending_loop == 1) {
    sound_manager_.PlayLoop(handle, 0);
  } else {
    sound_manager_.Play(handle);
  }
  ApplyPendingFrequency(handle, -1);
  // Cleared last because the lines above still read it; left set, it would start the track again
  // once it ended.
  s.pending_track = -1;
}

void GameApp::FadeMusic(int seconds) {
  if (!SoundReady()) return;
  const SoundHandle handle = sound_front_.music_handle;
  if (handle != 0 && sound_manager_.IsPlaying(handle)) sound_manager_.FadeOut(handle, seconds);
}

void GameApp::StopMusic(int forget) {
  if (!SoundReady()) return;
  sound_manager_.Stop(sound_front_.music_handle);
  // During a scene replay the recorded number survives unless forget is 1; outside one it is
  // always cleared.
  if (forget == 1 || ReplayMode() == 0) live_->musicTrack = 0;
  // The waiting track goes too, or UpdateMusic() would find the music silent and start it.
  sound_front_.pending_track = -1;
}

void GameApp::ServiceMusic() {
  if (!SoundReady()) return;
  sound_manager_.Update(sound_front_.music_handle);
}

void GameApp::CancelMusicResume() {
  if (!SoundReady()) return;
  sound_manager_.SetResume(sound_front_.music_handle, "", -9999, 1);
}
