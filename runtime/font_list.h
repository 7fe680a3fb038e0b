// The names of the installed font faces, shared by the message window and the
// configuration screen.
#pragma once

#include "engine/core/string.h"

class FontList {
 public:
  static constexpr int kCapacity = 1000;

  FontList() = default;
  FontList(const FontList&) = delete;
  FontList& operator=(const FontList&) = delete;

  // Empties the list and fills it from the font service: raster and device
  // faces, names starting with "$", "&" or "@" and "Symbol" are left out; at
  // most 1000 names.
  void Enumerate();
  // Appends a face; false once the list is full.
  bool Add(const char* name);
  // 1 when name equals an entry, compared without regard to case.
  int IsFontAvailable(const char* name) const;

  int Count() const { return count_; }
  const char* Name(int i) const;

 private:
  int count_ = 0;
  String names_[kCapacity];
};
