// subway-data draw: the sample networks of data/ drawn into a device data folder.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include <SDL.h>
#include <SDL_ttf.h>

#include "kit/check.h"
#include "kit/device/pipeline.h"
#include "kit/device/writer.h"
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
    int status = 1;
    try {
        std::string overlap = overlap_fault(options.source, options.output);
        if (!overlap.empty())
            throw std::runtime_error(overlap);
        run_report report;
        device_folder model = draw_model(options, report);
        pipeline_options po;
        po.verb = "draw";
        po.source = options.source;
        po.dest = options.output;
        if (!options.prefix_root.empty() && options.prefix_root[0] == '/')
            po.device_root = options.prefix_root;
        po.budget = check_options().budget;
        std::string written = "subway-data draw: " + std::to_string(report.maps) + " maps, " +
                              std::to_string(report.stations) + " stations written to " +
                              options.output.string();
        if (report.wrapped)
            written += " (" + std::to_string(report.wrapped) + " page line" +
                       (report.wrapped == 1 ? "" : "s") + " wrapped to the text column)";
        status = write_through_pipeline(model, report.findings, po, written);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "subway-data draw: error: %s\n", shown_safely(e.what()).c_str());
        std::fprintf(stderr, "subway-data draw: nothing written; %s is left as it was\n",
                     options.output.c_str());
        status = 1;
    }
    TTF_Quit();
    SDL_Quit();
    return status;
}
