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
#include "program/scenario_host.h"
#include "script/debug_windows.h"
#include "script/define_file.h"
#include "script/scenario_program.h"

extern FontList g_font_list;
extern GameApp g_app;
extern InputState g_input;
extern TransitionEffect g_transition;
extern SystemData g_system_data;
extern SaveSlots g_save_slots;
extern ProgramVmHost g_vm_host;
extern ScenarioProgram g_scenario;
extern MessageWindow g_message_window;
extern DefineFile g_define;
extern AnimeOverlay g_anime_overlay;
extern EnvEffect g_env_effect;
extern ChoiceWindow g_choice_window;
extern DialogModel g_flag_dialog;
extern DialogModel g_view_dialog;
extern ScenarioView g_scenario_view;
extern FlagWindow g_flag_window;
