// Restoring a saved game: the slot's record becomes the live game and the
// sounds, pictures and scenario position follow it.
#include "runtime/anime_overlay.h"
#include "runtime/choice_window.h"
#include "runtime/game_app.h"
#include "runtime/message_window.h"
#include "runtime/save_slots.h"
#include "runtime/scenario_link.h"
#include "runtime/screen.h"

namespace {

constexpr int kModeHistoryReset = 20;
constexpr int kModeNormal = 1;
constexpr int kCharacterSlots = 20;
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// A saved game whose layer slots stay inside their table and whose movie
// rectangle, when a movie restarts, lies on the screen.
bool IndicesInRange(const GameState& s, bool restarts_movie) {
  for (uint8_t slot : s.layerSlot)
    if (slot >= kCharacterSlots) return false;
  if (!restarts_movie) return true;
  const int32_t* r = s.movieRect;
  return 0 <= r[0] && r[0] <= r[2] && r[2] <= kScreenWidth && 0 <= r[1] && r[1] <= r[3] &&
         r[3] <= kScreenHeight;
}

}  // namespace

int SaveSlots::LoadGame(int n, GameApp& app, MessageWindow& message, AnimeOverlay& overlay,
                        ChoiceWindow& choice) {
  if (n < 0 || n >= kSlotCount || slots[n].used != 1) return -1;
  // The slot as the file holds it now. An unreadable file would leave the
  // old live game under the slot's sounds and position; a slot whose
  // offsets or indices the scenario cannot use would break it: either is
  // refused before anything changes.
  if (ReadFile() != 1) return -1;
  const GameState& slot = slots[n];
  if (slot.used != 1 || !Scenario().AcceptsSavedGame(slot)) return -1;
  const bool restarts_movie = n >= kFirstQuickSlot && slot.movieName[0] != 0;
  if (!IndicesInRange(slot, restarts_movie)) return -1;
  const bool awaiting = slot.awaitingScreen == 1;
  const bool at_text = slot.vmTextOffset != 0 && slot.vmTextOffset != slot.vmInstruction;
  // A screen command resumes at itself, a message or choice at its own
  // instruction, a save without a text offset where it was made.
  int32_t resume = slot.vmTextOffset;
  if (awaiting || resume == 0) resume = slot.vmInstruction;
  live = slot;
  message.ClearBacklog();
  live.musicTrack = 0;
  app.StopMusic(1);
  app.PlayMusic(slot.musicTrack, 1, 1);
  if (Screen* current = app.GetScreen(app.CurrentScreen())) current->SetMode(kModeHistoryReset);
  if (slot.awaitingScreen != 1) Scenario().RestoreLayers();
  if (slot.channelNames[0][0] != 0) {
    app.PlaySoundEffect(slot.channelNames[0], 1);
  } else {
    app.StopSoundEffect();
    app.StopLoopSoundEffect();
  }
  for (int group = kFirstAmbientGroup; group <= kLastAmbientGroup; ++group) {
    const SoundHandle handle = ChannelOfGroup(group);
    const char* name = slot.channelNames[group - kFirstNamedGroup];
    if (name[0] != 0) {
      app.PlayOnChannel(name, handle);
    } else {
      app.StopChannel(handle);
    }
  }
  overlay.StopCursor();
  if (Screen* game = app.GetScreen(kScreenGame)) {
    game->SetMode(kModeNormal);
    game->SetHistoryIndex(0);
  }
  if (restarts_movie) {
    app.InitMovie();
    const MovieArea area{slot.movieRect[0], slot.movieRect[1], slot.movieRect[2],
                         slot.movieRect[3]};
    app.PlayCutMovie(slot.movieName, &area, 0);
  }
  int result = 1;
  if (awaiting) {
    Scenario().Seek(resume);
  } else if (at_text) {
    Scenario().Seek(resume);
    Scenario().Run(0);
  } else {
    choice.Close();
    if (Screen* current = app.GetScreen(app.CurrentScreen())) current->ClearHover();
    Scenario().Seek(resume);
    Scenario().Run(0);
    result = 2;
  }
  Scenario().RefreshFlagWindow();
  return result;
}
