// The viewer and its preloads for preview --screens and view: beside the installed kit first,
// then the build tree's.
#include "kit/viewer_tools.h"

#include <filesystem>

#include <unistd.h>

#ifndef KIT_TOOL_DIR
#error "KIT_TOOL_DIR must name the folder of the installed viewer, from the kit's own folder"
#endif
#ifndef KIT_BUILD_VIEWER
#define KIT_BUILD_VIEWER ""
#define KIT_BUILD_HARNESS ""
#define KIT_HARNESS_NAME ""
#define KIT_BUILD_VIEW ""
#define KIT_VIEW_NAME ""
#endif

namespace fs = std::filesystem;

namespace {

bool is_file(const std::string &path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

bool can_run(const std::string &path)
{
    return is_file(path) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

bool find_viewer_tools(const std::string &viewer_given, tools_for use, viewer_tools *out,
                       std::string *why)
{
    const char *preload_name = use == tools_for::screens ? KIT_HARNESS_NAME : KIT_VIEW_NAME;
    const char *what = use == tools_for::screens ? "--screens runs the viewer subway_here under the harness "
                                                 : "view runs the viewer subway_here with the preload ";
    if (!*preload_name) {
        *why = "this build of the kit has no harness to run the viewer with";
        return false;
    }
    viewer_tools places[2];
    std::error_code ec;
    // The running program, not argv[0]: the kit may be started through PATH or a link.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path dir = (self.parent_path() / KIT_TOOL_DIR).lexically_normal();
        places[0] = {(dir / "subway_here").string(), (dir / KIT_HARNESS_NAME).string(),
                     (dir / KIT_VIEW_NAME).string()};
    }
    places[1] = {KIT_BUILD_VIEWER, KIT_BUILD_HARNESS, KIT_BUILD_VIEW};
    for (const viewer_tools &place : places) {
        const std::string &preload = use == tools_for::screens ? place.harness : place.view;
        if (!is_file(preload) || (viewer_given.empty() && !can_run(place.viewer)))
            continue;
        *out = place;
        if (!viewer_given.empty())
            out->viewer = viewer_given;
        return true;
    }
    std::string installed = places[0].harness.empty()
                                ? std::string("lib/subway-data/ beside the kit's bin/")
                                : fs::path(places[0].harness).parent_path().string() + "/";
    std::string target = use == tools_for::screens ? "subway_harness" : "subway_view";
    *why = what + std::string(preload_name) + ", and neither " + installed +
           " nor this build tree holds them: install them with the kit (cmake "
           "--install BUILD --component kit) or build them (cmake --build BUILD --target "
           "subway_here " + target + ")";
    return false;
}
