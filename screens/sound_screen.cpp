/*
 * Runs a volume mixer whose samples all play from the start, so that the boxes and sliders only
 * change levels. The first Update loads pictures and settings, sets the game's sounds aside and
 * starts the samples; later ones turn input into changes of the settings block and redraw. A level
 * is built from the row's value, the master volume and, for characters, the voice volume, and is 0
 * when the row or the master is muted. The live game's channel names and music track are borrowed
 * meanwhile, so the screen has to be left through Leave, which puts them back.
 */
#include "screens/sound_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/clock.h"
#include "runtime/game_app.h"
#include "runtime/input_state.h"
#include "runtime/save_slots.h"
#include "runtime/sound_front.h"
#include "runtime/system_data.h"
#include "runtime/transition_effect.h"
#include "screens/return_to_game.h"
#include "screens/sound_samples.h"

namespace {

using Row = SoundScreen::Row;
using RowValue = SoundScreen::RowValue;
using TestPlay = SoundScreen::TestPlay;

// The full client area, used both as the background's place in p_sound and as the area of the
// transitions.
constexpr Rect kWhole{0, 0, kClientWidth, kClientHeight};
constexpr int kPleaseWaitEffect = 10;
constexpr int kFadeEffect = 20;

// Sprites of "p_sound".
constexpr Rect kGroupKnob{256, 768, 272, 784};
constexpr Rect kCharacterKnob{256, 784, 272, 800};
constexpr Rect kGroupKnobHover{272, 768, 288, 784};
constexpr Rect kCharacterKnobHover{272, 784, 288, 800};
// BltMasked gets the picture itself as mask source, with the mask's x this far right of the
// knob's.
constexpr int kKnobMaskOffset = 48;  // each knob's mask lies 48 to its right
constexpr Rect kSoundOn{224, 768, 240, 784};
constexpr Rect kTestOn{224, 784, 240, 800};
constexpr Rect kSaveHover{88, 960, 176, 992};
constexpr Rect kBackHover{136, 768, 208, 800};
constexpr Rect kSavedMark{877, 1360, 933, 1378};
constexpr int kSavedMarkX = 900, kSavedMarkY = 681;
// Help strips of "p_sound2".
constexpr int kHelpHeight = 46, kHelpWidth = 896;
constexpr int kHelpX = 64, kHelpY = 616;

// Slider geometry: group rows 0..7 are 29 pixels a step from x 58, the two
// columns of character rows 20 pixels a step from x 457 and 741.
constexpr int kGroupSliderX = 58, kGroupStep = 29;
// The columns stand 284 pixels apart, the same distance AreaOf and the knob drawing add for column
// 1.
constexpr int kCharacterSliderX[2] = {457, 741};
constexpr int kCharacterStep = 20;

bool IsCharacterRow(int row) {
  return row >= SoundScreen::kFirstCharacterRow && row < SoundScreen::kRowCount;
}

// Column q and line r of a character row.
int ColumnOf(int row) { return (row - SoundScreen::kFirstCharacterRow) / 6; }
int LineOf(int row) { return (row - SoundScreen::kFirstCharacterRow) % 6; }

// The hit area of every id the screen has; width 0 for the rest.
HitBox AreaOf(int id) {
  if (id >= 0 && id < SoundScreen::kRowCount) {
    // A group area is 319 wide, eleven steps of 29, so its last pixel, x 376, still gives step 10.
    if (id < SoundScreen::kFirstCharacterRow) return {58, 111 + 60 * id, 319, 16};
    // A character area starts two pixels left of its slider's origin; integer division turns those
    // two pixels into step 0.
    return {455 + 284 * ColumnOf(id), 171 + 60 * LineOf(id), 220, 16};
  }
  // An id below a block's first comes out negative, so the range checks below reject it.
  const int mute = id - SoundScreen::kFirstMuteId, test = id - SoundScreen::kFirstTestId;
  if (mute >= 0 && mute < SoundScreen::kRowCount) {
    if (mute < SoundScreen::kFirstCharacterRow) return {286, 93 + 60 * mute, 16, 16};
    return {587 + 284 * ColumnOf(mute), 153 + 60 * LineOf(mute), 16, 16};
  }
  if (test >= 0 && test < SoundScreen::kRowCount) {
    if (test < SoundScreen::kFirstCharacterRow) return {350, 93 + 60 * test, 16, 16};
    return {651 + 284 * ColumnOf(test), 153 + 60 * LineOf(test), 16, 16};
  }
  const int preset = id - SoundScreen::kFirstPresetId;
  if (preset >= 0 && preset < SoundScreen::kPresetCount) return {540 + 44 * preset, 521, 32, 32};
  if (id == SoundScreen::kSaveId) return {804, 521, 88, 32};
  if (id == SoundScreen::kBackId) return {29, 710, 72, 32};
  return {0, 0, 0, 0};
}

// One range spans both blocks of boxes, so the test ids have to stay behind the mute ids.
bool IsBox(int id) {
  return id >= SoundScreen::kFirstMuteId && id < SoundScreen::kFirstTestId + SoundScreen::kRowCount;
}

}  // namespace

