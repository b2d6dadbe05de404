// subway-data draw: the sample networks of data/ drawn into a device data folder.
#include <cstdio>
#include <cstring>
#include <exception>

#include <SDL.h>
#include <SDL_ttf.h>

#include "kit/draw/writer.h"
#include "kit/kit.h"

#ifndef KIT_FONT
#error "KIT_FONT must name the gulim.ttf that the build found"
#endif

int kit_draw(int argc, char **argv)
{
    const char *usage = "usage: subway-data draw SOURCE DEST [PREFIX_ROOT [FONT]]\n"
                        "  Draws the networks that SOURCE/catalogue.txt describes into the data root\n"
                        "  DEST; catalogue prefixes start with PREFIX_ROOT (default: none, so DEST\n"
                        "  itself can be the folder a viewer is started in); FONT is the Korean\n"
                        "  font drawn with and copied (default " KIT_FONT ").\n";
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc < 3 || argc > 5) {
        std::fputs(usage, stderr);
        return 2;
    }
    run_options options;
    options.source = argv[1];
    options.output = argv[2];
    options.prefix_root = argc > 3 ? argv[3] : "";
    options.font = argc > 4 ? argv[4] : KIT_FONT;

    // Only software surfaces are drawn: no video subsystem is needed.
    if (SDL_Init(0) != 0 || TTF_Init() != 0) {
        std::fprintf(stderr, "subway-data draw: error: cannot start SDL: %s\n", SDL_GetError());
        return 1;
    }
    int status = 0;
    try {
        run_report report = make_data(options);
        for (const std::string &w : report.warnings)
            std::fprintf(stderr, "subway-data draw: warning: %s\n", w.c_str());
        for (const std::string &n : report.notes)
            std::printf("subway-data draw: note: %s\n", n.c_str());
        std::printf("subway-data draw: %d maps, %d stations written to %s", report.maps,
                    report.stations, options.output.c_str());
        if (report.wrapped)
            std::printf(" (%d page line%s wrapped to the text column)", report.wrapped,
                        report.wrapped == 1 ? "" : "s");
        std::printf("\n");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "subway-data draw: error: %s\n", e.what());
        std::fprintf(stderr, "subway-data draw: nothing written; %s is left as it was\n",
                     options.output.c_str());
        status = 1;
    }
    TTF_Quit();
    SDL_Quit();
    return status;
}
