// Where preview --screens and view find the viewer and the preloads they run it with.
#pragma once

#include <string>

struct viewer_tools {
    std::string viewer;   // the viewer started in a copy of the data folder (subway_here)
    std::string harness;  // the preload library that scripts it, for preview --screens
    std::string view;     // the preload library that names its window and picks, for view
};

enum class tools_for { screens, view };

// The viewer (viewer_given when not empty) and the preload the use needs, installed with the
// kit (the kit component's lib/subway-data/, found from the running program) or else this
// build tree's. False, with *why telling how to get them, when neither place has them.
bool find_viewer_tools(const std::string &viewer_given, tools_for use, viewer_tools *out,
                       std::string *why);
