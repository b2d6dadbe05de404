// Writing a device folder all or nothing: a new folder beside DEST, flushed, then swapped in.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "kit/device/model.h"

// The folders an interrupted run may leave beside DEST: the new folder being written (or,
// once swapped, the old one being removed), and where a file system cannot swap two folders
// in one step, the old DEST between its two renames.
std::filesystem::path staging_folder(const std::filesystem::path &dest);
std::filesystem::path old_folder(const std::filesystem::path &dest);

// Finishes or undoes what an interrupted run left beside dest, so that dest is whole and no
// leftover remains; a note for each thing done. Throws std::runtime_error when it cannot.
std::vector<std::string> clean_leftovers(const std::filesystem::path &dest);

// Why source may not be read into dest: the same folder, dest inside source, or source
// inside what dest will hold (dest/subway and below, dest's leftovers); empty when it may.
std::string overlap_fault(const std::filesystem::path &source, const std::filesystem::path &dest);

struct write_report {
    std::vector<std::string> notes;     // map folders removed, leftovers cleaned
};

// Writes folder as dest: the kit's own files anew, everything else dest held kept (the
// device's saved settings above all), map folders of the old catalogue that the new one no
// longer names removed. Nothing is written through a symbolic link. On any failure dest is as
// it was and std::runtime_error says why.
write_report write_device_folder(const device_folder &folder, const std::filesystem::path &dest);

// The Windows BMP that SDL_SaveBMP makes of picture (24 bits for true colour).
std::string bmp_bytes(SDL_Surface *picture);

// The map shrunk to fit the 120 x 65 box, touching it on one side: box-filtered by whole
// factors most of the way, then zoomed with smoothing the rest, so that thin lines become an
// even shade. Any shape of map gets one, a 16383 x 1 map too.
scratch_surface fit_thumbnail(SDL_Surface *map);

// The size of the thumbnail fit_thumbnail makes of a w x h map.
void thumbnail_size(int w, int h, int *tw, int *th);

// picture shrunk to w x h (at most its own size), as fit_thumbnail shrinks: box-filtered most
// of the way, then smoothed.
scratch_surface scale_picture(SDL_Surface *picture, int w, int h);
