// subway-data draw: not built yet.
#include <cstdio>

#include "kit/kit.h"

int kit_draw(int, char **)
{
    std::fprintf(stderr, "subway-data: draw is not built yet\n");
    return 2;
}
