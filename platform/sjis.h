// Shift_JIS character helpers shared by every text routine.
#pragma once
#include <cstddef>
#include <cstdint>

namespace plat {

// 0x81..0x9F and 0xE0..0xFF start a two-byte character.
constexpr bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || b >= 0xE0; }
constexpr bool IsLeadByte(char c) { return IsLeadByte(static_cast<uint8_t>(c)); }

// The next character after p in a NUL-terminated text; a lead byte followed by
// the terminator steps onto the terminator, never past it.
const char* NextChar(const char* p);
// Byte length of the character at p: 0 at the terminator, else 1 or 2.
size_t CharLength(const char* p);

// Case-insensitive compare in the manner of lstrcmpiA: steps over two-byte
// characters, folds only single-byte ASCII letters, compares trail bytes
// exactly. Negative, 0 or positive. Null sorts before everything.
int CompareNoCase(const char* a, const char* b);

}  // namespace plat
