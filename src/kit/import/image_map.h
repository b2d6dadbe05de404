// Station tables from image maps, as GIMP's Image Map filter saves them: the CSIM <area> list
// of an HTML page, an NCSA map file or a CERN map file. Each area's centre is the station's
// position, its alt text (or else its link) the name, and a link that is a plain file name
// the page's file.
#pragma once

#include <string>
#include <vector>

#include "kit/import/tables.h"

enum class area_shape { rect, circle, poly, point };

// The centre of an area given by its numbers as the formats write them: a rectangle's two
// corners, a circle's centre (and radius or edge point), a polygon's corners (its centroid),
// a point. Rounded to whole pixels; false when the numbers do not make that shape.
bool area_centre(area_shape shape, const std::vector<double> &numbers, int *x, int *y);

// The <area> tags of an HTML page, outside comments; "default" areas are no station.
station_table read_csim(const std::string &text);

// An NCSA or CERN map file, told apart line by line: CERN writes its points in brackets.
station_table read_area_map(const std::string &text);

// read_csim for a text holding an <area> tag, else read_area_map.
station_table read_image_map(const std::string &text);
