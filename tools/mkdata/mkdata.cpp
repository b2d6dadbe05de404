// mkdata SOURCE_DIR OUTPUT_ROOT [PREFIX_ROOT [FONT]]: draws the viewer's sample data folder.
#include <cstdio>
#include <exception>

#include <SDL.h>
#include <SDL_ttf.h>

#include "writer.h"

#ifndef MKDATA_FONT
#error "MKDATA_FONT must name the gulim.ttf that the build found"
#endif

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: mkdata SOURCE_DIR OUTPUT_ROOT [PREFIX_ROOT [FONT]]\n");
        return 2;
    }
    run_options options;
    options.source = argv[1];
    options.output = argv[2];
    options.prefix_root = argc > 3 ? argv[3] : "";
    options.font = argc > 4 ? argv[4] : MKDATA_FONT;

    // Only software surfaces are drawn: no video subsystem is needed.
    if (SDL_Init(0) != 0 || TTF_Init() != 0) {
        std::fprintf(stderr, "mkdata: error: cannot start SDL: %s\n", SDL_GetError());
        return 1;
    }
    int status = 0;
    try {
        run_report report = make_data(options);
        for (const std::string &w : report.warnings)
            std::fprintf(stderr, "mkdata: warning: %s\n", w.c_str());
        std::printf("mkdata: %d maps, %d stations written to %s\n", report.maps, report.stations,
                    options.output.c_str());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "mkdata: error: %s\n", e.what());
        status = 1;
    }
    TTF_Quit();
    SDL_Quit();
    return status;
}
