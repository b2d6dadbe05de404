// The kit's one kind of finding, whichever verb finds it, and its one printer.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

enum class level { note, warning, error };

// A place in a file: its path as printed, and 1-based line and column (0 when not told).
struct place {
    std::string path;
    int line = 0;
    int column = 0;
};

struct finding {
    std::string path;                   // the file it is about
    int line = 0;                       // 1-based; 0: the file as a whole
    int column = 0;                     // 1-based character of the line; 0 when none is told
    level severity = level::error;      // error: the viewer fails or loses data; warning: it
                                        // copes; note: it does what the folder intends
    std::string message;
    std::vector<place> related;         // other places the message speaks of
};

struct finding_counts {
    int errors = 0, warnings = 0, notes = 0;
};

// bytes as one line of valid UTF-8 for a terminal: control characters as \n, \r, \t or
// \xHH, and each byte that is not part of a strict UTF-8 sequence as \xHH.
std::string shown_safely(const std::string &bytes);

// "PATH[:LINE[:COLUMN]]: level: message", with " (see PATH:LINE)" for each related place;
// every part shown safely, so that it is always one line.
std::string finding_line(const finding &f);

// findings in the order of their files and, within a file, of their lines and columns;
// findings at one place keep their order. The files come in the order files gives (the order
// the input was read in), then the others as each first appears.
std::vector<finding> in_file_order(std::vector<finding> findings,
                                   const std::vector<std::string> &files = {});

// Prints findings in file order, one line each, and returns how many of each level there were.
finding_counts print_findings(const std::vector<finding> &findings, std::FILE *out,
                              const std::vector<std::string> &files = {});

finding_counts count_findings(const std::vector<finding> &findings);

// "1 error, 2 warnings, 0 notes"
std::string counts_text(const finding_counts &counts);

bool has_error(const std::vector<finding> &findings);

// Adds an error at line (and column) of a file's findings unless it has SOURCE_ERRORS already,
// then one saying the rest is not looked at; false once the file has that many.
bool add_error(std::vector<finding> &errors, int line, const std::string &message,
               int column = 0);
