// Code page 932 at the platform edge. All in-memory text is Shift_JIS; only
// file names, captions, message boxes and glyph lookup convert.
#pragma once
#include <string>
#include <string_view>

namespace plat {

// False when the input holds a byte sequence that does not convert; out then
// holds what converted before it.
bool Cp932ToUtf8(std::string_view sjis, std::string& out);
bool Utf8ToCp932(std::string_view utf8, std::string& out);

// Convenience forms that replace what does not convert with '?'.
std::string ToUtf8(std::string_view sjis);
std::string ToCp932(std::string_view utf8);

}  // namespace plat
