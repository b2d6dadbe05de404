// Checked file and folder operations: every failure throws std::runtime_error naming the path.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include <SDL.h>

std::string read_bytes(const std::filesystem::path &file);

// Writes bytes as the whole of file.
void write_bytes(const std::filesystem::path &file, const std::string &bytes);

void make_folder(const std::filesystem::path &folder);

// The Windows BMP that SDL_SaveBMP makes of picture (24 bits for true colour).
std::string bmp_bytes(SDL_Surface *picture);

// Removes the regular files of folder whose names are not in keep.
void remove_others(const std::filesystem::path &folder, const std::set<std::string> &keep);
