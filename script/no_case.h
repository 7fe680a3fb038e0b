// Hashing and equality for lookups that compare as lstrcmpiA does: single-byte
// ASCII letters fold to lower case, two-byte characters compare exactly.
// Both take string views, so a lookup by a token allocates nothing.
#pragma once
#include <bitset>
#include <cstddef>
#include <string_view>

struct NoCaseHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const;
};

struct NoCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

// A quick "surely not" before a lookup: the lengths and folded first bytes
// of the names added. Most tokens (message lines) fail it.
class NoCaseFilter {
 public:
  void Add(std::string_view name);
  bool MayHold(std::string_view text) const;

 private:
  static size_t LengthSlot(size_t n) { return n < 255 ? n : 255; }
  std::bitset<256> lengths_;
  std::bitset<256> first_bytes_;
};
