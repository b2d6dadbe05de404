// check: the information files of the stations and the four pictures of the page.
#pragma once

#include "kit/checker.h"

// The information file of station e, told at e's line in its list.
void check_page(checker &c, const catalogue_map &m, const station_list &list,
                const station_entry &e);
// The page's background, exit icon and arrows.
void check_page_pictures(checker &c);
