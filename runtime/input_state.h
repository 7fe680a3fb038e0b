// Where mouse and keyboard input meet the screens: one current input code,
// written by the window procedure and polled by the screens with a key-repeat
// rule, and the 1000 clickable rectangles with a hit-mask picture behind them.
#pragma once
#include <cstdint>

#include "platform/window.h"

class Canvas;
class GameApp;

// Current-input codes besides the virtual keys.
enum InputCode : int {
  kInputNone = 0,
  kInputLeftButton = 1,
  kInputRightButton = 2,
  kInputMiddleButton = 4,
  kInputWheelUp = 275,    // turned away from the user
  kInputWheelDown = 276,  // toward the user, or a zero delta
  kInputDrag = 277,       // moved with the left button held
};

// Times the repeat of one code on the millisecond clock.
class KeyRepeat {
 public:
  static constexpr uint32_t kFirstDelay = 400;
  static constexpr uint32_t kNextDelay = 150;

  KeyRepeat() = default;
  virtual ~KeyRepeat() = default;

  void Start(int key, uint32_t delay);
  void Update();
  // 1 still waiting for key; 2 key's delay has passed (stops); 0 otherwise
  // (stops).
  int Check(int key);
  void Stop(int key);

  bool Running() const { return start_ != 0; }
  int Key() const { return key_; }
  uint32_t Delay() const { return delay_; }
  uint32_t Elapsed() const { return elapsed_; }

 private:
  uint32_t start_ = 0;  // 0: idle
  uint32_t elapsed_ = 0;
  uint32_t delay_ = 0;
  int key_ = 0;
};

struct HitArea {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t enabled = 0;  // only 1 counts
  int32_t reserved = 0;
};

class InputState {
 public:
  static constexpr int kAreaCount = 1000;

  // The window, the display device and pictures by name come from app.
  explicit InputState(GameApp& app) : app_(app) {}
  virtual ~InputState() = default;
  InputState(const InputState&) = delete;
  InputState& operator=(const InputState&) = delete;

  // Once per step of a screen: the repeat timer, then the repeat rule.
  void Poll();
  // The current code; 0 while the main window is not the active window.
  int GetKey();
  bool IsKey(int code) const { return current_ == code; }
  bool IsAnyKey();
  void ClearKey();
  // Key and button releases, with the message's wParam.
  void ReleaseKey(uintptr_t value);
  // Written by the window procedure.
  void SetCurrent(int code) { current_ = code; }
  int Current() const { return current_; }

  // Indices outside 0..999 are ignored.
  void SetHitArea(int index, int x, int y, int width, int height);
  void DisableAllHitAreas();
  // The hit id under the cursor: the first enabled area that holds it, else
  // the mask's green id, else -1.
  int HitTest(plat::Window* window);
  int HitTestMask(plat::Window* window);
  // Index of the n-th enabled area (from 0), -1 when there is none.
  int FindNthEnabledArea(int n) const;
  bool HasMouseMoved(plat::Window* window);

  // The mask is a 32-bit canvas on either device, so its green ids survive.
  void CreateMask();
  void ReleaseMask();
  Canvas* MaskSurface() const { return mask_surface_; }
  int MaskOn() const { return mask_on_; }
  void SetMaskOn(int on) { mask_on_ = on; }
  // Loads the named picture into the mask (pictures by name); its result.
  int LoadMask(const char* name);

  const HitArea* Area(int index) const {
    return index >= 0 && index < kAreaCount ? &areas_[index] : nullptr;
  }
  HitArea* MutableArea(int index) {
    return index >= 0 && index < kAreaCount ? &areas_[index] : nullptr;
  }
  KeyRepeat& Repeat() { return repeat_; }
  int LastCursorX() const { return last_x_; }
  int LastCursorY() const { return last_y_; }

 private:
  void UpdateRepeat(int code);
  // Cursor in client coordinates; stored as the last position.
  bool ReadCursor(plat::Window* window, int* x, int* y);

  GameApp& app_;
  KeyRepeat repeat_;
  int current_ = 0;
  HitArea areas_[kAreaCount];
  int last_x_ = 0;
  int last_y_ = 0;
  Canvas* mask_surface_ = nullptr;
  int mask_on_ = 0;
};
