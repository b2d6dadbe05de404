// The catalogue and the settings file: reading, checking and the atomic save.
#pragma once

#include <cstdio>

// Reads name/prefix pairs into mapname, paths and path_unusable; sets map_number.
void read_catalogue(std::FILE *f);

// Reads "%d %f" from text into *selector and *ratio; a field not found keeps its value.
void parse_settings(const char *text, int *selector, float *ratio);

// Sets map_selector and map_ratio from the settings file, or 0 and 1.0 when there is none;
// values out of range become 0 and 1.0.
void read_settings(const char *path);

// Sets map_selector and map_ratio from the settings file's text as read_settings does.
void apply_settings(const char *text);

// Writes "%d %f" of map_selector and map_ratio so that path always holds the old or the new
// contents. False, with a line on standard output, when it cannot.
bool save_settings(const char *path);
