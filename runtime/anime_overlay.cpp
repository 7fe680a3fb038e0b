#include "runtime/anime_overlay.h"

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/clock.h"
#include "runtime/game_app.h"
#include "runtime/message_window.h"

AnimeOverlay::AnimeOverlay(GameApp& app, const MessageWindow& window)
    : app_(app), window_(window) {}

AnimeOverlay::~AnimeOverlay() { Release(); }

int AnimeOverlay::Init() {
  DisplayDevice* device = app_.Device();
  if (!device) return 1;
  if (!cursor_.picture) {
    cursor_.picture = device->CreateSurface(kSurfaceMemory);
    if (cursor_.picture && !app_.LoadImage(cursor_.picture, "anime_cursor")) {
      device->DestroySurface(cursor_.picture);
      cursor_.picture = nullptr;
    }
  }
  if (!cursor_.background) {
    cursor_.background = device->CreateCanvas(kSurfaceMemory);
    if (cursor_.background) {
      if (cursor_.background->Create(kCursorWidth, kCursorSavedHeight) != kOk) {
        device->DestroySurface(cursor_.background);
        cursor_.background = nullptr;
      } else {
        cursor_.background->FillRect(0, nullptr);
      }
    }
  }
  return 1;
}

void AnimeOverlay::Release() {
  DisplayDevice* device = app_.Device();
  // Without the device the surfaces went with it.
  if (device) {
    if (cursor_.picture) device->DestroySurface(cursor_.picture);
    if (cursor_.background) device->DestroySurface(cursor_.background);
  }
  cursor_.picture = nullptr;
  cursor_.background = nullptr;
  cursor_.active = 0;
}

Canvas* AnimeOverlay::Target(Canvas* surface) const {
  return surface ? surface : app_.ScreenSurface();
}

void AnimeOverlay::SetCursorPos(int x, int y) {
  cursor_.x = x;
  cursor_.y = y + 1;
}

void AnimeOverlay::StartCursor(Canvas* surface) {
  cursor_.next_frame_time = plat::TimeMs() + kCursorFrameMs;
  cursor_.frame = 0;
  cursor_.active = 1;
  Canvas* from = Target(surface);
  if (from && cursor_.background) {
    const Rect r{cursor_.x, cursor_.y, cursor_.x + kCursorWidth, cursor_.y + kCursorSavedHeight};
    (void)cursor_.background->Blt(0, 0, from, &r);
  }
}

void AnimeOverlay::StartCursorOnScreen() { StartCursor(nullptr); }

void AnimeOverlay::DrawCursor() {
  if (!window_.Visible() || !cursor_.active || !cursor_.picture) return;
  Canvas* screen = app_.ScreenSurface();
  if (!screen) return;
  const uint32_t now = plat::TimeMs();
  if (plat::DeadlinePassed(cursor_.next_frame_time, now)) {
    cursor_.frame = (cursor_.frame + 1) % kCursorFrames;
    // After a stall the cursor moves on once and keeps a 100 ms beat from now.
    if (plat::TimeUntil(cursor_.next_frame_time + kCursorFrameMs, now) < 0) {
      cursor_.next_frame_time = now + kCursorFrameMs;
    } else {
      cursor_.next_frame_time += kCursorFrameMs;
    }
  }
  const Rect saved{0, 0, kCursorWidth, kCursorHeight};
  if (cursor_.background) (void)screen->Blt(cursor_.x, cursor_.y, cursor_.background, &saved);
  const int fx = kCursorWidth * cursor_.frame;
  const Rect frame{fx, 0, fx + kCursorWidth, kCursorHeight};
  (void)screen->BltMasked(cursor_.x, cursor_.y, cursor_.picture, &frame, cursor_.picture,
                          fx + kCursorMaskX, 0);
}

void AnimeOverlay::StopCursor() { cursor_.active = 0; }

void AnimeOverlay::HideCursor(Canvas* surface) {
  Canvas* to = Target(surface);
  const Rect saved{0, 0, kCursorWidth, kCursorHeight};
  if (to && cursor_.background) (void)to->Blt(cursor_.x, cursor_.y, cursor_.background, &saved);
  cursor_.active = 0;
}
