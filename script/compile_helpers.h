// Small parsing helpers shared by the compiler's source files.
#pragma once
#include <cstdint>

#include "platform/sjis.h"

namespace compile {

// Decimal digits after an optional '-', wrapping at 32 bits; stops at the
// first other byte.
inline int32_t Decimal(const char* p) {
  bool negative = *p == '-';
  if (negative) ++p;
  uint32_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) v = v * 10u + static_cast<uint32_t>(*p - '0');
  return static_cast<int32_t>(negative ? 0u - v : v);
}

// The text after the first byte (the empty text for an empty one).
inline const char* AfterFirst(const char* p) { return *p ? p + 1 : p; }

inline bool Is(const char* token, const char* keyword) {
  return plat::CompareNoCase(token, keyword) == 0;
}

// Index of a compare operator: ==, !=, <, >, <=, >= give 0..5; a single "="
// counts as "==" when allowed. -1 for anything else.
inline int CompareIndex(const char* op, bool single_equals) {
  static const char* const kOps[] = {"==", "!=", "<", ">", "<=", ">="};
  if (single_equals && op[0] == '=' && op[1] == 0) return 0;
  for (int i = 0; i < 6; ++i) {
    const char* k = kOps[i];
    int j = 0;
    while (k[j] && op[j] == k[j]) ++j;
    if (!k[j] && !op[j]) return i;
  }
  return -1;
}

}  // namespace compile