// Each entry gives the setting a row edits, its category, how its sample plays, its channel and
// the sample's name. Category -1 is never used as an index, since only kCategory and kCharacter
// rows read the field. Channel 0 means none in the table: the master has no sound of its own and
// music asks the player for its handle. The character rows must keep their order, because their
// distance from kFirstCharacterRow also picks the test word and the voice-off flag.
const Row SoundScreen::kRows[kRowCount] = {
    {RowValue::kMaster, -1, TestPlay::kNone, 0, nullptr},
    {RowValue::kMusic, -1, TestPlay::kMusic, 0, nullptr},
    {RowValue::kVoice, -1, TestPlay::kVoice, 0x10000, "test_allvoice"},
    {RowValue::kCategory, 0, TestPlay::kChannel, 0x50000, "test_bgv"},
    {RowValue::kCategory, 4, TestPlay::kChannel, 0x60000, "test_bgvplay"},
    {RowValue::kSoundEffect, -1, TestPlay::kLoopEffect, 0x40000, "test_se"},
    {RowValue::kCategory, 5, TestPlay::kChannel, 0x70000, "test_selp"},
    {RowValue::kCategory, 6, TestPlay::kChannel, 0x80000, "test_hselp"},
    // The characters: volume and mute in categories 8..19, samples on
    // channel groups 9..20.
    {RowValue::kCharacter, 8, TestPlay::kChannel, 0x90000, nullptr},
    {RowValue::kCharacter, 9, TestPlay::kChannel, 0xA0000, nullptr},
    {RowValue::kCharacter, 10, TestPlay::kChannel, 0xB0000, nullptr},
    {RowValue::kCharacter, 11, TestPlay::kChannel, 0xC0000, nullptr},
    {RowValue::kCharacter, 12, TestPlay::kChannel, 0xD0000, nullptr},
    {RowValue::kCharacter, 13, TestPlay::kChannel, 0xE0000, nullptr},
    {RowValue::kCharacter, 14, TestPlay::kChannel, 0xF0000, nullptr},
    {RowValue::kCharacter, 15, TestPlay::kChannel, 0x100000, nullptr},
    {RowValue::kCharacter, 16, TestPlay::kChannel, 0x110000, nullptr},
    {RowValue::kCharacter, 17, TestPlay::kChannel, 0x120000, nullptr},
    {RowValue::kCharacter, 18, TestPlay::kChannel, 0x130000, nullptr},
    {RowValue::kCharacter, 19, TestPlay::kChannel, 0x140000, nullptr},
};

SoundScreen::SoundScreen(const ScreenContext& context)
    : ScreenBase(context),
      transition_(context.transition),
      saves_(context.saves),
      message_(context.message),
      choice_(context.choice) {}

SoundScreen::~SoundScreen() { ReleaseImages(); }

