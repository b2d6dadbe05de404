// Fuzz targets of the data kit's bounded reading: a file of a data folder opened and read the
// way check and preview read it, then handed to the viewer's own readers.
#pragma once

#include "targets.h"

namespace fuzz {

// The first byte picks the kind of file and the second scales the bound; the rest is the file.
const char *bounded_read(const std::uint8_t *data, std::size_t size);

inline constexpr target bounded_targets[] = {
    {"bounded_read", bounded_read},
};

}  // namespace fuzz
