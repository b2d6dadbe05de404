// Catalogue and settings files.
#include "catalogue/files.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/state.h"
#include "text/text.h"
#include "text/scan.h"

catalogue_fate read_catalogue_record(std::FILE *f, catalogue_record *r)
{
    char token[PATH_SIZE];
    std::size_t length;
    std::memset(r->name, 0, sizeof r->name);
    r->prefix[0] = '\0';
    r->prefix_length = 0;
    r->name_at = std::ftell(f);
    if (!read_token(f, token, sizeof token, &length))
        return catalogue_fate::end;
    r->name_length = length;
    std::size_t kept = euckr_cut(token, length < sizeof token ? length : sizeof token - 1,
                                 MAPNAME_SIZE - 1);
    std::memcpy(r->name, token, kept);

    r->prefix_at = std::ftell(f);
    if (!read_token(f, token, sizeof token, &length))
        return catalogue_fate::no_prefix;
    r->prefix_length = length;
    if (length > PREFIX_MAX)
        return catalogue_fate::prefix_too_long;
    // Whole, NULs it may hold included.
    std::memcpy(r->prefix, token, length + 1);
    return catalogue_fate::stored;
}

void read_catalogue(std::FILE *f)
{
    catalogue_record r;
    std::memset(mapname, 0, sizeof mapname);
    std::memset(paths, 0, sizeof paths);
    std::memset(path_unusable, 0, sizeof path_unusable);
    map_number = 0;
    for (;;) {
        catalogue_fate fate = read_catalogue_record(f, &r);
        if (fate == catalogue_fate::end)
            break;
        if (map_number == MAP_CAPACITY) {
            std::printf("maps.txt: only the first %d maps are read\n", MAP_CAPACITY);
            break;
        }
        int i = map_number++;
        std::memcpy(mapname[i], r.name, sizeof mapname[i]);
        if (fate == catalogue_fate::prefix_too_long) {
            path_unusable[i] = true;
            std::printf("maps.txt: the folder of %s is longer than %d bytes\n", mapname[i],
                        PREFIX_MAX);
        } else {
            std::memcpy(paths[i], r.prefix, r.prefix_length + 1);
        }
        // A missing last prefix leaves the entry with the empty one.
        if (fate == catalogue_fate::no_prefix)
            break;
    }
}

void parse_settings(const char *text, int *selector, float *ratio)
{
    char *end;
    errno = 0;
    long index = std::strtol(text, &end, 10);
    if (end == text)
        return;
    *selector = (errno == ERANGE || index < INT_MIN || index > INT_MAX) ? -1
                                                                       : static_cast<int>(index);
    const char *rest = end;
    float factor = std::strtof(rest, &end);
    if (end != rest)
        *ratio = factor;
}

void read_settings(const char *path)
{
    std::FILE *f = std::fopen(path, "r");
    if (!f) {
        map_selector = 0;
        map_ratio = 1.0f;
        return;
    }
    char text[SETTINGS_SIZE];
    std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    text[n] = '\0';
    std::fclose(f);
    apply_settings(text);
}

settings_values settings_of(const char *text, int maps)
{
    settings_values v;
    // Start-up's values before the file is read.
    parse_settings(text, &v.stored_selector, &v.stored_ratio);
    v.selector_reset = v.stored_selector < 0 || v.stored_selector >= maps;
    v.selector = v.selector_reset ? 0 : v.stored_selector;
    // A factor below map_ratio_limit is fine: the zoom step wraps it later.
    float r = v.stored_ratio;
    v.ratio_reset = !std::isfinite(r) || r < 0.1f || r > 1.0f;
    v.ratio = v.ratio_reset ? 1.0f : r;
    return v;
}

void apply_settings(const char *text)
{
    settings_values v = settings_of(text, map_number);
    map_selector = v.selector;
    map_ratio = v.ratio;
}

namespace {

// Makes the rename itself durable; file systems that cannot sync a folder are left be.
void sync_folder_of(const char *path)
{
    char folder[PATH_SIZE * 2];
    std::snprintf(folder, sizeof folder, "%s", path);
    char *slash = std::strrchr(folder, '/');
    if (slash)
        slash[1] = '\0';
    else
        std::snprintf(folder, sizeof folder, ".");
    int fd = open(folder, O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

bool save_settings(const char *path)
{
    char temp[PATH_SIZE * 2];
    int n = std::snprintf(temp, sizeof temp, "%s.XXXXXX", path);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof temp) {
        std::printf("Unable to save sub_data.txt\n");
        return false;
    }
    int fd = mkstemp(temp);
    if (fd < 0) {
        std::printf("Unable to save sub_data.txt\n");
        return false;
    }
    // mkstemp makes the file private; give it the mode fopen would have.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    std::FILE *f = fdopen(fd, "w");
    bool ok = f != nullptr;
    if (!f)
        close(fd);
    if (ok)
        ok = std::fprintf(f, "%d %f", map_selector, static_cast<double>(map_ratio)) > 0;
    if (ok)
        ok = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    if (f && std::fclose(f) != 0)
        ok = false;
    if (ok)
        ok = std::rename(temp, path) == 0;
    if (!ok) {
        unlink(temp);
        std::printf("Unable to save sub_data.txt\n");
        return false;
    }
    sync_folder_of(path);
    return true;
}
