// The sample game's movies: MPEG-1 with MP2 sound, painted frame by frame.
#pragma once
#include <string>

#include "demo/generator/asset_table.h"

namespace demo {

// Writes the movie of a table entry to host_path; false with the reason in
// *error.
bool WriteMovie(const Asset& asset, const std::string& host_path, std::string* error);

}  // namespace demo
