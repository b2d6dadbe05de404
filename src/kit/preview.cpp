// subway-data preview: not built yet.
#include <cstdio>

#include "kit/kit.h"

int kit_preview(int, char **)
{
    std::fprintf(stderr, "subway-data: preview is not built yet\n");
    return 2;
}
