// The scenario's choice: up to six lines on plates from "p_select" between the
// submenu bar and the message window, the hovered line lit.
#pragma once
#include <cstdint>

#include "engine/graphics/rect.h"
#include "engine/text/text_layout.h"

class Canvas;
class GameApp;
class InputState;
class MessageWindow;
class Surface;

class ChoiceWindow {
 public:
  static constexpr int kMaxLines = 6;
  static constexpr int kFirstHitId = 29;
  static constexpr int kLineWidth = 800;
  static constexpr int kLineHeight = 60;

  ChoiceWindow(GameApp& app, InputState& input, MessageWindow& window);
  ChoiceWindow(const ChoiceWindow&) = delete;
  ChoiceWindow& operator=(const ChoiceWindow&) = delete;
  virtual ~ChoiceWindow();

  // Keeps a copy of background and readies count lines (at most six);
  // nothing for a missing surface or rectangle or a count below 1.
  void Open(Canvas* background, const Rect* rect, int count);
  // Places line i (0..count-1) and registers its hit area.
  void SetLine(int i, const char* text);
  // Hit areas 29 + i over each line's whole plate.
  void FillHitAreas();
  // Draws the lines, hovered id 29 + i lit; redraws only when the hovered id
  // changed or is -1.
  void Draw(Canvas* target, int hovered);
  void Close();

  int IsOpen() const { return open_; }
  int Count() const { return count_; }
  const char* LineText(int i) const { return Valid(i) ? lines_[i].text : nullptr; }
  int LineX(int i) const { return Valid(i) ? lines_[i].x : 0; }
  int LineY(int i) const { return Valid(i) ? lines_[i].y : 0; }

 private:
  struct Line {
    int32_t x = 0;
    int32_t y = 0;
    char* text = nullptr;
  };
  static bool Valid(int i) { return i >= 0 && i < kMaxLines; }
  Canvas* MakeCanvas(Canvas* existing, int kind, int width, int height);
  void FreeLines();
  void DisableHitAreas();

  GameApp& app_;
  InputState& input_;
  MessageWindow& window_;

  Canvas* background_ = nullptr;
  TextLayout layout_;
  Canvas* glyphs_ = nullptr;
  Canvas* plate_ = nullptr;
  Surface* picture_ = nullptr;
  TextLayoutState normal_{};
  TextLayoutState hover_{};
  Line lines_[kMaxLines];
  int count_ = 0;
  Rect text_rect_{};
  int open_ = 0;
  int last_hover_ = -3;
};
