// The long-lived objects: one static instance each, built before the entry
// point runs, in this order, and destroyed in reverse. Only the program layer
// names them; the classes below take what they use by reference.
#pragma once

#include "runtime/anime_overlay.h"
#include "runtime/choice_window.h"
#include "runtime/env_effect.h"
#include "runtime/font_list.h"
#include "runtime/game_app.h"
#include "runtime/input_state.h"
#include "runtime/message_window.h"
#include "runtime/save_slots.h"
#include "runtime/system_data.h"
#include "runtime/transition_effect.h"

extern FontList g_font_list;
extern GameApp g_app;
extern InputState g_input;
extern TransitionEffect g_transition;
extern SystemData g_system_data;
extern SaveSlots g_save_slots;
extern MessageWindow g_message_window;
extern AnimeOverlay g_anime_overlay;
extern EnvEffect g_env_effect;
extern ChoiceWindow g_choice_window;
