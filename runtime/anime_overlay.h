// The small moving things drawn over the game screen. Today: the click-wait
// cursor, six frames of "anime_cursor" cycling every 100 ms over the screen
// pixels saved beneath it. The character animations join this class.
#pragma once
#include <cstdint>

class Canvas;
class GameApp;
class MessageWindow;
class Surface;

class AnimeOverlay {
 public:
  static constexpr int kCursorWidth = 17;
  static constexpr int kCursorHeight = 20;
  static constexpr int kCursorSavedHeight = 21;  // one row more than drawn
  static constexpr int kCursorFrames = 6;
  static constexpr uint32_t kCursorFrameMs = 100;
  static constexpr int kCursorMaskX = 102;  // masks beside the six frames

  AnimeOverlay(GameApp& app, const MessageWindow& window);
  AnimeOverlay(const AnimeOverlay&) = delete;
  AnimeOverlay& operator=(const AnimeOverlay&) = delete;
  virtual ~AnimeOverlay();

  // Loads the cursor picture and makes the background canvas, each once
  // (a second call reloads nothing). 1.
  int Init();
  void Release();

  void SetCursorPos(int x, int y);
  // Saves the pixels under the cursor from surface (null: the screen) and
  // starts it at frame 0.
  void StartCursor(Canvas* surface);
  void StartCursorOnScreen();
  // Every frame of the game screen: the next frame when due, drawn over the
  // saved background.
  void DrawCursor();
  void StopCursor();
  // Puts the saved background back on surface (null: the screen) and stops.
  void HideCursor(Canvas* surface);

  int CursorX() const { return cursor_.x; }
  int CursorY() const { return cursor_.y; }
  int CursorFrame() const { return cursor_.frame; }
  int CursorActive() const { return cursor_.active; }
  uint32_t CursorNextFrameTime() const { return cursor_.next_frame_time; }

 private:
  Canvas* Target(Canvas* surface) const;

  GameApp& app_;
  const MessageWindow& window_;

  struct Cursor {
    Surface* picture = nullptr;
    Canvas* background = nullptr;
    int x = 0;
    int y = 0;
    int frame = 0;
    uint32_t next_frame_time = 0;
    int active = 0;
  } cursor_;
};
