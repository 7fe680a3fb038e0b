/*
 * Gives the screens access to the program's long-lived objects. MakeScreen passes them as one
 * context to the general factory, and DefineFileScreenTables copies define file entries into its
 * own slots on request.
 */
#include "program/screen_factory.h"

#include <cstring>

#include "program/app_objects.h"
#include "screens/screen_factory.h"

int DefineFileScreenTables::CgCount() const { return define_.CgCount(); }

const char* DefineFileScreenTables::CgName(int n) const { return define_.CgName(n); }

const FlowNodeEntry* DefineFileScreenTables::FlowNode(int i) const {
  if (i < 0 || i >= kFlowNodeCount) return nullptr;
  const ::FlowNode& node = define_.Flow(i);
  // The returned pointer stays valid, but the next request for the same index overwrites what it
  // points to.
  nodes_[i] = FlowNodeEntry{node.kind, node.id, node.x, node.y, node.used};
  return &nodes_[i];
}

const FlowTextEntry* DefineFileScreenTables::FlowText(int i) const {
  if (i < 0 || i >= kFlowTextCount) return nullptr;
  // Index 0 maps to the id kFlowTextFirstId, index 5 to that id plus 5.
  const ::FlowText* text = define_.FlowTextOf(DefineFile::kFlowTextFirstId + i);
  FlowTextEntry& entry = texts_[i];
  std::memcpy(entry.text_a, text->text_a, sizeof entry.text_a);
  std::memcpy(entry.text_b, text->text_b, sizeof entry.text_b);
  entry.used = text->used;
  return &entry;
}

std::unique_ptr<Screen> MakeScreen(int id) {
  // Both are built on the first call and reused, so references to them last until the program
  // ends.
  static const DefineFileScreenTables defines(g_define);
  static const ScreenContext context{g_app,           g_input,          g_transition,
                                     g_system_data,   g_save_slots,     g_message_window,
                                     g_anime_overlay, g_env_effect,     g_choice_window,
                                     g_font_list,     defines};
  return MakeScreen(id, context);
}
