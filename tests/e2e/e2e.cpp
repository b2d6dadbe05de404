// Fixture data folders and runs of the built viewer.
#include "e2e.h"

#include <cstdlib>
#include <filesystem>

#include "support/fixture.h"

#ifndef SUBWAY_HERE_PATH
#error "SUBWAY_HERE_PATH names the viewer built to read its current folder"
#endif

namespace e2e {

// Sets up a temporary data root, starts the viewer on it through the harness, and helps judge the
// result. A test fills the folder first, then run() passes the settings from options() to the
// harness, and frame() loads what the script saved. The remaining helpers work on plain values and
// start nothing.
std::string viewer_program() { return SUBWAY_HERE_PATH; }

::testing::AssertionResult shown_whole_without_pointer(const harness::run_result &r)
{
    const harness::area screen = {0, 0, 480, 272};
    for (std::size_t i = 0; i < r.presented.size(); i++) {
        const harness::presented_frame &f = r.presented[i];
        // Counted from 1, so presented[1] is reported as "frame 2".
        std::string frame = "frame " + std::to_string(i + 1);
        if (f.cursor != 0)
            return ::testing::AssertionFailure() << frame << ": the pointer shows";
        // Several partial updates fail here even if together they cover the screen.
        if (f.updates.size() != 1 || !(f.updates[0] == screen)) {
            auto failure = ::testing::AssertionFailure();
            failure << frame << " updated";
            for (const harness::area &a : f.updates)
                failure << " (" << a.x << ", " << a.y << ", " << a.w << ", " << a.h << ")";
            return failure << (f.updates.empty() ? " nothing" : "") << ", not the whole screen";
        }
    }
    return ::testing::AssertionSuccess();
}

data_folder::data_folder() : fixture::device_folder(fixture::temp_dir())
{
    font();
    std::filesystem::create_directories(root / "subway");
}

data_folder::~data_folder()
{
    // Only failures recorded before destruction count; a check that fails later finds the folder
    // gone.
    if (!::testing::Test::HasFailure())
        fixture::remove_tree(root.string());
}

harness::frame data_folder::frame(const std::string &name) const
{
    return harness::load_frame(at(name));
}

harness::run_options data_folder::options(const std::string &script) const
{
    harness::run_options o;
    o.program = viewer_program();
    o.dir = at("");
    o.script = script;
    return o;
}

harness::run_result data_folder::run(const std::string &script, double timeout) const
{
    harness::run_options o = options(script);
    o.timeout_seconds = timeout;
    return harness::run(o);
}

// The sizes and view position are printed as given, so the caller works them out: a centred 2400 x
// 1000 map has its view at (2400 - 480) / 2 = 960 and (1000 - 272) / 2 = 364.
std::vector<std::string> load_lines(const std::string &folder, bool with_thumb, int map_w,
                                    int map_h, int thumb_w, int thumb_h, int view_x, int view_y,
                                    const std::vector<std::string> &station_lines)
{
    // folder must end in a slash, since the file name is appended directly.
    std::vector<std::string> out = {"Okay?", "Okay!", "Okay!", folder + "thumb.bmp"};
    if (!with_thumb)
        out.push_back("Unable to load thumb.bmp");
    auto pair = [](int a, int b) { return std::to_string(a) + " " + std::to_string(b); };
    out.push_back("480 272");
    out.push_back(pair(map_w, map_h));
    out.push_back(pair(thumb_w, thumb_h));
    out.push_back(pair(view_x, view_y) + " 480 272");
    // The thumbnail sits against the right edge: 120 x 50 gives "360 0 120 50".
    out.push_back(pair(480 - thumb_w, 0) + " " + pair(thumb_w, thumb_h));
    out.insert(out.end(), station_lines.begin(), station_lines.end());
    out.push_back("st_number=" + std::to_string(station_lines.size()));
    return out;
}

}  // namespace e2e
