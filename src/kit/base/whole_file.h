// The kit's one way to write a whole file: all or nothing.
#pragma once

#include <string>

// Writes all of bytes to fd, again where a write is cut short or interrupted. False with
// *error set (a write that takes nothing is a full device).
bool write_all(int fd, const std::string &bytes, std::string *error);

// Writes bytes as path: into a new file beside it (mode 0666 less the umask), flushed, then
// renamed over path, so that path holds its old bytes or the new ones, never a part, and a
// link at path is replaced, not followed. False with *error set when it cannot be written;
// path is then as it was and nothing is left beside it.
bool write_whole_file(const std::string &path, const std::string &bytes, std::string *error);
