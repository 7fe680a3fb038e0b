// What the runtime asks of the scenario program, which sits above it: the
// program installs its own link; until then no alias resolves and there are
// no system texts.
#pragma once

#include "engine/core/string.h"

class ScenarioLink {
 public:
  virtual ~ScenarioLink() = default;
  // out := the target of the alias named token, or the token itself when no
  // alias has that name.
  virtual void ResolveAlias(const char* token, String* out);
  // Writes the list of alias names to "alias_name.log".
  virtual void WriteAliasLog() {}
  // The define file's system text n (Shift_JIS); "" when it has none.
  virtual const char* SystemText(int n) { return ""; }
};

// The link in force; never null.
ScenarioLink& Scenario();
// Installs a link (not owned); nullptr restores the default one.
void SetScenarioLink(ScenarioLink* link);
