// What the runtime asks of the scenario program. The program installs the
// scenario program's answers once it exists; until then every question gets
// the answer of a game with no scenario running.
#pragma once

class ScenarioLink {
 public:
  virtual ~ScenarioLink() = default;
  // The scene-replay mode: 0 while no scene replay runs.
  virtual int ReplayMode() = 0;
};

// Installs the link (not owned); null removes it.
void SetScenarioLink(ScenarioLink* link);

// The installed link's replay mode, 0 without one.
int ReplayMode();
