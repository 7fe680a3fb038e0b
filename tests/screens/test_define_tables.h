// Define tables a test fills: CG names by number, flow nodes and texts.
#pragma once
#include <string>
#include <vector>

#include "screens/define_tables.h"

// Answers the DefineTables queries from public members that a test fills in directly, with null
// for an index out of range.
class TestDefineTables : public DefineTables {
 public:
  int CgCount() const override { return cg_count; }
  const char* CgName(int n) const override {
    return n >= 0 && n < int(cg_names.size()) ? cg_names[n].c_str() : nullptr;
  }
  const FlowNodeEntry* FlowNode(int i) const override {
    return i >= 0 && i < kFlowNodeCount ? &nodes[i] : nullptr;
  }
  const FlowTextEntry* FlowText(int i) const override {
    return i >= 0 && i < kFlowTextCount ? &texts[i] : nullptr;
  }

  // Kept apart from cg_names: adding names does not raise it, so a test sets both.
  int cg_count = 0;
  std::vector<std::string> cg_names;
  FlowNodeEntry nodes[kFlowNodeCount] = {};
  FlowTextEntry texts[kFlowTextCount] = {};
};
