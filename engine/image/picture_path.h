// File names for saved pictures.
#pragma once
#include <string>

#include "engine/core/status.h"

// The longest path the system handles, terminator included.
constexpr size_t kMaxPicturePath = 260;

// path, with extension (".bmp") appended when the last component of the
// Shift_JIS path has no '.'. kErrArgument when the result would not fit
// kMaxPicturePath.
EngineStatus PicturePathWithExtension(const char* path, const char* extension, std::string* out);
