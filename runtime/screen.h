// The interface through which GameApp, the scenario machine and the runtime
// drive the screens. The screens derive from it; operations a screen does not
// answer keep these bodies.
#pragma once
#include <cstdint>

class Canvas;

class Screen {
 public:
  Screen() = default;
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  virtual ~Screen() = default;

  // Called once after construction and whenever a caller restarts the screen.
  virtual void Reset() = 0;
  virtual void ReleaseImages() {}
  // One step of the screen; non-zero asks to be called again in this frame.
  virtual int Update() = 0;
  virtual int GetMode() { return -1; }
  virtual void SetMode(int mode) {}
  virtual void SetPhase(int phase) {}
  virtual void SetReturnScreen(int id) {}
  virtual void ClearHover() {}
  virtual int GetHover() { return -1; }
  virtual void SetTextWait(int ms) {}
  virtual void SetHistoryIndex(int n) {}
  virtual void SetLoadMode(int mode) {}
  virtual void SetSubmenuMode(int mode) {}
  // The message window's background strip onto target (null: the screen);
  // only the target is read.
  virtual void DrawMessageFrame(int unused_a, int unused_b, Canvas* target, int unused_c) {}
  // The submenu bar and buttons onto target (null: the screen), the hovered
  // button lit, with the two lamps.
  virtual void DrawSubmenu(Canvas* target, int hovered, int unused, int auto_lamp,
                           int skip_lamp) {}
  // Registers the submenu buttons' hit areas.
  virtual void SetSubmenuAreas() {}
  // Loads the submenu picture; start-up asks it of the game screen only.
  virtual void LoadSubmenuImage() {}
};
