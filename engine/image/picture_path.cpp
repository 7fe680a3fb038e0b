#include "engine/image/picture_path.h"

#include <cstring>

#include "platform/sjis.h"

EngineStatus PicturePathWithExtension(const char* path, const char* extension, std::string* out) {
  // Walk by characters: 0x5C may be the trail byte of a two-byte character.
  bool dot = false;
  for (const char* p = path; *p; p = plat::NextChar(p)) {
    if (*p == '/' || *p == '\\') {
      dot = false;
    } else if (*p == '.') {
      dot = true;
    }
  }
  out->assign(path);
  if (!dot) out->append(extension);
  if (out->size() + 1 > kMaxPicturePath) return kErrArgument;
  return kOk;
}
