/*
 * Holds the one installed link, starting with a built-in default, so that callers of Scenario()
 * need no null check.
 */
#include "runtime/scenario_link.h"

namespace {

ScenarioLink g_default_link;
ScenarioLink* g_link = &g_default_link;

}  // namespace

void ScenarioLink::ResolveAlias(const char* token, String* out) {
  if (out) out->Assign(token ? token : "");
}

void SetScenarioLink(ScenarioLink* link) { g_link = link ? link : &g_default_link; }

ScenarioLink& Scenario() { return *g_link; }

int ReplayMode() { return g_link->ReplayMode(); }
