// Records every box instead of showing it; answers with a scripted result.
#pragma once
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace plat::fake {

struct RecordedBox {
  std::string text;     // Shift_JIS, as passed
  std::string caption;  // Shift_JIS, as passed
  unsigned flags;
};

class FakeMessageBoxes : public MessageBoxService {
 public:
  int Show(const char* text, const char* caption, unsigned flags) override;
  std::vector<RecordedBox> boxes;
  // Answer given to every box; 0 means OK (or Yes for a Yes/No box).
  int answer = 0;
};

}  // namespace plat::fake
