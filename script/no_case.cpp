/*
 * Hashes and compares names with A to Z folded, taking two-byte characters as pairs so that a
 * trail byte in the letter range is not folded. Hash and equality must fold alike, or equal names
 * could miss each other in a table. The filter may let a stranger through but must not refuse an
 * added name.
 */
#include "script/no_case.h"

#include <cstdint>

#include "platform/sjis.h"

namespace {

inline uint8_t Fold(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }

}  // namespace

size_t NoCaseHash::operator()(std::string_view text) const {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    if (plat::IsLeadByte(c) && i + 1 < text.size()) {
      h = (h ^ c) * 1099511628211ull;
      c = static_cast<uint8_t>(text[++i]);  // the trail byte stays as it is
    } else {
      // A lead byte that ends the text has no partner and is hashed alone.
      c = Fold(c);
    }
    h = (h ^ c) * 1099511628211ull;
  }
  return static_cast<size_t>(h);
}

bool NoCaseEqual::operator()(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const uint8_t x = static_cast<uint8_t>(a[i]);
    const uint8_t y = static_cast<uint8_t>(b[i]);
    if (plat::IsLeadByte(x) && i + 1 < a.size()) {
      if (x != y || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (Fold(x) != Fold(y)) {
      return false;
    }
  }
  return true;
}

void NoCaseFilter::Add(std::string_view name) {
  // "Cg01" sets length slot 4 and the bit of 'c'.
  lengths_.set(LengthSlot(name.size()));
  if (!name.empty()) first_bytes_.set(Fold(static_cast<uint8_t>(name[0])));
}

bool NoCaseFilter::MayHold(std::string_view text) const {
  if (!lengths_.test(LengthSlot(text.size()))) return false;
  return text.empty() || first_bytes_.test(Fold(static_cast<uint8_t>(text[0])));
}
