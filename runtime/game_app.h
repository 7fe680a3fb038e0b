// The application object: display device and surfaces, the picture pack,
// folder and file names, the screen table with its frame update, the script
// wait, the switch between window and full screen, and the sound, music and
// movie front ends.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/archive/pack_archive.h"
#include "engine/core/string.h"
#include "engine/movie/movie_player.h"
#include "engine/sound/sound_manager.h"
#include "platform/window.h"
#include "runtime/sound_front.h"

class AnimeOverlay;
class Canvas;
class ChoiceWindow;
class DisplayDevice;
class MessageWindow;
class Screen;
class Surface;
struct GameState;
struct SystemBlock;

// The application states that select the current screen.
enum ScreenId : int {
  kScreenLogo = 0,
  kScreenTitle = 1,
  kScreenFlowChart = 3,
  kScreenGame = 6,
  kScreenCgGallery = 7,
  kScreenMusicRoom = 9,
  kScreenConfig = 10,
  kScreenSoundMixer = 11,
  kScreenSaveLoad = 12,
  kScreenMap = 13,
  kScreenQuit = 14,  // the main loop ends
};
constexpr int kScreenCount = 15;

constexpr int kClientWidth = 1024;
constexpr int kClientHeight = 768;

// Makes the screen object of an id (null for an id without one); the screen
// table owns what it makes. The program installs the screens' factory; tests
// install their own.
using ScreenFactory = std::unique_ptr<Screen> (*)(int id);
// Makes the display device for a desktop of 16 bits or less (low_colour) or
// a deeper one. Null means the engine's DisplayDevice16 or DisplayDevice32;
// tests install devices that fail.
using DisplayDeviceFactory = DisplayDevice* (*)(bool low_colour);

class GameApp {
 public:
  GameApp();
  virtual ~GameApp();
  GameApp(const GameApp&) = delete;
  GameApp& operator=(const GameApp&) = delete;

  // Stores the handles, copies the command line, sets the names, builds the
  // screen table (resetting each screen once) and selects screen 0. 1.
  int Init(void* instance, void* previous_instance, const char* command_line, int show_command);
  // Creates the display device for the desktop's depth, takes its primary
  // canvas and makes the snapshot canvas. 0 for a null window, a size that
  // is not positive, or a device that cannot be set up (nothing is kept).
  int InitDisplay(plat::Window* window, int width, int height);
  // Frees the command line copy, the snapshot, every screen, then the
  // display device. Safe to call twice.
  void ReleaseResources();

  // Stores id (0..14) as the current screen: 1; otherwise 0, nothing changes.
  int SetScreen(int id);
  Screen* GetScreen(int id) const;
  int GetCurrentScreenMode();
  // Runs the current screen's Update until it returns 0, again for a screen
  // selected meanwhile. 1 when a screen ran, 0 when the number has none.
  int FrameUpdate();
  void CentreWindow();

  // Script wait: ms is taken as an unsigned 16-bit count.
  void SetWaitDeadline(uint32_t ms);
  int IsWaitPending();

  static void SetScreenFactory(ScreenFactory factory);
  static void SetDisplayDeviceFactory(DisplayDeviceFactory factory);

  // Pictures by name, data lookup and thumbnails. ------------------------
  // Decodes the named picture into surface: name + ".xim", else name +
  // ".bmp" from the cg folder (or, while pictures are not loose files, the
  // graphics pack's name + ".xim" first). 1, or 0 with the surface left
  // released; a picture missing from the cg folder shows a warning box.
  // Names that IsPictureName refuses give 0 without a box.
  int LoadImage(Surface* surface, const char* name);
  // 1 when the picture exists (".bmp" looked for before ".xim"), else 0.
  int ImageExists(const char* name);
  // Start-up: the cg folder, loose pictures, and the graphics pack opened
  // beside the program or else from the data disc.
  void OpenGraphicsPack();
  // 1 with root set to the data disc's folder (ending in a separator) when
  // the disc is mounted, else 0 and root emptied. Looked up on every call:
  // a disc may come and go.
  int FindDiscDrive(String* root);
  // Copies the whole screen into the snapshot surface; no present. The
  // flag has no effect.
  void SnapshotScreen(int flag);
  // Fits the source's size into the box and reduces it into destination.
  static EngineStatus MakeThumbnail(Surface* source, Surface* destination, int max_width,
                                    int max_height);
  // The size kept in proportion inside max_width x max_height (a size that
  // fits stays).
  static void FitSize(int width, int height, int* out_width, int* out_height, int max_width,
                      int max_height);
  // Creates destination at width (raised to a multiple of 8) x height and
  // fills it with the box average of the source's pixels; works on RGB555
  // and 32-bit surfaces alike. The box is at least one pixel.
  static EngineStatus ShrinkBoxFilter(int width, int height, Surface* source,
                                      Surface* destination);
  // Picture names come from scenario and save files: at most
  // kMaxPictureName - 1 bytes, and never a separator, ".." or a drive, so
  // a name can't reach outside the cg folder.
  static constexpr int kMaxPictureName = 260;
  static bool IsPictureName(const char* name);
  // The game screen's picture with its whole message (or its open choice)
  // drawn onto the snapshot surface, which it returns.
  Canvas* CaptureGameScreen();
  // The message parts the capture draws; the program binds them at start-up.
  void BindMessageParts(MessageWindow* window, ChoiceWindow* choice, AnimeOverlay* overlay);
  // -----------------------------------------------------------------------