// Pointers become null even without a device, and CreateSurfaces makes and loads again just those
// that are null.
void SoundScreen::ReleaseImages() {
  DisplayDevice* device = app_.Device();
  for (Surface** s : {reinterpret_cast<Surface**>(&back_), &parts_, &help_, &please_wait_,
                      &dialog_}) {
    if (*s && device) (void)device->DestroySurface(*s);
    *s = nullptr;
  }
}

// Returns either a constant string or the caller's buffer, so the result is good only as long as
// that buffer. Row 8 has no name in the table and gives "test_aoi"; a bad row or size gives an
// empty string.
const char* SoundScreen::SampleName(int row, char* buffer, int size) {
  if (row < 0 || row >= kRowCount || size <= 0) return "";
  if (kRows[row].sample) return kRows[row].sample;
  if (!IsCharacterRow(row)) return "";
  std::snprintf(buffer, size_t(size), "test_%s", kCharacterTestWords[row - kFirstCharacterRow]);
  return buffer;
}

// Counts whole steps from the slider's origin and returns tens from 0 to 100. On row 1, x 150 is
// 92 pixels in, three full steps of 29, so the value is 30.
int SoundScreen::SliderValue(int row, int x) {
  int steps = 0;
  if (row >= 0 && row < kFirstCharacterRow) {
    steps = (x - kGroupSliderX) / kGroupStep;
  } else if (IsCharacterRow(row)) {
    steps = (x - kCharacterSliderX[ColumnOf(row)]) / kCharacterStep;
  }
  // The areas give 0..10 steps; a cursor off the area stays in range.
  return std::clamp(steps, 0, 10) * 10;
}

int SoundScreen::Update() {
  // Loading sets kPrepare, so the preparation follows in the same call. Input waits for the next
  // Update, since that branch is the other half of the if.
  if (phase_ == kLoad) UpdateLoad();
  if (phase_ == kPrepare) {
    UpdatePrepare();
  } else if (phase_ == kInteractive) {
    HandleInput();
  }
  if (DisplayDevice* device = app_.Device()) (void)device->Present(nullptr);
  return 0;
}

bool SoundScreen::CreateSurfaces() {
  DisplayDevice* device = app_.Device();
  if (!device) return false;
  if (!back_) {
    back_ = device->CreateCanvas(kSurfaceMemory);
    // A canvas that can't get its size is dropped, and UpdatePrepare then goes without the fade.
    if (back_ && back_->Create(kClientWidth, kClientHeight) != kOk) {
      (void)device->DestroySurface(back_);
      back_ = nullptr;
    }
  }
  const struct {
    Surface** surface;
    const char* name;
  } pictures[] = {{&parts_, "p_sound"},
                  {&help_, "p_sound2"},
                  {&dialog_, "p_MsgBox20"},
                  {&please_wait_, "p_PleaseWait"}};
  for (const auto& p : pictures) {
    // Pictures kept from an earlier visit aren't loaded again.
    if (*p.surface) continue;
    *p.surface = device->CreateSurface(kSurfaceMemory);
    if (*p.surface) app_.LoadImage(*p.surface, p.name);
  }
  if (back_ && parts_) (void)back_->Blt(0, 0, parts_, &kWhole);
  return true;
}

int SoundScreen::UpdateLoad() {
  CreateSurfaces();
  phase_ = kPrepare;
  LoadToggleStates();
  return 0;
}

// Copies the mute settings into the screen's own toggles and switches every test off. The master
// has its own toggle, so the loop starts at row 1. It changes no sound: a caller with samples
// running must silence them itself, as the preset branch of Activate does.
void SoundScreen::LoadToggleStates() {
  const SystemBlock& b = system_.block;
  master_mute_ = b.masterMute ? 1 : 0;
  for (int row = 1; row < kRowCount; ++row) {
    const Row& r = kRows[row];
    uint8_t flag = 0;
    switch (r.value) {
      case RowValue::kMusic: flag = b.musicMute; break;
      case RowValue::kVoice: flag = b.voiceMute; break;
      case RowValue::kCategory: flag = b.categoryMute[r.category]; break;
      case RowValue::kSoundEffect: flag = b.seMute; break;
      case RowValue::kCharacter: flag = b.characterVoiceOff[row - kFirstCharacterRow]; break;
      case RowValue::kMaster: break;
    }
    mute_[row] = flag ? 1 : 0;
    test_[row] = 0;
  }
}

