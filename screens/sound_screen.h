// Screen 11, the sound mixer: master, music, voice and sound-effect volumes,
// four further categories and the twelve characters' voices, each row with a
// slider, a mute box and a test box that plays the row's sample; six presets,
// the stored mix, and back. The values live in the settings, so every change
// is heard at once.
#pragma once
#include <cstdint>

#include "engine/sound/sound_manager.h"
#include "screens/screen_base.h"

class ChoiceWindow;
class MessageWindow;
class SaveSlots;
class TransitionEffect;

class SoundScreen : public ScreenBase {
 public:
  static constexpr int kRowCount = 20;
  static constexpr int kCharacterRows = 12;
  static constexpr int kFirstCharacterRow = 8;
  static constexpr int kFirstMuteId = 20;
  static constexpr int kFirstTestId = 40;
  static constexpr int kFirstPresetId = 60;
  static constexpr int kPresetCount = 6;
  static constexpr int kSaveId = 66;
  static constexpr int kBackId = 67;
  static constexpr int kTestTrack = 99;

  enum Phase : int { kLoad = 0, kPrepare = 1, kInteractive = 2 };

  // Which value a row's slider sets.
  enum class RowValue : uint8_t { kMaster, kMusic, kVoice, kCategory, kSoundEffect, kCharacter };
  // How a row's test sample is played.
  enum class TestPlay : uint8_t { kNone, kMusic, kVoice, kLoopEffect, kChannel };
  struct Row {
    RowValue value;
    int category;  // categoryVolume / categoryMute index; -1 for none
    TestPlay play;
    SoundHandle channel;  // 0 for the music handle
    const char* sample;   // null for a character row (its word) and rows 0, 1
  };
  static const Row kRows[kRowCount];

  explicit SoundScreen(const ScreenContext& context);
  ~SoundScreen() override;

  void Reset() override { ResetPhase(); }
  void ReleaseImages() override;
  int Update() override;
  void HandleInput();

  // The sample a row tests ("" for rows 0 and 1).
  static const char* SampleName(int row, char* buffer, int size);
  // Slider value at x for a row's slider: 0..100 in steps of 10.
  static int SliderValue(int row, int x);

  int Phase() const { return phase_; }
  int Hovered() const { return hover_; }
  int MuteState(int row) const { return row == 0 ? master_mute_ : mute_[row]; }
  int TestState(int row) const { return row > 0 && row < kRowCount ? test_[row] : 0; }
  int RememberedTrack() const { return remembered_track_; }

 private:
  int UpdateLoad();
  int UpdatePrepare();
  bool CreateSurfaces();
  void LoadToggleStates();
  void SetHitAreas();

  // The row's current value (0..100) and its setter.
  int Value(int row) const;
  void SetValue(int row, int v);
  // The value a heard row plays at: a character row's is scaled by the
  // voice volume.
  int LevelValue(int row) const;
  void SetMuteFlags(int row, uint8_t v);
  bool Heard(int row) const;
  SoundHandle Channel(int row) const;
  // The test channel's level from value, the master and the row's own mute.
  void SetRowLevel(int row, int value);
  void Apply(int row) { SetRowLevel(row, LevelValue(row)); }
  void Silence(int row) { SetRowLevel(row, 0); }
  void ApplyTestedRows();
  void StartTestSamples();

  // Returns true when the screen must be drawn again.
  bool Activate(int id, int x);
  void ToggleMute(int row);
  void ToggleTest(int row);
  void SaveMix();
  void StopAllSounds();
  void Leave();

  void DrawControls(Canvas* target);
  void Draw(Canvas* target, int hovered, int cursor_x);
  void Redraw();
  static int HelpStrip(int hovered);

  TransitionEffect& transition_;
  SaveSlots& saves_;
  MessageWindow& message_;
  ChoiceWindow& choice_;

  int hover_ = -1;
  int cursor_hover_ = -1;
  int previous_hover_ = -1;
  Canvas* back_ = nullptr;
  Surface* parts_ = nullptr;
  Surface* help_ = nullptr;
  Surface* please_wait_ = nullptr;
  Surface* dialog_ = nullptr;
  int master_mute_ = 0;
  int mute_[kRowCount] = {};
  int test_[kRowCount] = {};
  int remembered_track_ = 0;
  char saved_names_[20][260] = {};
};
