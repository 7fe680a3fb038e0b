// Music, sound effects, the ambient channels, the next sound's frequency and
// movies (90..100, 116..120).
#include <cstring>

#include "engine/movie/movie_player.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "runtime/game_app.h"
#include "runtime/save_slots.h"
#include "runtime/screen.h"
#include "script/compiler_texts.h"
#include "script/fixed_text.h"
#include "script/scenario_program.h"
#include "script/vm_host.h"

namespace {

// Runs the sound and movie opcodes: a handler reads its operands from the code stream, lets the
// run mode decide how much to carry out and hands the work to app_. Looping sounds also leave
// their names in the live game state, slot 0 for the looped effect and 1 to 21 for the ambient
// channels, and stopping one empties its slot. Music and the looped effect follow the story in
// every mode but a scan, while ambient channels, pitch and movie starts act in kVmRun alone.
constexpr int kAmbientChannels = 21;
constexpr uint32_t kMovieStartMs = 500;
constexpr int kModeMovieWait = 10;

// The channel sits in the upper 16 bits, moved up by 4: channel 1 gives 0x50000 and channel 21
// gives 0x190000.
SoundHandle AmbientHandle(int c) { return static_cast<SoundHandle>(c + 4) << 16; }

}  // namespace

void ScenarioProgram::OpMusic(VmStep& s) {
  const int track = s.op == 90 ? ReadByte() : 0;
  const int ms = s.op == 92 ? ReadUInt16() : 0;
  if (s.mode == kVmScan) return;
  if (s.op == 90) {
    app_.PlayMusic(track, 1, 1);
  } else if (s.op == 91) {
    app_.StopMusic(1);
  } else {
    // The fade is passed in whole seconds and is at least 1: 2500 ms becomes 2, while 400 ms
    // divides to 0 and is raised to 1.
    const int seconds = ms / 1000;
    app_.FadeMusic(seconds == 0 ? 1 : seconds);
  }
}

void ScenarioProgram::OpSoundEffect(VmStep& s) {
  const char* text = s.op == 95 ? "" : ReadText();
  if (s.mode == kVmScan) return;
  GameState& game = saves_.live;
  if (s.op == 93) {
    // A one-shot effect leaves no name in the game state, so a skip can drop it without the state
    // going out of step.
    if (s.mode == kVmRun && !Skipping()) app_.PlaySoundEffect(ResolveStringRef(text), 0);
  } else if (s.op == 94) {
    const char* name = ResolveStringRef(text);
    CopyField(game.channelNames[0], name);
    app_.PlaySoundEffect(name, 1);
  } else {
    game.channelNames[0][0] = 0;
    app_.StopLoopSoundEffect();
  }
}

void ScenarioProgram::OpAmbient(VmStep& s) {
  const int c = s.op == 98 ? 0 : ReadUInt16();
  const char* text = s.op == 96 ? ReadText() : "";
  if (s.mode != kVmRun) return;
  GameState& game = saves_.live;
  if (s.op == 98) {
    // Starts at 1 because slot 0 belongs to the looped effect, which opcode 95 stops.
    for (int i = 1; i <= kAmbientChannels; ++i) {
      game.channelNames[i][0] = 0;
      app_.StopChannel(AmbientHandle(i));
    }
    return;
  }
  // Must come before c is used as an index: 0 or 22 brings up a message box and leaves names and
  // channels alone.
  if (c < 1 || c > kAmbientChannels) {
    const CompilerText box = s.op == 96 ? CompilerText::kAmbientPlayChannel
                                        : CompilerText::kAmbientStopChannel;
    plat::ShowMessageBox(Text(box).c_str(), "SYSTEM", plat::kMbOk);
    return;
  }
  if (s.op == 96) {
    const char* name = ResolveStringRef(text);
    CopyField(game.channelNames[c], name);
    app_.PlayOnChannel(name, AmbientHandle(c));
  } else {
    game.channelNames[c][0] = 0;
    app_.StopChannel(AmbientHandle(c));
  }
}

void ScenarioProgram::OpPitch(VmStep& s) {
  const int32_t value = ReadInt32();
  if (s.mode != kVmRun) return;
  if (s.op == 99) {
    app_.SetPendingFrequency(value);
    return;
  }
  static constexpr int kPresets[5] = {30000, 34000, 38000, 50000, 100000};
  // Opcode 100 picks a preset by index: 2 sets 38000, while 5 or a negative index sets -1.
  app_.SetPendingFrequency(value >= 0 && value < 5 ? kPresets[value] : -1);
}

// Sleeps in 1 ms steps until PollMovie reports something other than 0, but gives up after 500 ms,
// so a movie that does not start cannot hang the script. The unsigned subtraction stays right when
// the clock wraps.
void ScenarioProgram::WaitForMovie() {
  const uint32_t start = plat::TimeMs();
  while (app_.PollMovie() == 0 && plat::TimeMs() - start < kMovieStartMs) plat::SleepMs(1);
}

void ScenarioProgram::OpMovie(VmStep& s) {
  const int slot = ReadUInt16();
  // The four numbers go to the player in the order read.
  MovieArea area;
  area.left = ReadUInt16();
  area.top = ReadUInt16();
  area.width = ReadUInt16();
  area.height = ReadUInt16();
  const char* name = ReadText();
  if (s.mode != kVmRun) return;
  app_.InitMovie();
  if (s.op == 116) {
    (void)app_.PlayMovie(name, &area, slot);
  } else {
    (void)app_.PlayCutMovie(name, &area, slot);
  }
  WaitForMovie();
  // Only 116 switches the current screen to the movie wait mode; after 117 the screen keeps its
  // mode.
  if (s.op == 116) {
    Screen* current = app_.GetScreen(app_.CurrentScreen());
    if (current) current->SetMode(kModeMovieWait);
  }
}

void ScenarioProgram::OpMovieControl(VmStep& s) {
  const int slot = s.op == 120 ? 0 : ReadUInt16();
  const int32_t value = s.op == 118 ? ReadInt32() : 0;
  if (s.op == 120) {
    // Even a choice scan closes the movies.
    app_.StopMovies(-1);
    app_.CloseMovie();
    return;
  }
  if (s.mode != kVmRun) return;
  if (s.op == 118) {
    app_.SetMovieRate(slot, value);
  } else {
    app_.ToggleMoviePause();
  }
}