int SoundScreen::UpdatePrepare() {
  GameState& live = saves_.live;
  // Has to be read before PlayMusic below makes the test track the recorded one.
  remembered_track_ = live.musicTrack;
  live.musicTrack = 0;
  // The names of groups 1..20 are copied before any sample starts. The last byte is forced to 0 so
  // that even a name filling its array ends when Leave plays it again.
  for (int i = 0; i < 20; ++i) {
    std::memcpy(saved_names_[i], live.channelNames[1 + i], sizeof saved_names_[i]);
    saved_names_[i][sizeof saved_names_[i] - 1] = 0;
  }
  StopAllSounds();
  app_.StopMusic(1);
  // The waiting picture goes up before the samples are started, so it covers the time that takes.
  transition_.Start(please_wait_, kPleaseWaitEffect, nullptr, &kWhole, &kWhole);
  StartTestSamples();
  SetHitAreas();
  hover_ = cursor_hover_ = previous_hover_ = -1;
  input_.ClearKey();
  if (back_) {
    // No hover yet: the first picture shows no hovered sprite and the default help strip.
    Draw(back_, -1, 0);
    transition_.Start(back_, kFadeEffect, nullptr, &kWhole, &kWhole);
  }
  app_.PlayMusic(kTestTrack, 1, 1);
  // Music is silenced only after it has started, because its channel is the handle of the running
  // music. It is raised again when its test toggle is still on.
  Silence(1);
  if (Heard(1)) Apply(1);
  phase_ = kInteractive;
  return 0;
}

// Starts every sample at once and silences each straight after its start; from then on the test
// boxes only raise or lower levels. Row 0 has no sample and UpdatePrepare starts the music of row
// 1, so the loops begin at 2.
void SoundScreen::StartTestSamples() {
  char buffer[64];
  for (int row = 2; row < kRowCount; ++row) {
    const char* name = SampleName(row, buffer, sizeof buffer);
    switch (kRows[row].play) {
      case TestPlay::kVoice: app_.PlayVoice(name, 1); break;
      case TestPlay::kLoopEffect: app_.PlaySoundEffect(name, 1); break;
      case TestPlay::kChannel: app_.PlayOnChannel(name, kRows[row].channel); break;
      case TestPlay::kNone:
      case TestPlay::kMusic: break;
    }
    Silence(row);
  }
  // A second pass, so that no row is raised before all samples have been started.
  for (int row = 2; row < kRowCount; ++row) {
    if (Heard(row)) Apply(row);
  }
}

void SoundScreen::SetHitAreas() {
  input_.DisableAllHitAreas();
  auto set = [&](int id) {
    const HitBox a = AreaOf(id);
    input_.SetHitArea(id, a.x, a.y, a.width, a.height);
  };
  for (int row = 0; row < kRowCount; ++row) {
    set(row);
    set(kFirstMuteId + row);
    set(kFirstTestId + row);
  }
  // The loop takes in the presets, Save and Back; an id between them without a place gets an area
  // of width 0.
  for (int id = kFirstPresetId; id <= kBackId; ++id) set(id);
}

// Group categories and characters read the same array, kept apart by the table's category numbers.
int SoundScreen::Value(int row) const {
  const SystemBlock& b = system_.block;
  switch (kRows[row].value) {
    case RowValue::kMaster: return b.masterVolume;
    case RowValue::kMusic: return b.musicVolume;
    case RowValue::kVoice: return b.voiceVolume;
    case RowValue::kSoundEffect: return b.seVolume;
    case RowValue::kCategory:
    case RowValue::kCharacter: return b.categoryVolume[kRows[row].category];
  }
  return 0;
}

