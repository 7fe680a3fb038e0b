// The screens' factory on the program's long-lived objects, installed into
// the application before start-up.
#pragma once
#include <memory>

#include "runtime/screen.h"
#include "screens/define_tables.h"

class DefineFile;

// The define file's CG and flow-chart tables as the gallery and the flow
// chart read them. Each entry is copied into its own slot when asked for,
// so it always shows what the define file holds now.
class DefineFileScreenTables : public DefineTables {
 public:
  explicit DefineFileScreenTables(const DefineFile& define) : define_(define) {}
  int CgCount() const override;
  const char* CgName(int n) const override;
  const FlowNodeEntry* FlowNode(int i) const override;
  const FlowTextEntry* FlowText(int i) const override;

 private:
  const DefineFile& define_;
  mutable FlowNodeEntry nodes_[kFlowNodeCount] = {};
  mutable FlowTextEntry texts_[kFlowTextCount] = {};
};

std::unique_ptr<Screen> MakeScreen(int id);
