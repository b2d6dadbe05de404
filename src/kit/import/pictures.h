// Source pictures decoded in full: PNG through libpng, JPEG through TurboJPEG, BMP through SDL,
// each sized from its header first, checked against its place and flattened.
#pragma once

#include <filesystem>
#include <string>

#include "kit/device/model.h"
#include "kit/import/source.h"

// The picture file of the folder source as a 32-bit surface without alpha, transparent parts
// on white; throws std::runtime_error naming the file when it cannot be read whole (a cut or
// spoilt file, a decoder's warning), or when it is larger than role allows.
scratch_surface load_flat_picture(const std::filesystem::path &source,
                                  const std::filesystem::path &file, const picture_role &role);