// Writes the setting only; the caller applies it to the sound. The cast loses nothing because
// SliderValue stays within 0..100.
void SoundScreen::SetValue(int row, int v) {
  SystemBlock& b = system_.block;
  const uint8_t value = uint8_t(v);
  switch (kRows[row].value) {
    case RowValue::kMaster: b.masterVolume = value; break;
    case RowValue::kMusic: b.musicVolume = value; break;
    case RowValue::kVoice: b.voiceVolume = value; break;
    case RowValue::kSoundEffect: b.seVolume = value; break;
    case RowValue::kCategory:
    case RowValue::kCharacter: b.categoryVolume[kRows[row].category] = value; break;
  }
}

// A character's own volume is a share of the voice volume: 80 under a voice volume of 50 gives 40.
// The slider goes on showing 80, because DrawControls uses Value.
int SoundScreen::LevelValue(int row) const {
  if (kRows[row].value == RowValue::kCharacter) {
    return int(HundredthOf(int64_t(Value(row)) * system_.block.voiceVolume));
  }
  return Value(row);
}

void SoundScreen::SetMuteFlags(int row, uint8_t v) {
  SystemBlock& b = system_.block;
  const Row& r = kRows[row];
  switch (r.value) {
    case RowValue::kMusic: b.musicMute = v; break;
    case RowValue::kVoice: b.voiceMute = v; break;
    case RowValue::kCategory: b.categoryMute[r.category] = v; break;
    case RowValue::kSoundEffect: b.seMute = v; break;
    case RowValue::kCharacter:
      // Both places are written together: LoadToggleStates reads the voice-off flag back, while
      // the category carries a mute of its own.
      b.characterVoiceOff[row - kFirstCharacterRow] = v;
      b.categoryMute[r.category] = v;
      break;
    case RowValue::kMaster: b.masterMute = v; break;
  }
}

// Being tested, unmuted and under an unmuted master are all needed for a row to sound.
bool SoundScreen::Heard(int row) const {
  return test_[row] == 1 && mute_[row] == 0 && system_.block.masterMute == 0;
}

// The music handle is asked for each time instead of being kept, since it belongs to whatever
// music is playing.
SoundHandle SoundScreen::Channel(int row) const {
  return kRows[row].play == TestPlay::kMusic ? app_.MusicHandle() : kRows[row].channel;
}

// Sets a row's channel to value scaled by the master volume. It doesn't look at test_, so a caller
// must check that first or pass 0, or an untested sample would be heard.
void SoundScreen::SetRowLevel(int row, int value) {
  const SoundHandle channel = Channel(row);
  if (channel == 0 || row <= 0) return;
  // The channel group's own category may belong to another row: the
  // row's mute decides, not the front end's table.
  const SystemBlock& b = system_.block;
  // Stays 0 under either mute. Otherwise a master of 50 and a value of 80 give 40, which
  // SoundLevelOf turns into the channel's level.
  int64_t c = 0;
  if (b.masterMute != 1 && mute_[row] == 0) c = HundredthOf(int64_t(b.masterVolume) * value);
  (void)app_.Sound().SetVolume(channel, SoundLevelOf(c));
}

// Used when a factor common to all rows changes. Untested rows are already silent and must stay
// so.
void SoundScreen::ApplyTestedRows() {
  for (int row = 1; row < kRowCount; ++row) {
    if (test_[row] == 1) Apply(row);
  }
}

