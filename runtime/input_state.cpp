/*
 * Turns one current input code into timed key repeats, and the cursor position into a hit id. The
 * window procedure writes current_; Poll then updates the timer and zeroes the code while a delay
 * runs, so screens must read it after Poll. Hit tests try the rectangles first and the mask's
 * green channel second. They also record the cursor position that HasMouseMoved compares with.
 */
#include "runtime/input_state.h"

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/clock.h"
#include "runtime/game_app.h"

// ---- KeyRepeat -------------------------------------------------------------

void KeyRepeat::Start(int key, uint32_t delay) {
  start_ = plat::TimeMs();
  elapsed_ = 0;
  delay_ = delay;
  key_ = key;
}

// Check compares the elapsed_ stored here and reads no clock itself, so this must run before it,
// as in Poll.
void KeyRepeat::Update() {
  if (start_ != 0) elapsed_ = plat::TimeMs() - start_;  // wraps correctly
}

// Asking about a different key also stops the timer, so a newly pressed key reads at once instead
// of waiting out the previous key's delay.
int KeyRepeat::Check(int key) {
  if (start_ != 0 && key == key_) {
    if (elapsed_ < delay_) return 1;
    start_ = 0;
    return 2;
  }
  start_ = 0;
  return 0;
}

void KeyRepeat::Stop(int key) {
  if (key == key_) start_ = 0;
}

// ---- InputState ------------------------------------------------------------

void InputState::Poll() {
  repeat_.Update();
  if (current_ != 0) UpdateRepeat(current_);
}

// A held key whose code keeps being written is read at 0 ms, zeroed until 400 ms, read again
// there, and then read about every 150 ms.
void InputState::UpdateRepeat(int code) {
  switch (repeat_.Check(code)) {
    case 0:  // a new code: read now, then wait for the first repeat
      repeat_.Start(code, KeyRepeat::kFirstDelay);
      break;
    case 1:  // waiting; Ctrl reads as held all the same
      if (code != plat::kVkControl) current_ = 0;
      break;
    default:  // the delay has passed: read again, then at the shorter pace
      repeat_.Start(code, KeyRepeat::kNextDelay);
      break;
  }
}

int InputState::GetKey() {
  plat::Window* main = app_.GetWindow();
  if (!main || plat::GetActiveWindow() != main) return 0;
  return current_;
}

bool InputState::IsAnyKey() {
  plat::Window* main = app_.GetWindow();
  return main && plat::GetActiveWindow() == main && current_ != 0;
}

void InputState::ClearKey() {
  repeat_.Stop(current_);
  current_ = 0;
}

void InputState::ReleaseKey(uintptr_t value) {
  repeat_.Stop(static_cast<int>(value));
  current_ = 0;
}

void InputState::SetHitArea(int index, int x, int y, int width, int height) {
  HitArea* a = MutableArea(index);
  if (!a) return;
  *a = HitArea{x, y, width, height, 1, 0};
}

void InputState::DisableAllHitAreas() {
  for (HitArea& a : areas_) a.enabled = 0;
}

// Leaves last_x_ and last_y_ alone, so HasMouseMoved can compare without changing them; the hit
// tests store the position themselves.
bool InputState::ReadCursor(plat::Window* window, int* x, int* y) {
  plat::Point p;
  if (!plat::GetCursorPos(&p) || !plat::ScreenToClient(window, &p)) return false;
  *x = p.x;
  *y = p.y;
  return true;
}

int InputState::HitTest(plat::Window* window) {
  int x = 0, y = 0;
  if (ReadCursor(window, &x, &y)) {
    last_x_ = x;
    last_y_ = y;
  } else {
    x = last_x_;
    y = last_y_;
  }
  // The lowest index wins where areas overlap. Right and bottom edges lie outside: x 10 with width
  // 20 holds 10 to 29.
  for (int i = 0; i < kAreaCount; ++i) {
    const HitArea& a = areas_[i];
    if (a.enabled != 1) continue;
    // In 64 bits: x + width may not fit.
    if (x >= a.x && int64_t{x} < int64_t{a.x} + a.width && y >= a.y &&
        int64_t{y} < int64_t{a.y} + a.height) {
      return i;
    }
  }
  return HitTestMask(window);
}

int InputState::HitTestMask(plat::Window* window) {
  if (mask_on_ == 0) return -1;
  int x = 0, y = 0;
  if (!ReadCursor(window, &x, &y)) return -1;
  last_x_ = x;
  last_y_ = y;
  if (x < 0 || x > 1023 || y < 0 || y > 767) return -1;
  Canvas* mask = mask_surface_;
  if (!mask || mask->GetPixelType() != kPixel32 || x >= mask->Width() || y >= mask->Height()) {
    return -1;
  }
  // The pitch counts pixels here, since it is scaled by 4 along with x: pitch 1024, x 3, y 2 gives
  // byte (2048 + 3) * 4 + 1 = 8205.
  const auto* pixels = static_cast<const uint8_t*>(mask->GetBits());
  if (!pixels) return -1;
  // Blue, green, red, alpha in memory.
  const uint8_t green = pixels[(size_t(y) * size_t(mask->Pitch()) + size_t(x)) * 4 + 1];
  mask->ReleaseBits();
  return green != 0 ? green : -1;
}

int InputState::FindNthEnabledArea(int n) const {
  if (n < 0) return -1;
  for (int i = 0; i < kAreaCount; ++i) {
    // n drops at enabled areas only: with 2, 5 and 9 enabled, n = 1 passes 2 and returns 5.
    if (areas_[i].enabled == 1 && n-- == 0) return i;
  }
  return -1;
}

bool InputState::HasMouseMoved(plat::Window* window) {
  int x = 0, y = 0;
  if (!ReadCursor(window, &x, &y)) return false;
  return x != last_x_ || y != last_y_;
}

void InputState::CreateMask() {
  DisplayDevice* device = app_.Device();
  if (device && !mask_surface_) mask_surface_ = device->CreateCanvas32(kSurfaceMemory);
  mask_on_ = 0;
}

void InputState::ReleaseMask() {
  DisplayDevice* device = app_.Device();
  if (mask_surface_ && device && device->DestroySurface(mask_surface_) != kOk) delete mask_surface_;
  mask_surface_ = nullptr;
}

int InputState::LoadMask(const char* name) { return app_.LoadImage(mask_surface_, name); }
