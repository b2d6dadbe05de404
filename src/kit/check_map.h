// check: a map's pictures, its station list and what taps can reach on it.
#pragma once

#include "kit/checker.h"

// Every finding about the map of entry m, then about its stations' information files.
void check_map(checker &c, const catalogue_map &m);