  // The records the sound and movie front ends read and write: the settings
  // (volumes, mutes, voice switches, global flags) and the live game (music
  // track, channel names, cut movie). Not owned. Until both are bound, and
  // while the sound device has failed, the sound operations do nothing.
  void BindRecords(SystemBlock* system, GameState* live);
  SystemBlock* SystemRecord() const { return system_; }
  GameState* LiveRecord() const { return live_; }

  // Sound, voice and music. ----------------------------------------------
  // Names come from scripts and saves and are checked as picture names are;
  // a refused name plays nothing.
  // Start-up: the voice pack beside the program, else on the data disc,
  // else loose voices; then the sound device.
  void OpenVoicePack();
  // 0 only when the name's character has its voice switched off.
  int IsVoiceEnabled(const char* name);
  // 100 for a name without a character; else character volume x voice
  // volume by the hundredth rule.
  int GetVoiceVolume(const char* name);
  // The channel's level from value (0..100), the master volume and the
  // channel's mute; the manager's result.
  plat::SoundResult SetChannelVolume(SoundHandle handle, int value);
  void PlayVoice(const char* name, int loop);
  void StopVoice();
  int IsVoicePlaying();
  // loop 1 plays looped on the looped-effect channel, else once.
  void PlaySoundEffect(const char* name, int loop);
  void StopSoundEffect();
  void StopLoopSoundEffect();
  // 1 while the one-shot effect plays.
  int IsSoundEffectPlaying();
  // "flagwindow.wav" from the program folder, once, at full level.
  void PlayFlagWindowSound();
  // Plays looped on the channel at its category's volume; the caller keeps
  // the name in channelNames when it is to be restored.
  void PlayOnChannel(const char* name, SoundHandle handle);
  // Silences and stops the channel and empties its channelNames entry.
  void StopChannel(SoundHandle handle);
  // Ambient channels 1 to 14 only.
  void StopAmbientChannels();
  // Every ambient channel, 1 to 21.
  void StopAllAmbientChannels();
  // frequency -1 takes the pending one (nothing when none); the pending
  // frequency is used up either way.
  void ApplyPendingFrequency(SoundHandle handle, int frequency);
  void SetPendingFrequency(int hz) { sound_front_.pending_frequency = hz; }
  // One music track at a time: a new one fades the playing one out over 3 s
  // and starts from UpdateMusic once it has stopped; track 0 stops.
  void PlayMusic(int track, int loop, int record);
  // Once a frame: starts the pending track when the playing one has ended.
  void UpdateMusic();
  void FadeMusic(int seconds);
  // forget 1 (or no scene replay) clears the recorded track.
  void StopMusic(int forget);
  // The music stream's fade step and refill.
  void ServiceMusic();
  // No file follows the current stream.
  void CancelMusicResume();
  // 1 with out_path set to the file in the bgm folder, else on the data
  // disc; 0 when neither has it.
  int FindMusicFile(String* out_path, const char* file_name);
  int LooseVoices() const { return sound_front_.loose_voices; }
  int PendingLoop() const { return sound_front_.pending_loop; }
  SoundHandle MusicHandle() const { return sound_front_.music_handle; }

  // Movies. ---------------------------------------------------------------
  void InitMovie();
  // Plays from the movie folder, else from the data disc: in area on slot,
  // or without one over the client area on slot 0; every slot then at the
  // music volume. 0, or the player's failure.
  int32_t PlayMovie(const char* file, const MovieArea* area, int slot);
  // As PlayMovie, looping in its area, unless global flag 10 is set; in
  // both cases the name and area (the client area without one) are kept in
  // the live game. 0 when nothing was played.
  int32_t PlayCutMovie(const char* file, const MovieArea* area, int slot);
  // 1 while a movie plays.
  int PollMovie();
  // value 10 is normal speed.
  void SetMovieRate(int slot, int value);
  // Pauses slot 0, then runs it, alternately, by the process-wide parity.
  void ToggleMoviePause();
  // -1 stops every slot.
  void StopMovies(int slot);
  // Forgets the cut movie and shuts the player down; callers pass -1.
  void CloseMovie(int unused = -1);
  static int MoviePauseParity();
  // -----------------------------------------------------------------------

