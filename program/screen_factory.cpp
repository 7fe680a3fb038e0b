#include "program/screen_factory.h"

#include "program/app_objects.h"
#include "screens/screen_factory.h"

std::unique_ptr<Screen> MakeScreen(int id) {
  static const ScreenContext context{g_app,           g_input,          g_transition,
                                     g_system_data,   g_save_slots,     g_message_window,
                                     g_anime_overlay, g_env_effect,     g_choice_window};
  return MakeScreen(id, context);
}
