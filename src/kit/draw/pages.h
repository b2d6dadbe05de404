// The text of a station's information page, derived only from the network sources.
#pragma once

#include <string>
#include <vector>

#include "kit/draw/source.h"

// The lines of station's page in UTF-8, title first, without line feeds.
std::vector<std::string> station_page(const map_source &m, int station);
