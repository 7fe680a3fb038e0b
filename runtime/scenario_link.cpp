#include "runtime/scenario_link.h"

namespace {
ScenarioLink* g_link = nullptr;
}  // namespace

void SetScenarioLink(ScenarioLink* link) { g_link = link; }

int ReplayMode() { return g_link ? g_link->ReplayMode() : 0; }
