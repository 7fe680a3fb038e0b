#include "script/no_case.h"

#include "platform/sjis.h"

std::string NoCaseKey(const char* text) {
  std::string key;
  if (!text) return key;
  for (const char* p = text; *p;) {
    if (plat::IsLeadByte(*p) && p[1]) {
      key += p[0];
      key += p[1];
      p += 2;
      continue;
    }
    char c = *p++;
    key += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  }
  return key;
}
