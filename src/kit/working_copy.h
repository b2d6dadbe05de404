// A copy of a data folder for the desktop viewer to run in: preview --screens and view.
#pragma once

#include <string>

#include "kit/folder.h"

// The copy's folder, made new under $TMPDIR and removed with everything in it at the end.
class working_copy {
public:
    working_copy() = default;
    working_copy(const working_copy &) = delete;
    working_copy &operator=(const working_copy &) = delete;
    ~working_copy();

    std::string dir;  // ends without "/"; empty until made
};

// Copies the regular files beneath root into a new working copy: a link that leaves root, a
// FIFO, a device or a socket is left out, and no link is followed into another folder. The
// catalogue's prefixes under the device root become the copy's own folders, so that the
// desktop viewer started there finds them. With map_index >= 0 the copy's settings open that
// map at 100 %; otherwise root's own settings stay as they are.
bool make_working_copy(const std::string &root, const catalogue &cat,
                       const std::string &device_root, int map_index, working_copy *copy,
                       std::string *error);
