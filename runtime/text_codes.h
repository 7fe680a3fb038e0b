// The message text codes: an at sign, lower-case code letters and a fixed
// count of digits. One table serves the layout and its tests.
#pragma once
#include <cstddef>

enum class TextCode {
  kLineBreak,      // n
  kMessageBreak,   // m: ends the instant block
  kHalfLine,       // h
  kThirdLine,      // p
  kWait,           // ms####
  kFace,           // l##
  kBold,           // b
  kItalic,         // i
  kTextColour,     // ccRRGGBB
  kShadowColour,   // csRRGGBB
  kCloseRun,       // c + any other byte: the letters stay text
  kSize,           // wh##
  kClickWait,      // kw
  kReset,          // r
  kIcon,           // di##
  kStringVar,      // s###
  kLocalFlag,      // f###
  kGlobalFlag,     // g###
};

struct TextCodeEntry {
  const char* letters;
  TextCode code;
  int digits;            // bytes read after the letters (hexadecimal for colours)
  bool letters_consumed;  // false: only the at sign goes
};

// In the order they are tried: longer codes before their prefixes.
extern const TextCodeEntry kTextCodes[];
extern const size_t kTextCodeCount;

// The entry for the bytes after an at sign, or null when they are no code.
const TextCodeEntry* FindTextCode(const char* after_at);

// '0'..'9', 'A'..'F', 'a'..'f' give 0..15, anything else 0.
int HexDigitValue(char byte);