void SoundScreen::HandleInput() {
  input_.Poll();
  plat::Window* window = app_.GetWindow();
  if (input_.HasMouseMoved(window)) {
    previous_hover_ = hover_;
    hover_ = input_.HitTest(window);
    cursor_hover_ = hover_;
    // Over a slider every move redraws, even with the same id, because the preview knob follows
    // the cursor.
    const bool slider = hover_ >= 0 && hover_ < kRowCount;
    if (slider || hover_ != previous_hover_) Redraw();
    return;
  }
  const int key = input_.GetKey();
  switch (key) {
    case kInputLeftButton:
    case plat::kVkReturn:
      input_.ClearKey();
      // Save and Back return false: a redraw would wipe out the saved mark, or draw this screen
      // over the one just returned to.
      if (Activate(hover_, input_.LastCursorX())) Redraw();
      return;
    case kInputRightButton:
    case plat::kVkEscape:
      input_.ClearKey();
      Leave();
      return;
    case plat::kVkPrior:
    case plat::kVkNext:
    case kInputWheelUp:
    case kInputWheelDown:
      input_.ClearKey();
      Redraw();
      return;
    case plat::kVkLeft:
    case plat::kVkUp:
    case plat::kVkRight:
    case plat::kVkDown:
      Redraw();
      return;
    default:
      if (HandleDisplayKey(key)) {
        input_.ClearKey();
        return;
      }
      // Also with no input: a box click let go of the hover.
      if (hover_ < 0) hover_ = input_.HitTest(window);
      return;
  }
}

// Carries out a click on id at cursor position x, which only the sliders use. True asks
// HandleInput to redraw.
bool SoundScreen::Activate(int id, int x) {
  SystemBlock& b = system_.block;
  // A clicked box gives up the hover, so the help strip falls back to the default. The next step
  // without a mouse move or key finds the box again, so a second click needs no movement.
  if (IsBox(id)) hover_ = cursor_hover_ = previous_hover_ = -1;
  if (id == 0) {
    b.masterVolume = uint8_t(SliderValue(0, x));
    master_mute_ = b.masterMute ? 1 : 0;
    ApplyTestedRows();
    return true;
  }
  if (id > 0 && id < kRowCount) {
    SetValue(id, SliderValue(id, x));
    if (test_[id] == 1) Apply(id);
    // The voice volume is a factor of every character's level, so the tested characters have to be
    // applied again.
    if (kRows[id].value == RowValue::kVoice) {
      for (int row = kFirstCharacterRow; row < kRowCount; ++row) {
        if (test_[row] == 1) Apply(row);
      }
    }
    return true;
  }
  if (id == kFirstMuteId) {
    master_mute_ ^= 1;
    b.masterMute = uint8_t(master_mute_);
    for (int row = 1; row < kRowCount; ++row) {
      // When muting, every row is applied, and SetRowLevel makes each 0. When unmuting, only rows
      // that are tested and not muted themselves are raised.
      if (master_mute_ || (test_[row] == 1 && mute_[row] == 0)) Apply(row);
    }
    return true;
  }
  if (id > kFirstMuteId && id < kFirstMuteId + kRowCount) {
    ToggleMute(id - kFirstMuteId);
    return true;
  }
  // The first test id belongs to the master row, which has no sample, so it toggles nothing.
  if (id > kFirstTestId && id < kFirstTestId + kRowCount) {
    ToggleTest(id - kFirstTestId);
    return true;
  }
  if (id >= kFirstPresetId && id < kFirstPresetId + kPresetCount) {
    // The preset must be in the settings before LoadToggleStates reads them. That call switches
    // all tests off, so the samples still sounding are silenced afterwards.
    system_.ApplySoundPreset(id - kFirstPresetId);
    LoadToggleStates();
    for (int row = 1; row < kRowCount; ++row) Silence(row);
    return true;
  }
  if (id == kSaveId) {
    SaveMix();
    return false;
  }
  if (id == kBackId) Leave();
  return false;
}

void SoundScreen::ToggleMute(int row) {
  // The toggle flips before Apply, because SetRowLevel goes by mute_ and not by the flags in the
  // settings.
  mute_[row] ^= 1;
  if (mute_[row]) {
    SetMuteFlags(row, 1);
    Silence(row);
  } else {
    SetMuteFlags(row, 0);
    if (test_[row] == 1) Apply(row);
  }
}

