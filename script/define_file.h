// The define file's tables that the scenario compiler reads: the macros
// (name and parameter list) and the system-parts names, pictures the
// program itself uses and so never reports as unused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

#include "script/no_case.h"

// Parameter types of a macro, as the define source gives them by letter.
enum MacroParamType : int32_t {
  kParamEnd = -1,
  kParamLocalFlag = 62,   // F
  kParamGlobalFlag = 63,  // G
  kParamNumber = 65,      // a bare number
  kParamVariable = 68,    // S
  kParamText = 69,        // T
};

struct MacroParam {
  int32_t type = kParamEnd;
  uint16_t number = 0;  // the flag or string variable that receives the argument
};

constexpr int kMacroParamSlots = 20;
constexpr int kMaxMacroParams = 15;
constexpr int kMacroNameBytes = 200;

struct MacroDefinition {
  char name[kMacroNameBytes] = {};
  MacroParam params[kMacroParamSlots];  // ends at the first kParamEnd
};

class DefineFile {
 public:
  static constexpr int kMaxMacros = 200;
  static constexpr int kMaxSystemParts = 300;
  static constexpr int kSystemPartsNameBytes = 260;

  DefineFile();
  virtual ~DefineFile();
  DefineFile(const DefineFile&) = delete;
  DefineFile& operator=(const DefineFile&) = delete;

  // The first macro of that name (without regard to case), or null.
  const MacroDefinition* FindMacro(const char* name) const;
  // 1 when a system-parts name equals name without regard to case.
  int IsSystemPartsFile(const char* name) const;

  // A macro from its name and parameter tokens: F/f, G/g, S/s, T/t with the
  // number after the letter, any other token a number (type 65). At most 15
  // parameters are kept. 1, or 0 when the table is full.
  int AddMacro(const char* name, std::span<const char* const> params);
  // 1, or 0 when the table is full.
  int AddSystemPartsFile(const char* name);

  int MacroCount() const { return macro_count_; }
  const MacroDefinition& Macro(int i) const { return macros_[i]; }
  int SystemPartsCount() const { return system_parts_count_; }

 private:
  MacroDefinition macros_[kMaxMacros];
  int32_t macro_count_ = 0;
  char system_parts_[kMaxSystemParts][kSystemPartsNameBytes] = {};
  int32_t system_parts_count_ = 0;
  // Name -> first macro of that name, without regard to case.
  std::unordered_map<std::string, int, NoCaseHash, NoCaseEqual> macro_index_;
  NoCaseFilter macro_filter_;
};
