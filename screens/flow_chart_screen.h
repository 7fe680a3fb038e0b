// Screen 3, the flow chart: an icon for every scene node of the define file
// whose global flag is set, the node's two texts under the cursor, and the
// node reached last blinking.
#pragma once
#include <cstdint>

#include "engine/text/text_layout.h"
#include "screens/screen_base.h"

class DefineTables;
class MessageWindow;
class SaveSlots;
class TransitionEffect;

class FlowChartScreen : public ScreenBase {
 public:
  enum Phase : int { kStart = 0, kBuild = 1, kInteractive = 4 };
  static constexpr int kMaxNodes = 500;
  static constexpr int kFirstNodeId = 500;
  static constexpr int kNodeAreas = 100;  // ids 500..599
  static constexpr int kBackId = 501;
  static constexpr int kIconSize = 12;
  static constexpr int kBlinkMs = 200;
  static constexpr int kPieceBytes = 44;
  static constexpr int kMaxTextBytes = 400;

  struct Node {
    int32_t kind;
    int32_t id;
    int32_t x;
    int32_t y;
  };

  explicit FlowChartScreen(const ScreenContext& context);
  ~FlowChartScreen() override;

  void Reset() override { ResetPhase(); }
  void ReleaseImages() override;
  int Update() override;
  void HandleInput();

  // Bytes of the next piece of a text with remaining bytes left: at most
  // 44, never ending between the two bytes of a character.
  static int PieceLength(const char* text, int remaining);

  int Phase() const { return phase_; }
  int Hovered() const { return hovered_; }
  int NodeCount() const { return node_count_; }
  int BlinkState() const { return blink_; }

 private:
  bool CreateSurfaces();
  void CollectNodes();
  void SetHitAreas();
  bool Shown(const Node& n) const;
  void DrawNodes(Canvas* target);
  void DrawText(Canvas* target, const char* text, int x);
  void Draw(Canvas* target, int hovered);
  void UpdateBlink();
  int Activate();
  void Leave();

  TransitionEffect& transition_;
  MessageWindow& message_;
  SaveSlots& saves_;
  const DefineTables& defines_;

  int hovered_ = -1;
  int keyboard_ = -1;
  int previous_ = -1;
  int node_count_ = 0;
  Node nodes_[kMaxNodes] = {};
  Canvas* chart_ = nullptr;
  Canvas* picture_ = nullptr;
  Canvas* text_ = nullptr;
  Canvas* plate_ = nullptr;
  TextLayout layout_;
  TextLayoutState state_{};
  int blink_ = 0;
  uint32_t blink_deadline_ = 0;
};
