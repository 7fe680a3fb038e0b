/*
 * Records what is asked of it instead of making windows, so that a test can look up a dialog's
 * last picture or whether it is still open.
 */
#include <algorithm>

#include "platform/fake/fake_dialog.h"

namespace plat::fake {

int FakeDialogs::Open(const std::string& utf8_caption, int x, int y, int width, int height) {
  // A refusal uses up no id and leaves no record.
  if (refuse) return 0;
  const int id = next_id_++;
  opened.push_back(Opened{id, utf8_caption, x, y, width, height});
  return id;
}

void FakeDialogs::Present(int id, const uint32_t* pixels, int pitch, int width, int height) {
  Presented p{id, width, height, {}};
  p.pixels.reserve(size_t(width) * size_t(height));
  for (int row = 0; row < height; ++row) {
    // Rows lie pitch words apart but only width of them are kept, so the stored picture has no
    // gaps.
    const uint32_t* from = pixels + size_t(row) * size_t(pitch);
    p.pixels.insert(p.pixels.end(), from, from + width);
  }
  presents.push_back(std::move(p));
}

const FakeDialogs::Presented* FakeDialogs::LastPicture(int id) const {
  for (auto it = presents.rbegin(); it != presents.rend(); ++it)
    if (it->id == id) return &*it;
  return nullptr;
}

bool FakeDialogs::IsOpen(int id) const {
  const bool was_opened = std::any_of(opened.begin(), opened.end(),
                                      [id](const Opened& o) { return o.id == id; });
  // An id that was never handed out counts as not open.
  return was_opened && std::find(closed.begin(), closed.end(), id) == closed.end();
}

}  // namespace plat::fake
