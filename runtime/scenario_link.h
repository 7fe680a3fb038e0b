// What the runtime and the screens ask of the scenario program. The program
// installs the scenario program's answers once it exists; until then every
// question gets the answer of a game with no scenario running: no scene
// replay, no alias resolves, no system texts, and a run slice that does
// nothing.
#pragma once

#include "engine/core/string.h"

struct GameState;

class ScenarioLink {
 public:
  virtual ~ScenarioLink() = default;
  // The scene-replay mode: 0 while no scene replay runs.
  virtual int ReplayMode() { return 0; }
  // The title menu sets it: 0 normal play, 2 a new game in replay.
  virtual void SetReplayMode(int mode) {}
  // Back to the scenario's first instruction with a fresh machine.
  virtual void Restart() {}
  // The next slice starts at this code offset.
  virtual void Seek(int offset) {}
  // Rebuilds background, layers and colour modes from the live game after
  // a load.
  virtual void RestoreLayers() {}
  // Fills the debug flag window's pages again when it is open.
  virtual void RefreshFlagWindow() {}
  // out := the target of the alias named token, or the token itself when no
  // alias has that name.
  virtual void ResolveAlias(const char* token, String* out);
  // Writes the list of alias names to "alias_name.log".
  virtual void WriteAliasLog() {}
  // The define file's system text n (Shift_JIS); "" when it has none.
  virtual const char* SystemText(int n) { return ""; }
  // One run slice: to the next message, choice, wait or screen command.
  // Always 1.
  virtual int Run(int mode) { return 1; }
  // After the player picked case n (1 for the first line): the next slice
  // starts at that case's body. 1, or 0 when no such case follows.
  virtual int SeekCase(int n) { return 1; }
  // Disables every hit area and enables one per event rectangle.
  virtual void EnableEventAreas() {}
  // 1 when the last message line had not been read before (and unread
  // messages are not skipped).
  virtual int UnreadMessageFlag() { return 0; }
  // Whether a saved game's code offsets (resume offsets, GOSUB returns)
  // lie inside the scenario's code.
  virtual bool AcceptsSavedGame(const GameState& state) { return true; }
};

// Installs the link (not owned); null puts the default back.
void SetScenarioLink(ScenarioLink* link);
// The installed link, never null.
ScenarioLink& Scenario();

// The installed link's replay mode.
int ReplayMode();
