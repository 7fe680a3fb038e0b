// One translation unit, so the objects are built in the order they appear.
#include "program/app_objects.h"

GameApp g_app;
InputState g_input(g_app);
// The transition effect goes here.
SystemData g_system_data;
SaveSlots g_save_slots;
