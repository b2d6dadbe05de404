// Fuzz targets of the data kit's import: its readers of the SOURCE folder's tables, image maps,
// pages and picture headers, each checking what the import relies on afterwards.
#pragma once

#include "targets.h"

namespace fuzz {

const char *import_csv(const std::uint8_t *data, std::size_t size);        // maps.csv, stations.csv
const char *import_image_map(const std::uint8_t *data, std::size_t size);  // CSIM, NCSA, CERN
const char *import_page(const std::uint8_t *data, std::size_t size);       // a page, laid out
const char *import_picture_header(const std::uint8_t *data, std::size_t size);
const char *import_orientation(const std::uint8_t *data, std::size_t size);  // a photo's EXIF

inline constexpr target import_targets[] = {
    {"import_csv", import_csv},
    {"import_image_map", import_image_map},
    {"import_page", import_page},
    {"import_picture_header", import_picture_header},
    {"import_orientation", import_orientation},
};

}  // namespace fuzz
