/*
 * Converts text between code page 932 and UTF-8 through iconv, one 512-byte buffer at a time. The
 * strict forms stop at the first bad byte, the others carry on and ignore the result.
 */
#include "platform/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

namespace plat {
namespace {

// "CP932", not "SHIFT_JIS": the latter maps 0x5C to a yen sign.
bool Convert(const char* to, const char* from, std::string_view in, std::string& out,
             bool replace) {
  out.clear();
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  bool ok = true;
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char buf[512];
  while (src_left > 0) {
    char* dst = buf;
    size_t dst_left = sizeof buf;
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(buf, dst - buf);
    if (r == static_cast<size_t>(-1)) {
      // A full buffer is no error: its bytes are already appended and src has moved on, so the
      // loop continues from there.
      if (errno == E2BIG) continue;
      ok = false;
      if (!replace) break;
      // Skip the offending byte and mark it.
      out.push_back('?');
      // Only one byte is skipped, so a three-byte UTF-8 character with no counterpart leaves three
      // question marks.
      ++src;
      --src_left;
    }
  }
  char* dst = buf;
  size_t dst_left = sizeof buf;
  iconv(cd, nullptr, nullptr, &dst, &dst_left);
  out.append(buf, dst - buf);
  iconv_close(cd);
  return ok;
}

}  // namespace

bool Cp932ToUtf8(std::string_view sjis, std::string& out) {
  return Convert("UTF-8", "CP932", sjis, out, false);
}
bool Utf8ToCp932(std::string_view utf8, std::string& out) {
  return Convert("CP932", "UTF-8", utf8, out, false);
}
std::string ToUtf8(std::string_view sjis) {
  std::string out;
  Convert("UTF-8", "CP932", sjis, out, true);
  return out;
}
std::string ToCp932(std::string_view utf8) {
  std::string out;
  Convert("CP932", "UTF-8", utf8, out, true);
  return out;
}

}  // namespace plat
