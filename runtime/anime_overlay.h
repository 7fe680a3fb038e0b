// The small moving things drawn over the game screen: the click-wait cursor
// (six frames of "anime_cursor" cycling every 100 ms over the screen pixels
// saved beneath it), the full animations the define file attaches to a
// background (frames stacked in the picture, looping with pauses), the
// resting frame of a mouth when it stops, and the eye-blink timers.
#pragma once
#include <cstdint>

#include "engine/text/text_layout.h"
#include "runtime/anime_block.h"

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

  static constexpr int kLayers = 20;       // eye blinks and mouths
  static constexpr int kFullEntries = 10;  // full animations
  static constexpr uint32_t kKutiFrameMs = 70;
  static constexpr int kFirstMepachiTimer = 2;  // layer l: timers 2l+2, 2l+3
  static constexpr int kCaptionWidth = 400;
  static constexpr int kCaptionHeight = 32;

  AnimeOverlay(GameApp& app, const MessageWindow& window);
  AnimeOverlay(const AnimeOverlay&) = delete;
  AnimeOverlay& operator=(const AnimeOverlay&) = delete;
  virtual ~AnimeOverlay();

  // Where the animation blocks are found (the define file); the program
  // binds it before Init. Unbound, no animation starts.
  void BindAnimations(AnimeTable* table) { table_ = table; }

  // Loads the cursor and volume pictures and makes the background canvas,
  // each once (a second call reloads nothing), and readies the caption
  // layout. 1, or 0 when the layout gives no default state.
  int Init();
  void Release();
  // Into the define file's eye-blink timing values.
  void SetMepachiTime(int32_t base, int32_t range, int32_t third);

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

  // Mouths, layer 0..19 (others are ignored). An empty name does nothing; a
  // name without a mouth block stops that layer's mouth.
  void StartKuti(int layer, const char* name, Surface* picture, int x);
  // The speaker's mouth on a picture that is not a character layer (the
  // background), placed without the layer's height.
  void StartSpeakerKuti(int index, const char* name, Surface* picture, int x,
                        const char* speaker);
  // With the mouth switch on: every active mouth's resting frame onto the
  // screen, and all stop. With it off nothing changes.
  void StopKuti();

  // Full animations, entry 0..9 (others are ignored). A block without
  // frames is refused.
  void StartFullAnime(int entry, const char* name, Surface* picture, int x);
  void ClearFullAnime();
  // Every frame of the game screen: each active entry outside its pause at
  // its current frame.
  void DrawFullAnime();

  // Eye blinks: the entry recorded and its window timer armed (blink frames
  // are never drawn). A name without a blink block stops the layer.
  void StartMepachi(int layer, const char* name, Surface* picture, int x);
  // A layer 0..19, or -1 for all of them.
  void StopMepachi(int layer);

  // Nothing arms these: they return without drawing.
  void DrawVolume();
  void DrawQuickCaption();

  int CursorX() const { return cursor_.x; }
  int CursorY() const { return cursor_.y; }
  int CursorFrame() const { return cursor_.frame; }
  int CursorActive() const { return cursor_.active; }
  uint32_t CursorNextFrameTime() const { return cursor_.next_frame_time; }

  // One animation placed on the screen; the entries are readable for tests.
  struct Placed {
    Surface* picture = nullptr;
    int x = 0, y = 0, width = 0, height = 0;  // frame 0 in the picture
    int mask_x = 0, mask_y = 0;               // (0, 0): drawn without a mask
    int screen_x = 0, screen_y = 0;
    int frame = 0;
  };
  struct Full : Placed {
    int frame_count = 0;
    int32_t interval = 0;
    int32_t pause = 0;
    int32_t pause_range = 0;
    uint32_t pause_end = 0;
    uint32_t next_frame_time = 0;
    int active = 0;
  };
  struct Kuti : Placed {
    uint32_t next_frame_time = 0;
    int active = 0;
  };
  struct Mepachi : Placed {
    char name[260] = {};
    int running = 0;
  };

  const Full& FullEntry(int i) const { return full_[i]; }
  const Kuti& KutiEntry(int i) const { return kuti_[i]; }
  const Mepachi& MepachiEntry(int i) const { return mepachi_[i]; }
  const TextLayout& CaptionLayout() const { return caption_; }

 private:
  Canvas* Target(Canvas* surface) const;
  // Rectangle, placement and screen position from a block.
  static void Place(Placed& p, const AnimeBlock& b, Surface* picture, int x);
  // Frame f of p at its screen position, masked when it has a mask.
  void DrawFrame(const Placed& p, int f, Canvas* screen) const;
  void KillMepachiTimers(int layer);

  GameApp& app_;
  const MessageWindow& window_;
  AnimeTable* table_ = nullptr;
  int32_t* mepachi_time_ = nullptr;

  Mepachi mepachi_[kLayers];
  Kuti kuti_[kLayers];
  Full full_[kFullEntries];
  Surface* volume_picture_ = nullptr;
  TextLayout caption_;
  TextLayoutState caption_state_{};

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