  // Fields read and written by the other parts of the runtime.
  int CurrentScreen() const { return current_screen_; }
  plat::Window* GetWindow() const { return window_; }
  DisplayDevice* Device() const { return display_device_; }
  Canvas* ScreenSurface() const { return screen_surface_; }
  Canvas* SnapshotSurface() const { return snapshot_surface_; }
  PackArchive& GraphicsPack() { return graphics_pack_; }
  SoundManager& Sound() { return sound_manager_; }
  MoviePlayer& Movies() { return movie_player_; }
  const String& Caption() const { return caption_; }
  const String& ProgramFolder() const { return program_folder_; }
  const String& ProgramFile() const { return program_file_; }
  const String& DiscLabel() const { return disc_label_; }
  String& VoiceFolder() { return voice_folder_; }
  String& CgFolder() { return cg_folder_; }
  const char* CommandLine() const { return command_line_; }
  const char* DataFileName(int i) const { return i >= 0 && i < 3 ? data_file_names_[i] : ""; }
  int ShowCommand() const { return show_command_; }
  void* Instance() const { return instance_; }
  void* PreviousInstance() const { return previous_instance_; }
  int FullColour() const { return full_colour_; }
  // The message text drawing path: 1 draws grey-level glyphs in full colour.
  void SetFullColour(int v) { full_colour_ = v; }
  int ColourDepth() const { return colour_depth_; }
  uint32_t PlayTimeStamp() const { return play_time_stamp_; }
  void SetPlayTimeStamp(uint32_t ms) { play_time_stamp_ = ms; }
  uint32_t* PlayTimeStampField() { return &play_time_stamp_; }
  uint32_t WaitDeadline() const { return wait_deadline_; }
  uint8_t WaitFlag() const { return wait_flag_; }
  void SetWaitFlag(uint8_t v) { wait_flag_ = v; }
  int LoosePictures() const { return loose_pictures_; }
  void SetLoosePictures(int v) { loose_pictures_ = v; }
  int ClientX() const { return client_x_; }
  int ClientY() const { return client_y_; }
  int ClientWidth() const { return client_width_; }
  int ClientHeight() const { return client_height_; }
  int PendingTrack() const { return sound_front_.pending_track; }
  int PendingFrequency() const { return sound_front_.pending_frequency; }
  int AutoSaveSlot() const { return auto_save_slot_; }

 private:
  void SetNamesFromModule();
  // The sound operations run only with a working device and both records.
  bool SoundReady();
  // Loads name into the channel by the search of the loose-voice flag.
  bool LoadSoundByName(SoundHandle handle, const char* name);
  // Frees the old stream and starts path as the music; the new handle.
  SoundHandle OpenMusicStream(const char* path);
  // The file of a track: ".eog", else ".wav"; false for neither.
  bool FindTrackFile(int track, String* path);
  int32_t StartMovie(const char* file, const MovieArea* area, int slot, bool loop);

  void* instance_ = nullptr;
  void* previous_instance_ = nullptr;
  plat::Window* window_ = nullptr;
  char* command_line_ = nullptr;
  int show_command_ = 0;
  DisplayDevice* display_device_ = nullptr;
  Canvas* screen_surface_ = nullptr;
  PackArchive graphics_pack_;
  Canvas* snapshot_surface_ = nullptr;
  String caption_;
  String program_folder_;
  String program_file_;
  String disc_label_;
  String voice_folder_;
  String cg_folder_;
  int loose_pictures_ = 0;
  int full_colour_ = 0;
  uint32_t play_time_stamp_ = 0;
  int current_screen_ = 0;
  std::unique_ptr<Screen> screens_[kScreenCount];
  int client_x_ = 0;
  int client_y_ = 0;
  int client_width_ = kClientWidth;
  int client_height_ = kClientHeight;
  int colour_depth_ = 0;
  SoundManager sound_manager_;
  MoviePlayer movie_player_;
  SoundFrontState sound_front_;
  SystemBlock* system_ = nullptr;
  GameState* live_ = nullptr;
  char data_file_names_[3][16] = {};
  uint32_t wait_deadline_ = 0;
  uint8_t wait_flag_ = 0;
  int auto_save_slot_ = 0;
  MessageWindow* message_window_ = nullptr;
  ChoiceWindow* choice_window_ = nullptr;
  AnimeOverlay* anime_overlay_ = nullptr;
};

// Splits a program path at its last separator ('/' or '\'): the folder keeps
// the separator. Without one the folder is empty and the file is the path.
void SplitProgramPath(const char* path, String* folder, String* file);

// The display mode: the desktop's is remembered at start-up and restored on
// every way out once the display was switched.
void RememberDesktopMode();
int EnterFullScreen(int width, int height);
void LeaveFullScreen();
bool IsFullScreenOn();
