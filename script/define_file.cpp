#include "script/define_file.h"

#include <cstring>

#include "platform/sjis.h"

namespace {

// Copies text into a field of n bytes, cut on a character boundary.
void CopyField(char* field, size_t n, const char* text) {
  size_t len = 0;
  while (text[len] && len + plat::CharLength(text + len) < n) len += plat::CharLength(text + len);
  std::memcpy(field, text, len);
  std::memset(field + len, 0, n - len);
}

// Decimal digits after an optional '-'; numbers past 16 bits stay past 799.
uint16_t ParamNumber(const char* p) {
  bool negative = *p == '-';
  if (negative) ++p;
  uint32_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10u + static_cast<uint32_t>(*p - '0');
    if (v > 0xFFFF) v = 0xFFFF;
  }
  return negative && v ? 0xFFFF : static_cast<uint16_t>(v);
}

}  // namespace

DefineFile::DefineFile() {
  // "." and ".." come with every folder listing.
  AddSystemPartsFile(".");
  AddSystemPartsFile("..");
}

DefineFile::~DefineFile() = default;

const MacroDefinition* DefineFile::FindMacro(const char* name) const {
  if (!name) return nullptr;
  const std::string_view key(name);
  if (!macro_filter_.MayHold(key)) return nullptr;
  auto it = macro_index_.find(key);
  return it == macro_index_.end() ? nullptr : &macros_[it->second];
}

int DefineFile::IsSystemPartsFile(const char* name) const {
  if (!name) return 0;
  for (int i = 0; i < system_parts_count_; ++i) {
    if (plat::CompareNoCase(system_parts_[i], name) == 0) return 1;
  }
  return 0;
}

int DefineFile::AddMacro(const char* name, std::span<const char* const> params) {
  if (macro_count_ >= kMaxMacros) return 0;
  MacroDefinition& m = macros_[macro_count_];
  m = MacroDefinition{};
  CopyField(m.name, sizeof m.name, name ? name : "");
  int n = 0;
  for (const char* token : params) {
    if (n == kMaxMacroParams) break;
    if (!token) continue;
    MacroParam& p = m.params[n++];
    switch (token[0]) {
      case 'F': case 'f': p.type = kParamLocalFlag; break;
      case 'G': case 'g': p.type = kParamGlobalFlag; break;
      case 'S': case 's': p.type = kParamVariable; break;
      case 'T': case 't': p.type = kParamText; break;
      default: p.type = kParamNumber; break;
    }
    p.number = ParamNumber(p.type == kParamNumber ? token : token + 1);
  }
  m.params[n].type = kParamEnd;
  macro_index_.emplace(m.name, macro_count_);
  macro_filter_.Add(m.name);
  ++macro_count_;
  return 1;
}

int DefineFile::AddSystemPartsFile(const char* name) {
  if (!name || system_parts_count_ >= kMaxSystemParts) return 0;
  CopyField(system_parts_[system_parts_count_], kSystemPartsNameBytes, name);
  ++system_parts_count_;
  return 1;
}
