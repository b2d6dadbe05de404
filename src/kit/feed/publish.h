// Writing a folder of text files all or nothing: staged beside it, then swapped in by rename.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Writes files (path under dest, bytes) as the folder dest. dest may be missing, an empty
// folder, or a folder that mark_file under it begins with mark in; anything else is left as
// it is and *why says what it is. On any failure dest is as it was.
bool publish_folder(const std::string &dest, const std::vector<std::pair<std::string, std::string>> &files,
                    const std::string &mark_file, const std::string &mark, std::string *why);
