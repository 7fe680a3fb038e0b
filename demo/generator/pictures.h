// The painters of the sample game's pictures, by recipe name.
#pragma once
#include <string>

#include "demo/generator/art.h"
#include "demo/generator/asset_table.h"

namespace demo {

// Paints the picture of a table entry at the entry's size; false for an
// unknown recipe.
bool PaintPicture(const Asset& asset, Art& out);

}  // namespace demo
