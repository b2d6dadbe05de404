// The kit's one way to read a file of a folder it was pointed at: regular files only, opened
// without blocking, never through a path or a link that leaves the folder, never past a bound.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

enum class file_state {
    regular,     // read whole (or, for open_within, open)
    missing,     // nothing there, or a folder on the way is missing
    outside,     // the path, or a link on it, leads out of the folder
    not_a_file,  // a folder, a FIFO, a device or a socket
    too_large,   // more bytes than the bound
    unreadable,  // open or read refused (permissions, I/O, a loop of links)
};

struct file_bytes {
    file_state state = file_state::missing;
    std::string data;       // the bytes, when read
    std::string kind;       // what stands there instead of a file ("a FIFO", "a folder", ...)
    std::string resolved;   // the path with every link resolved, when it exists
    int error = 0;          // errno of a refused open or read
    long long size = 0;     // the file's size, when known
};

// Reads path, which must lie within folder after every link is resolved; an empty folder
// means no such bound (a file the user named on its own). At most limit bytes. Beneath a
// folder the path is walked from the folder's descriptor one part at a time, no part
// followed as a link by the kernel: each link is read and its target walked in turn, so a
// folder swapped for a link while the kit reads leads nowhere outside.
file_bytes read_within(const std::string &folder, const std::string &path, std::size_t limit);

// The same checks, then no more than the first limit bytes: for readers that look no further
// into a file, however long it is (the state stays regular).
file_bytes read_start_within(const std::string &folder, const std::string &path,
                             std::size_t limit);

// The same checks, then an open descriptor (blocking again) for callers that hand the file to
// a library; -1 when the state is not regular. The caller closes it.
int open_within(const std::string &folder, const std::string &path, file_bytes *state);

// Only the checks: what read_within would find, short of reading.
file_bytes look_within(const std::string &folder, const std::string &path);

// The names in the folder at path beneath folder, "." and ".." left out, sorted: walked as
// read_within walks, and the folder itself opened without following a link. The state is
// regular when listed; a file stands there as not_a_file.
file_bytes list_within(const std::string &folder, const std::string &path,
                       std::vector<std::string> *names);

// A name in a folder and what stands there itself (lstat's mode: a link is a link).
struct folder_entry {
    std::string name;
    mode_t mode = 0;
};

// As list_within, each name with its kind, looked at from the listed folder's descriptor.
file_bytes list_entries_within(const std::string &folder, const std::string &path,
                               std::vector<folder_entry> *entries);

// Whether path leads out of folder, lexically or through a link.
bool leads_outside(const std::string &folder, const std::string &path);

// The state as the end of a finding: "is missing", "is a FIFO, not a file", "is larger than
// the 4096 bytes ...", "leads outside ...". limit is the bound that was applied.
std::string file_state_text(const file_bytes &r, std::size_t limit);

struct file_closer {
    void operator()(std::FILE *f) const
    {
        if (f)
            std::fclose(f);
    }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// A stdio stream over bytes already read, for the readers that take a FILE*. The bytes must
// outlive the stream.
file_ptr memory_stream(const std::string &data);
