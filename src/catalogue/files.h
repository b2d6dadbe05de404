// The catalogue and the settings file: reading, checking and the atomic save. The readers of
// one entry and of the settings' text are free of the viewer's tables, so that the data kit
// learns what the viewer does with each; the viewer's procedures fill its tables and print.
#pragma once

#include <cstddef>
#include <cstdio>

#include "base/config.h"

enum class catalogue_fate {
    stored,           // name and prefix are set
    no_prefix,        // the file ends after the name: the entry keeps the empty prefix
    prefix_too_long,  // the prefix is longer than PREFIX_MAX bytes: the entry cannot be used
    end,              // no entry left
};

struct catalogue_record {
    char name[MAPNAME_SIZE];   // cut to MAPNAME_SIZE - 1 bytes without splitting a character
    char prefix[PATH_SIZE];    // the folder prefix when stored, else empty
    std::size_t name_length;   // the whole tokens' lengths in the file
    std::size_t prefix_length;
    long name_at, prefix_at;   // the stream's position before each token (blanks ahead of it)
};

// Reads the next name/prefix pair of f.
catalogue_fate read_catalogue_record(std::FILE *f, catalogue_record *r);

// Reads name/prefix pairs into mapname, paths and path_unusable; sets map_number.
void read_catalogue(std::FILE *f);

// Reads "%d %f" from text into *selector and *ratio; a field not found keeps its value.
void parse_settings(const char *text, int *selector, float *ratio);

// The two settings as start-up takes them from the settings file's text, for a catalogue of
// maps entries: the stored values (0 and 0.0 for a field not found) and those used.
struct settings_values {
    int stored_selector = 0;
    float stored_ratio = 0.0f;
    int selector = 0;
    float ratio = 1.0f;
    bool selector_reset = false;  // the stored index is not one of the catalogue's: map 0
    bool ratio_reset = false;     // the stored factor is not finite within 0.1 to 1.0: 1.0
};
settings_values settings_of(const char *text, int maps);

// Sets map_selector and map_ratio from the settings file, or 0 and 1.0 when there is none;
// values out of range become 0 and 1.0.
void read_settings(const char *path);

// Sets map_selector and map_ratio from the settings file's text as read_settings does, for the
// map_number entries read.
void apply_settings(const char *text);

// Writes "%d %f" of map_selector and map_ratio so that path always holds the old or the new
// contents. False, with a line on standard output, when it cannot.
bool save_settings(const char *path);
