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

}  // namespace

int SaveSlots::LoadGame(int n, GameApp& app, MessageWindow& message, AnimeOverlay& overlay,
                        ChoiceWindow& choice) {
  if (n < 0 || n >= kSlotCount || slots[n].used != 1) return -1;
  // An unreadable file would leave the old live game under the slot's
  // sounds and position: refuse the load instead.
  if (CopySlotToLive(n) != 1 || slots[n].used != 1) return -1;
  const GameState& slot = slots[n];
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
  if (n >= kFirstQuickSlot && slot.movieName[0] != 0) {
    app.InitMovie();
    const MovieArea area{slot.movieRect[0], slot.movieRect[1], slot.movieRect[2],
                         slot.movieRect[3]};
    app.PlayCutMovie(slot.movieName, &area, 0);
  }
  int result = 1;
  if (slot.awaitingScreen == 1) {
    Scenario().Seek(slot.vmInstruction);
  } else if (slot.vmTextOffset != 0 && slot.vmTextOffset != slot.vmInstruction) {
    Scenario().Seek(slot.vmTextOffset);
    Scenario().Run(0);
  } else {
    choice.Close();
    if (Screen* current = app.GetScreen(app.CurrentScreen())) current->ClearHover();
    Scenario().Seek(slot.vmTextOffset);
    Scenario().Run(0);
    result = 2;
  }
  Scenario().RefreshFlagWindow();
  return result;
}
