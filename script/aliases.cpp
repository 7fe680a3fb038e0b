// The alias table shared by the compiler, the define file, the machine and
// the message window.
#include <cstring>
#include <string>

#include "platform/sjis.h"
#include "script/scenario_program.h"

int ScenarioProgram::AddAlias(const char* name, const char* target) {
  if (!name) name = "";
  if (!target) target = "";
  // A length equal to the field size is refused too, since the terminator needs the last byte.
  if (std::strlen(name) >= sizeof(AliasEntry::name) ||
      std::strlen(target) >= sizeof(AliasEntry::target)) {
    LogWithLine(Text(CompilerText::kOpenBracket) + name + Text(CompilerText::kAliasTooLong));
    return kAliasTooLong;
  }
  if (alias_count_ >= kMaxAliases) return kAliasTableFull;
  AliasEntry& entry = aliases_[alias_count_];
  // The zero fill supplies the terminators, which the copies below leave out.
  std::memset(&entry, 0, sizeof entry);
  std::memcpy(entry.name, name, std::strlen(name));
  std::memcpy(entry.target, target, std::strlen(target));
  alias_index_.emplace(name, alias_count_);
  alias_filter_.Add(name);  // the first of a name wins
  ++alias_count_;
  return kAliasAdded;
}

// Follows one step only: a target that is itself an alias is not resolved further. An unknown
// token comes back as the caller's own pointer, so it lives only as long as the caller's text.
const char* ScenarioProgram::ResolveAlias(const char* token) const {
  if (!token) return "";
  const std::string_view key(token);
  // The filter can only rule a name out; a possible hit still needs the lookup.
  if (!alias_filter_.MayHold(key)) return token;
  auto it = alias_index_.find(key);
  return it == alias_index_.end() ? token : aliases_[it->second].target;
}

void ScenarioProgram::WarnAliasDuplicates(const char* name, const char* target) {
  // Leaves out the last entry, so a pair just added is not compared with itself. Each earlier
  // match logs its own warning, ignoring case.
  for (int i = 0; i + 1 < alias_count_; ++i) {
    if (plat::CompareNoCase(target, aliases_[i].target) == 0) {
      LogWithLine(Text(CompilerText::kAliasSameTargetHead) + target +
                  Text(CompilerText::kAliasSameTargetTail));
    }
    if (plat::CompareNoCase(name, aliases_[i].name) == 0) {
      LogWithLine(Text(CompilerText::kAliasSameNameHead) + name +
                  Text(CompilerText::kAliasSameNameTail));
    }
  }
}

void ScenarioProgram::WriteAliasLog() {
  // The one log object moves to this file and stays there.
  log_.SetPath((output_folder_ + "alias_name.log").c_str());
  log_.WriteNewlines(1);
  log_.WriteLine(Text(CompilerText::kAliasListHead).c_str(), 1);
  log_.WriteNewlines(2);
  // Lists names without targets, in the order added, repeated names included.
  for (int i = 0; i < alias_count_; ++i) log_.WriteLine(aliases_[i].name, 1);
}
