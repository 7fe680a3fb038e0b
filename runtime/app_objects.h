// The long-lived objects of the runtime: one static instance each, built
// before the entry point runs, in this order, and destroyed in reverse.
#pragma once

#include "runtime/env_effect.h"
#include "runtime/game_app.h"
#include "runtime/input_state.h"
#include "runtime/save_slots.h"
#include "runtime/system_data.h"
#include "runtime/transition_effect.h"

extern GameApp g_app;
extern InputState g_input;
extern TransitionEffect g_transition;
extern SystemData g_system_data;
extern SaveSlots g_save_slots;
extern EnvEffect g_env_effect;
