// Converts a UTF-8 text with LF line ends (as the sources are kept in the
// tree) into the Shift_JIS text with CRLF that the game's compilers read.
//
//   sjis_text INPUT OUTPUT
//
// A character that Shift_JIS can't hold is an error that names its line, and
// the output is then not written, so a half-converted source never replaces
// a good one. Exit code 0 on success, 1 on an error, 2 for a usage error.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/encoding.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sjis_text INPUT OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "sjis_text: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);  // a byte-order mark

  std::string out;
  size_t start = 0;
  int line = 1;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool has_end = end != std::string::npos;
    if (!has_end) end = text.size();
    std::string_view piece(text.data() + start, end - start);
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    std::string sjis;
    if (!plat::Utf8ToCp932(piece, sjis)) {
      std::fprintf(stderr, "%s:%d: a character that Shift_JIS can't hold\n", argv[1], line);
      return 1;
    }
    out += sjis;
    if (has_end) out += "\r\n";
    start = end + 1;
    ++line;
  }

  const std::string temp = std::string(argv[2]) + ".tmp";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    if (!file.write(out.data(), std::streamsize(out.size())) || !file.flush()) {
      std::fprintf(stderr, "sjis_text: cannot write %s\n", argv[2]);
      std::remove(temp.c_str());
      return 1;
    }
  }
  if (std::rename(temp.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "sjis_text: cannot write %s\n", argv[2]);
    std::remove(temp.c_str());
    return 1;
  }
  return 0;
}
