#include "program/screen_factory.h"

#include <cstring>

#include "program/app_objects.h"
#include "screens/define_tables.h"
#include "screens/screen_factory.h"

namespace {

// The define file's CG and flow-chart tables as the gallery and the flow
// chart read them. Each entry is copied into its own slot when asked for,
// so it always shows what the define file holds now.
class ScreenDefineTables : public DefineTables {
 public:
  int CgCount() const override { return g_define.CgCount(); }
  const char* CgName(int n) const override { return g_define.CgName(n); }
  const FlowNodeEntry* FlowNode(int i) const override {
    if (i < 0 || i >= kFlowNodeCount) return nullptr;
    const ::FlowNode& node = g_define.Flow(i);
    nodes_[i] = FlowNodeEntry{node.kind, node.id, node.x, node.y, node.used};
    return &nodes_[i];
  }
  const FlowTextEntry* FlowText(int i) const override {
    if (i < 0 || i >= kFlowTextCount) return nullptr;
    const ::FlowText* text = g_define.FlowTextOf(DefineFile::kFlowTextFirstId + i);
    FlowTextEntry& entry = texts_[i];
    std::memcpy(entry.text_a, text->text_a, sizeof entry.text_a);
    std::memcpy(entry.text_b, text->text_b, sizeof entry.text_b);
    entry.used = text->used;
    return &entry;
  }

 private:
  mutable FlowNodeEntry nodes_[kFlowNodeCount] = {};
  mutable FlowTextEntry texts_[kFlowTextCount] = {};
};

}  // namespace

std::unique_ptr<Screen> MakeScreen(int id) {
  static const ScreenDefineTables defines;
  static const ScreenContext context{g_app,           g_input,          g_transition,
                                     g_system_data,   g_save_slots,     g_message_window,
                                     g_anime_overlay, g_env_effect,     g_choice_window,
                                     g_font_list,     defines};
  return MakeScreen(id, context);
}
