/*
 * Logs each box and answers at once, from the script or from the box's button type.
 */
#include "platform/fake/fake_message_box.h"

namespace plat::fake {

int FakeMessageBoxes::Show(const char* text, const char* caption, unsigned flags) {
  boxes.push_back({text ? text : "", caption ? caption : "", flags});
  if (answer != 0) return answer;
  return (flags & 0xF) == kMbYesNo ? kIdYes : kIdOk;
}

}  // namespace plat::fake
