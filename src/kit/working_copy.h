// A copy of a data folder for the desktop viewer to run in: preview --screens and view.
#pragma once

#include <string>
#include <vector>

#include "kit/folder.h"

// A folder of its own under $TMPDIR, named TMPDIR/subway-data-XXXXXX, holding the mark file
// that says it is a working copy and the copy itself; removed with everything in it at the
// end. Its folder is locked (flock) from before the mark is made until it is removed, so a run
// that finds the mark and can take the lock knows that the run which made it is gone.
class working_copy {
public:
    working_copy() = default;
    working_copy(const working_copy &) = delete;
    working_copy &operator=(const working_copy &) = delete;
    ~working_copy();

    std::string home;                // TMPDIR/subway-data-XXXXXX; empty until made
    std::string dir;                 // home/root, the data folder the viewer runs in
    int lock_fd = -1;                // home, locked; close-on-exec
    std::vector<std::string> notes;  // "PATH: note: ..." for what was left out and why
};

// The name of the mark file in a working copy's home, and its first line.
constexpr const char *WORKING_COPY_MARK = "subway-data-copy";
constexpr const char *WORKING_COPY_MARK_LINE = "subway-data working copy";

// Removes the working copies in tmp that a run of the kit made and left when it was killed:
// folders named subway-data-XXXXXX, owned by this user, not a link, holding the mark, and
// whose lock nobody holds. Nothing else is touched. Returns the folders removed.
std::vector<std::string> remove_abandoned_copies(const std::string &tmp);

// $TMPDIR, or /tmp without it.
std::string temporary_folder();

// Copies the regular files beneath root into a new working copy: a link that leaves root, a
// FIFO, a device or a socket is left out, and no link is followed into another folder; a folder
// or file that cannot be read is left out with a note. The catalogue's prefixes under the
// device root become the copy's own folders, so that the desktop viewer started there finds
// them. With map_index >= 0 the copy's settings open that map at 100 %; otherwise root's own
// settings stay as they are. Copies abandoned by killed runs are removed first, each with a
// note.
bool make_working_copy(const std::string &root, const catalogue &cat,
                       const std::string &device_root, int map_index, working_copy *copy,
                       std::string *error);
