// subway-data: the data kit, one program with a verb for each job on a device data folder.
//
// Each verb is a procedure of kit.h in a file of its own (check.cpp, preview.cpp, import.cpp,
// draw.cpp); they share the viewer's readers, limits and geometry from src/. Start reading
// main() below, then the verb you need.
#include <cstdio>
#include <cstring>

#include "kit/kit.h"

namespace {

struct verb {
    const char *name;
    int (*run)(int argc, char **argv);
    const char *usage;
    const char *what;
};

const verb verbs[] = {
    {"check", kit_check, "check [--device-root DIR] [--budget MIB] ROOT",
     "report what the viewer will do wrong with the data folder ROOT"},
    {"preview", kit_preview, "preview [--device-root DIR] [--screens DIR] ROOT MAP OUT.png",
     "draw map MAP of ROOT with every station's hit area and the covered corners"},
    {"import", kit_import, "import [--data-root DIR] [--font FONT] SOURCE DEST",
     "make the device folder DEST from UTF-8 text and ordinary pictures in SOURCE"},
    {"draw", kit_draw, "draw SOURCE DEST [PREFIX_ROOT [FONT]]",
     "draw the sample networks described in SOURCE into the device folder DEST"},
};

void usage(std::FILE *out)
{
    std::fprintf(out, "usage: subway-data VERB [OPTIONS] ARGS...\n\n");
    for (const verb &v : verbs)
        std::fprintf(out, "  subway-data %s\n      %s\n", v.usage, v.what);
    std::fprintf(out, "\n'subway-data VERB --help' tells more of a verb.\n");
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
        !std::strcmp(argv[1], "help")) {
        usage(stdout);
        return 0;
    }
    for (const verb &v : verbs)
        if (!std::strcmp(argv[1], v.name))
            return v.run(argc - 1, argv + 1);
    std::fprintf(stderr, "subway-data: unknown verb '%s'\n\n", argv[1]);
    usage(stderr);
    return 2;
}
