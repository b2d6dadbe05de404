// subway-data draw: the sample networks of data/ drawn into a device data folder.
#include <cstdio>
#include <exception>

#include <SDL.h>
#include <SDL_ttf.h>

#include "kit/draw/writer.h"
#include "kit/kit.h"

int kit_draw(const verb_args &args)
{
    run_options options;
    options.source = args.operands[0];
    options.output = args.operands[1];
    options.prefix_root = args.value("data-root");
    options.font = args.value("font");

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
