/*
 * Keeps the usable font faces in a fixed array, where Enumerate filters the installed families
 * through Add and the lookups read only the first count_ entries.
 */
#include "runtime/font_list.h"

#include "platform/font.h"
#include "platform/sjis.h"

void FontList::Enumerate() {
  // Only the count is reset; old strings stay in the array until Add overwrites them, which is why
  // readers must stop at count_.
  count_ = 0;
  for (const plat::FaceInfo& face : plat::Fonts().Families()) {
    if (count_ >= kCapacity) break;
    if (face.type & (plat::kRasterFontType | plat::kDeviceFontType)) continue;
    const char first = face.name.empty() ? 0 : face.name[0];
    // Vertical-writing faces ("@") and the system's private ones.
    if (first == '$' || first == '&' || first == '@') continue;
    if (plat::CompareNoCase(face.name.c_str(), "Symbol") == 0) continue;
    Add(face.name.c_str());
  }
}

bool FontList::Add(const char* name) {
  if (!name || count_ >= kCapacity) return false;
  names_[count_++].Assign(name);
  return true;
}

int FontList::IsFontAvailable(const char* name) const {
  if (!name) return 0;
  for (int i = 0; i < count_; ++i) {
    if (names_[i].CompareNoCase(name) == 0) return 1;
  }
  return 0;
}

const char* FontList::Name(int i) const {
  if (i < 0 || i >= count_ || !names_[i].Data()) return "";
  return names_[i].Data();
}
