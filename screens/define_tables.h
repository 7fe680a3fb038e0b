// What the CG gallery and the flow chart read of the define file: the CG
// names and their count, the flow-chart nodes and their texts. The program
// hands in the define file's tables; tests fill their own.
#pragma once
#include <cstdint>

struct FlowNodeEntry {
  int32_t kind;
  int32_t id;  // global flag number, 500 and up
  int32_t x;
  int32_t y;
  uint8_t used;
};

struct FlowTextEntry {
  char text_a[400];
  char text_b[400];
  uint8_t used;
};

class DefineTables {
 public:
  static constexpr int kMaxCgs = 600;
  static constexpr int kFlowNodeCount = 500;
  static constexpr int kFlowTextCount = 500;  // entry id - 500

  virtual ~DefineTables() = default;
  virtual int CgCount() const = 0;
  // Null or empty for a number without a name.
  virtual const char* CgName(int n) const = 0;
  // i in 0..kFlowNodeCount-1; null outside.
  virtual const FlowNodeEntry* FlowNode(int i) const = 0;
  // i in 0..kFlowTextCount-1; null outside.
  virtual const FlowTextEntry* FlowText(int i) const = 0;
};
