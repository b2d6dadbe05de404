// subway-data import: not built yet.
#include <cstdio>

#include "kit/kit.h"

int kit_import(int, char **)
{
    std::fprintf(stderr, "subway-data: import is not built yet\n");
    return 2;
}
