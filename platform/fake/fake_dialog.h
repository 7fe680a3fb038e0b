// Dialog windows for tests: nothing is shown; every window opened, every
// picture presented and every close is recorded. Input for a dialog comes
// from the fake window system's script (FakeWindowSystem::ToDialog).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialog.h"

namespace plat::fake {

class FakeDialogs : public DialogBackend {
 public:
  struct Opened {
    int id;
    std::string caption;  // UTF-8
    int x, y, width, height;
  };
  struct Presented {
    int id;
    int width, height;
    std::vector<uint32_t> pixels;  // width x height, rows packed
    uint32_t At(int px, int py) const { return pixels[size_t(py) * size_t(width) + size_t(px)]; }
  };

  int Open(const std::string& utf8_caption, int x, int y, int width, int height) override;
  void Present(int id, const uint32_t* pixels, int pitch, int width, int height) override;
  void Close(int id) override { closed.push_back(id); }

  // The last picture the dialog showed; null when it showed none.
  const Presented* LastPicture(int id) const;
  bool IsOpen(int id) const;

  bool refuse = false;  // headless: nothing opens
  std::vector<Opened> opened;
  std::vector<Presented> presents;
  std::vector<int> closed;

 private:
  int next_id_ = 1;
};

}  // namespace plat::fake
