#include "program/screen_factory.h"

#include "program/app_objects.h"
#include "screens/define_tables.h"
#include "screens/screen_factory.h"

namespace {

// The define file does not load its CG and flow-chart tables yet: the
// gallery and the flow chart see none.
class NoDefineTables : public DefineTables {
 public:
  int CgCount() const override { return 0; }
  const char* CgName(int) const override { return nullptr; }
  const FlowNodeEntry* FlowNode(int) const override { return nullptr; }
  const FlowTextEntry* FlowText(int) const override { return nullptr; }
};

}  // namespace

std::unique_ptr<Screen> MakeScreen(int id) {
  static const NoDefineTables defines;
  static const ScreenContext context{g_app,           g_input,          g_transition,
                                     g_system_data,   g_save_slots,     g_message_window,
                                     g_anime_overlay, g_env_effect,     g_choice_window,
                                     g_font_list,     defines};
  return MakeScreen(id, context);
}
