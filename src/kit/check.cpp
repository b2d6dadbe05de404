// subway-data check: not built yet.
#include <cstdio>

#include "kit/kit.h"

int kit_check(int, char **)
{
    std::fprintf(stderr, "subway-data: check is not built yet\n");
    return 2;
}
