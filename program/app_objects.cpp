// One translation unit, so the objects are built in the order they appear.
#include "program/app_objects.h"

FontList g_font_list;
GameApp g_app;
InputState g_input(g_app);
TransitionEffect g_transition(g_app, g_system_data);
SystemData g_system_data;
SaveSlots g_save_slots;
ProgramVmHost g_vm_host;
ScenarioProgram g_scenario(g_app, g_define, g_system_data, g_save_slots, g_input, g_vm_host);
// Some references passed here and above name objects built further down. Binding them is valid
// only while the constructors just store them, since calling into an object not yet built is
// undefined behaviour.
MessageWindow g_message_window(g_app, g_system_data, g_save_slots, g_input, g_anime_overlay,
                               g_choice_window, g_font_list);
DefineFile g_define(g_scenario);
// Destroyed before g_app, which its destructor still asks for the display device.
AnimeOverlay g_anime_overlay(g_app, g_message_window);
EnvEffect g_env_effect(g_app);
ChoiceWindow g_choice_window(g_app, g_input, g_message_window);
DialogModel g_flag_dialog;
DialogModel g_view_dialog;
ScenarioView g_scenario_view(g_view_dialog);
FlagWindow g_flag_window(g_app, g_system_data, g_save_slots);
