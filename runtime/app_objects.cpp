// One translation unit, so the objects are built in the order they appear.
#include "runtime/app_objects.h"

GameApp g_app;
InputState g_input;
TransitionEffect g_transition(g_app, g_system_data);
SystemData g_system_data;
SaveSlots g_save_slots;
// The scenario program, message window, define file and animation overlay
// come between here.
EnvEffect g_env_effect(g_app);
