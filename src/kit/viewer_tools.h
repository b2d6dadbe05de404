// Where preview --screens finds the viewer and the harness it runs the viewer under.
#pragma once

#include <string>

struct viewer_tools {
    std::string viewer;   // the viewer started in a copy of the data folder (subway_here)
    std::string harness;  // the preload library that scripts it
};

// The viewer (viewer_given when not empty) and the harness, installed with the kit (the
// kit component's lib/subway-data/, found from the running program) or else this build
// tree's. False, with *why telling how to get them, when neither place has them.
bool find_viewer_tools(const std::string &viewer_given, viewer_tools *out, std::string *why);
