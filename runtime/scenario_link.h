// What the runtime asks of the scenario program. The program installs the
// scenario program's answers once it exists; until then every question gets
// the answer of a game with no scenario running: no scene replay, no alias
// resolves, no system texts.
#pragma once

#include "engine/core/string.h"

class ScenarioLink {
 public:
  virtual ~ScenarioLink() = default;
  // The scene-replay mode: 0 while no scene replay runs.
  virtual int ReplayMode() { return 0; }
  // out := the target of the alias named token, or the token itself when no
  // alias has that name.
  virtual void ResolveAlias(const char* token, String* out);
  // Writes the list of alias names to "alias_name.log".
  virtual void WriteAliasLog() {}
  // The define file's system text n (Shift_JIS); "" when it has none.
  virtual const char* SystemText(int n) { return ""; }
};

// Installs the link (not owned); null puts the default back.
void SetScenarioLink(ScenarioLink* link);
// The installed link, never null.
ScenarioLink& Scenario();

// The installed link's replay mode.
int ReplayMode();
