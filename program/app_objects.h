// The long-lived objects: one static instance each, built before the entry
// point runs, in this order, and destroyed in reverse. Only the program layer
// names them; the classes below take what they use by reference.
#pragma once

#include "runtime/game_app.h"
#include "runtime/input_state.h"
#include "runtime/save_slots.h"
#include "runtime/system_data.h"

extern GameApp g_app;
extern InputState g_input;
extern SystemData g_system_data;
extern SaveSlots g_save_slots;