// The sample itself keeps running. The master mute needs no check here, since SetRowLevel gives 0
// under it.
void SoundScreen::ToggleTest(int row) {
  test_[row] ^= 1;
  if (mute_[row] == 0 && test_[row] == 1) {
    Apply(row);
  } else {
    Silence(row);
  }
}

void SoundScreen::SaveMix() {
  SystemBlock& b = system_.block;
  // Copies kMixSize bytes starting at masterVolume, so the fields of the mix must stay side by
  // side in the block, with masterVolume first.
  std::memcpy(b.storedMix, &b.masterVolume, SystemData::kMixSize);
  // The mark says the mix reached the file; a failed write shows none.
  if (!system_.Save()) return;
  Canvas* screen = app_.ScreenSurface();
  if (!screen || !parts_) return;
  (void)screen->Blt(kSavedMarkX, kSavedMarkY, parts_, &kSavedMark);
  // Only the mark's own 56 by 18 pixels are presented. It is drawn on the screen surface alone, so
  // the next Redraw covers it.
  const Rect mark{kSavedMarkX, kSavedMarkY, kSavedMarkX + 56, kSavedMarkY + 18};
  if (DisplayDevice* device = app_.Device()) (void)device->Present(&mark);
  plat::SleepMs(20);
}

// Used on the way in to quiet the game and on the way out to quiet the samples.
void SoundScreen::StopAllSounds() {
  app_.FadeMusic(1);
  app_.StopVoice();
  app_.StopLoopSoundEffect();
  for (int group = kFirstAmbientGroup; group <= 20; ++group) app_.StopChannel(ChannelOfGroup(group));
}

// Undoes UpdatePrepare: stops the samples, puts the game's names back, restarts its channels and
// music, then changes the screen. The names return after the stop and before the restart, which
// reads them.
void SoundScreen::Leave() {
  StopAllSounds();
  GameState& live = saves_.live;
  for (int i = 0; i < 20; ++i) std::memcpy(live.channelNames[1 + i], saved_names_[i], 260);
  // Every channel the stop silenced comes back: groups 5..20.
  for (int group = kFirstAmbientGroup; group <= 20; ++group) {
    // An empty name means the game had nothing on that channel, so it stays stopped.
    const char* name = live.channelNames[group - kFirstNamedGroup];
    if (name[0]) app_.PlayOnChannel(name, ChannelOfGroup(group));
  }
  // The test track is the recorded one now: stop it, or a remembered track
  // of the same number would only fade out.
  app_.StopMusic(1);
  // Zero means no music was recorded when the screen opened, so none is started.
  if (remembered_track_ > 0) {
    app_.PlayMusic(remembered_track_, 1, 1);
    (void)app_.SetChannelVolume(app_.MusicHandle(), system_.block.musicVolume);
  }
  // Volume 100 becomes 0, 50 becomes -2500 and 10 becomes -4500; 0 is taken apart and becomes
  // -9999 instead of -5000.
  const int music = system_.block.musicVolume;
  (void)app_.Movies().SetVolume(music == 0 ? -9999 : music * 50 - 5000, -1);
  app_.SetScreen(return_screen_);
  if (return_screen_ == kScreenGame) ShowGameScreenAgain(app_, message_, choice_, transition_);
  hover_ = cursor_hover_ = previous_hover_ = -1;
  // Unless the phase is reset, the next visit starts at the preparation and keeps the loaded
  // pictures and the toggles.
  phase_ = kPrepare;
  input_.ClearKey();
}

// Sliders have the strips of their own row numbers and all test boxes share 21. Presets and Save
// follow from 22, so preset 3 has strip 25. The mute boxes and an empty hover fall through to 20.
int SoundScreen::HelpStrip(int hovered) {
  if (hovered >= 0 && hovered < kRowCount) return hovered;
  if (hovered >= kFirstTestId && hovered < kFirstTestId + kRowCount) return 21;
  if (hovered >= kFirstPresetId && hovered <= kSaveId) return 22 + hovered - kFirstPresetId;
  return 20;
}

