// Writing a device folder, or a folder of sources, all or nothing: a new folder beside DEST,
// flushed, then swapped in.
#pragma once

#include <filesystem>

#include <sys/types.h>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kit/device/finding.h"
#include "kit/device/model.h"

// What the writer could not do, and the file it is about; what() is "PATH: message".
struct writer_fault : std::runtime_error {
    std::string path, message;
    writer_fault(const std::string &at, const std::string &what)
        : std::runtime_error(at + ": " + what), path(at), message(what)
    {
    }
};

// The folders an interrupted run may leave beside DEST: the new folder being written (or,
// once swapped, the old one being removed), and where a file system cannot swap two folders
// in one step, the old DEST between its two renames.
std::filesystem::path staging_folder(const std::filesystem::path &dest);
std::filesystem::path old_folder(const std::filesystem::path &dest);
// The file a run locks while it writes DEST, so that a second run is refused at once; removed
// when the run ends, and harmless when a killed run leaves it.
std::filesystem::path lock_file(const std::filesystem::path &dest);

// Finishes or undoes what an interrupted run left beside dest, so that dest is whole and no
// leftover remains; a note for each thing done. Throws writer_fault when it cannot.
std::vector<std::string> clean_leftovers(const std::filesystem::path &dest);

// Why source may not be read into dest: the same folder, dest inside source, or source
// inside what dest will hold (dest/subway and below, dest's leftovers); empty when it may.
std::string overlap_fault(const std::filesystem::path &source, const std::filesystem::path &dest);

// A new device folder written beside DEST, whole and flushed, and not yet in DEST's place:
// what it holds is what DEST will hold, so it can be checked as the viewer will see it.
// Each one ends in swap_in or discard; one left to go out of scope is discarded.
struct staged_folder {
    std::filesystem::path dest;         // DEST, absolute, without a trailing "/"
    std::filesystem::path path;         // staging_folder(dest); empty once swapped or discarded
    bool dest_existed = false;          // false: swap_in renames; true: exchanges
    std::set<std::string> dropped;      // folders of the old catalogue that the new one drops,
                                        // under DEST ("subway/n")
    std::vector<std::string> notes;     // leftovers of an interrupted run put right, old
                                        // catalogue folders kept that the kit did not make
    std::vector<finding> warnings;      // what swap_in could not finish once DEST was new
    std::vector<finding> findings;      // pictures that could not be made, at their origins;
                                        // their files are missing from the staged folder
    std::vector<finding> depths;        // notes of the depth each map picture is written in, at
                                        // its picture's origin: told once the folder is in place
    int lock = -1;                      // lock_file(dest), held until swapped or discarded
    struct entry {
        std::string path;
        dev_t dev;
        ino_t ino;
        long long mtime_ns;
        long long size;                 // a file's; FAT keeps times to 2 s only
        std::vector<std::string> names; // a folder's entries, for the same reason
    };
    std::vector<entry> seen;            // DEST first, then what the run read of it, as it was

    staged_folder() = default;
    staged_folder(staged_folder &&other) noexcept;
    staged_folder(const staged_folder &) = delete;
    staged_folder &operator=(const staged_folder &) = delete;
    staged_folder &operator=(staged_folder &&) = delete;
    ~staged_folder();
};

// Writes folder beside dest: the kit's own files anew, everything else dest holds kept (the
// device's saved settings above all), map folders of the old catalogue that the new one no
// longer names left out. First puts right what an interrupted run left (staged.notes).
// A picture that cannot be made (picture_fault) is told in staged.findings and left out.
// Nothing is written through a symbolic link. On any failure nothing is left beside dest,
// dest is as it was, and writer_fault says why.
staged_folder stage_device_folder(const device_folder &folder, const std::filesystem::path &dest);

// The same for a folder of text files (draw's sources: catalogue.txt, <id>/map.txt): files,
// each a path under dest and its bytes, staged beside dest with everything else dest holds
// kept (a maker's own notes). Every file the run writes begins with mark, and only a file
// that begins with it is replaced: one a person wrote stops the run. A folder that the old
// catalogue (the file of that name under dest) names and the new files leave out is removed
// when it holds nothing but files that begin with mark; else it is kept with a note.
staged_folder stage_source_folder(const std::vector<std::pair<std::string, std::string>> &files,
                                  const std::string &catalogue, const std::string &mark,
                                  const std::filesystem::path &dest);

// Puts the staged folder in dest's place: one exchange of names, or where the file system has
// none, dest moved aside and the new folder renamed to it (an interruption between the two is
// put right by the next run); the old folder then removed. First checks that dest is still
// the folder the run read, nothing added, removed or replaced in what it read. Returns a note
// for each map folder removed; what fails once dest is new (a flush, the old folder's removal)
// is no failure but a warning in staged.warnings naming what is left. Throws
// writer_fault when dest could not be replaced, dest then as it was.
std::vector<std::string> swap_in(staged_folder &staged);

// Removes the staged folder; dest is untouched.
void discard(staged_folder &staged) noexcept;

// The Windows BMP that SDL_SaveBMP makes of picture (24 bits for true colour, 8 with its
// palette for an 8-bit picture).
std::string bmp_bytes(SDL_Surface *picture);

// A map picture's BMP: 8 bits with a palette of its colours where a 32-bit picture of
// new_surface's layout has at most 256 (the same pixels in a third of the bytes, and of the
// viewer's memory), else as bmp_bytes. *bits says which (8 or 24), *colours how many an
// 8-bit one holds.
std::string map_bmp_bytes(SDL_Surface *picture, int *bits, int *colours);

// The map shrunk to fit the 120 x 65 box, touching it on one side: box-filtered by whole
// factors most of the way, then zoomed with smoothing the rest, so that thin lines become an
// even shade. Any shape of map gets one, a 16383 x 1 map too.
scratch_surface fit_thumbnail(SDL_Surface *map);

// The size of the thumbnail fit_thumbnail makes of a w x h map.
void thumbnail_size(int w, int h, int *tw, int *th);

// picture shrunk to w x h (at most its own size), as fit_thumbnail shrinks: box-filtered most
// of the way, then smoothed.
scratch_surface scale_picture(SDL_Surface *picture, int w, int h);
