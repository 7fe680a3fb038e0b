/*
 * Plays the window without showing one: it logs the presented rectangles but not their pixels, and
 * ShowFor adds up the time without waiting.
 */
#include "platform/fake/fake_display.h"

namespace plat::fake {

bool FakeDisplay::OpenWindow(const std::string& utf8_caption, int w, int h) {
  if (refuse_window) return false;
  open = true;
  caption = utf8_caption;
  width = w;
  height = h;
  return true;
}

void FakeDisplay::CloseWindow() { open = false; }

void FakeDisplay::Present(const uint32_t*, int, int, const PixelRect& r) { presents.push_back(r); }

bool FakeDisplay::ShowFor(uint32_t ms) {
  shown_ms += ms;
  return open;
}

}  // namespace plat::fake