void SoundScreen::DrawControls(Canvas* target) {
  if (!parts_) return;
  // The lit sprite means sound on, so it is drawn when the mute toggle is off.
  if (!master_mute_) (void)target->Blt(286, 93, parts_, &kSoundOn);
  for (int row = 1; row < kRowCount; ++row) {
    const HitBox mute = AreaOf(kFirstMuteId + row), test = AreaOf(kFirstTestId + row);
    if (!mute_[row]) (void)target->Blt(mute.x, mute.y, parts_, &kSoundOn);
    if (test_[row] == 1) (void)target->Blt(test.x, test.y, parts_, &kTestOn);
  }
  for (int row = 0; row < kRowCount; ++row) {
    // The division rounds down, so a stored 57 puts the knob on step 5.
    const int steps = Value(row) / 10;
    // A character row 15 at 50 has its knob at x 5 * 20 + 457 + 284 = 841, y 231; a group row 3 at
    // 30 has it at x 152, y 291.
    if (IsCharacterRow(row)) {
      (void)target->BltMasked(steps * kCharacterStep + 457 + 284 * ColumnOf(row),
                              171 + 60 * LineOf(row), parts_, &kCharacterKnob, parts_,
                              kCharacterKnob.left + kKnobMaskOffset, kCharacterKnob.top);
    } else {
      (void)target->BltMasked(steps * kGroupStep + 65, 111 + 60 * row, parts_, &kGroupKnob, parts_,
                              kGroupKnob.left + kKnobMaskOffset, kGroupKnob.top);
    }
  }
}

// Paints the whole picture anew, so the last hover needs no erasing: background, controls, hovered
// sprite, then help strip. The preview knob goes on after the real one and lies over it where they
// meet.
void SoundScreen::Draw(Canvas* target, int hovered, int cursor_x) {
  if (!target) return;
  if (parts_) (void)target->Blt(0, 0, parts_, &kWhole);
  DrawControls(target);
  if (parts_ && hovered >= 0 && hovered < kRowCount) {
    // A preview of the value a click would set.
    const int steps = SliderValue(hovered, cursor_x) / 10;
    if (IsCharacterRow(hovered)) {
      (void)target->BltMasked(steps * kCharacterStep + 457 + 284 * ColumnOf(hovered),
                              171 + 60 * LineOf(hovered), parts_, &kCharacterKnobHover, parts_,
                              kCharacterKnobHover.left + kKnobMaskOffset, kCharacterKnobHover.top);
    } else {
      (void)target->BltMasked(steps * kGroupStep + 64, 111 + 60 * hovered, parts_,
                              &kGroupKnobHover, parts_, kGroupKnobHover.left + kKnobMaskOffset,
                              kGroupKnobHover.top);
    }
  } else if (parts_ && hovered >= kFirstPresetId && hovered < kFirstPresetId + kPresetCount) {
    const int n = hovered - kFirstPresetId;
    // The preset sprites are stacked 32 rows apart from 768: preset 2 takes rows 832..863.
    const Rect sprite{32, 768 + 32 * n, 64, 800 + 32 * n};
    const HitBox a = AreaOf(hovered);
    (void)target->Blt(a.x, a.y, parts_, &sprite);
  } else if (parts_ && hovered == kSaveId) {
    (void)target->Blt(804, 521, parts_, &kSaveHover);
  } else if (parts_ && hovered == kBackId) {
    (void)target->Blt(29, 710, parts_, &kBackHover);
  }
  if (help_) {
    const int s = HelpStrip(hovered);
    // Strip 21 takes rows 966..1011 of p_sound2.
    const Rect strip{0, kHelpHeight * s, kHelpWidth, kHelpHeight * (s + 1)};
    (void)target->Blt(kHelpX, kHelpY, help_, &strip);
  }
}

// Draws on the screen surface only; the Present at the end of Update brings it to the window.
void SoundScreen::Redraw() { Draw(app_.ScreenSurface(), hover_, input_.LastCursorX()); }
