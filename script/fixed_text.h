// Scenario texts copied into the fixed fields of the saved records: cut at a
// character boundary so that no two-byte character is split.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

inline bool IsLeadByte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || c >= 0xE0; }

// The bytes of text that fit in limit bytes.
inline size_t FittingLength(const char* text, size_t limit) {
  size_t i = 0;
  while (text && text[i] != 0) {
    const size_t width = IsLeadByte(static_cast<uint8_t>(text[i])) && text[i + 1] != 0 ? 2 : 1;
    if (i + width > limit) break;
    i += width;
  }
  return i;
}

// Text into field (terminated, the rest zeroed).
inline void CopyFittingText(char* field, size_t size, const char* text) {
  const size_t length = FittingLength(text, size - 1);
  if (length) std::memcpy(field, text, length);
  std::memset(field + length, 0, size - length);
}

template <size_t N>
void CopyField(char (&field)[N], const char* text) {
  CopyFittingText(field, N, text);
}
