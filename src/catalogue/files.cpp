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

void read_catalogue(std::FILE *f)
{
    char token[PATH_SIZE];
    std::size_t length;
    std::memset(mapname, 0, sizeof mapname);
    std::memset(paths, 0, sizeof paths);
    std::memset(path_unusable, 0, sizeof path_unusable);
    map_number = 0;
    while (read_token(f, token, sizeof token, &length)) {
        if (map_number == MAP_CAPACITY) {
            std::printf("maps.txt: only the first %d maps are read\n", MAP_CAPACITY);
            break;
        }
        int i = map_number++;
        std::size_t kept = euckr_cut(token, length < sizeof token ? length : sizeof token - 1,
                                     MAPNAME_SIZE - 1);
        std::memcpy(mapname[i], token, kept);
        mapname[i][kept] = '\0';

        // A missing last prefix leaves the entry with the empty one.
        if (!read_token(f, token, sizeof token, &length))
            break;
        if (length > PREFIX_MAX) {
            path_unusable[i] = true;
            std::printf("maps.txt: the folder of %s is longer than %d bytes\n", mapname[i],
                        PREFIX_MAX);
        } else {
            std::memcpy(paths[i], token, length + 1);
        }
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

void apply_settings(const char *text)
{
    parse_settings(text, &map_selector, &map_ratio);

    if (map_selector < 0 || map_selector >= map_number)
        map_selector = 0;
    // A factor below map_ratio_limit is fine: the zoom step wraps it later.
    if (!std::isfinite(map_ratio) || map_ratio < 0.1f || map_ratio > 1.0f)
        map_ratio = 1.0f;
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
