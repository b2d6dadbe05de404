// The benchmark's folder and plan, shared by the data writer and the floor program.
//
// The plan has one line per frame the viewer presents, naming the operation that the frame
// ends; a "+" line is a further frame of the same operation (a choice in the menu redraws the
// map twice). The viewer's harness script sends each operation's input right after the frame
// before it, so callgrind's profile of frame N is the cost of plan line N.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// Files under the benchmark's root, which is also the viewer's data root ("./").
constexpr const char *PLAN_FILE = "plan.txt";
constexpr const char *SCRIPT_FILE = "script.txt";
constexpr const char *MAP_FOLDER = "subway/m/";
constexpr const char *INFO_NAME = "info.txt";  // the station's page, in MAP_FOLDER
constexpr const char *FONT_FILE = "gulim.ttf";
constexpr int MAPS = 3;                        // catalogue entries, all showing the one map

// Operations, in the order the plan runs them.
constexpr const char *STARTUP = "startup";
constexpr const char *PAN = "pan";
constexpr const char *DRAG = "drag";
constexpr const char *ZOOM = "zoom";            // a zoom step below 100 %
constexpr const char *ZOOM_BACK = "zoom_back";  // the step that wraps back to 100 %
constexpr const char *ZOOM_PAN = "zoom_pan";   // an arrow key at a zoom step below 100 %
constexpr const char *MENU_OPEN = "menu_open";
constexpr const char *MENU_CHOICE = "menu_choice";
constexpr const char *PAGE_OPEN = "page_open";
constexpr const char *PAGE_SCROLL = "page_scroll";
constexpr const char *PAGE_CLOSE = "page_close";
constexpr const char *MORE = "+";

inline std::vector<std::string> read_plan(const std::string &path)
{
    std::vector<std::string> plan;
    std::FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return plan;
    char line[64];
    while (std::fgets(line, sizeof line, f)) {
        std::string op(line);
        while (!op.empty() && (op.back() == '\n' || op.back() == '\r'))
            op.pop_back();
        if (!op.empty())
            plan.push_back(op);
    }
    std::fclose(f);
    return plan;
}

}  // namespace bench
