// The viewer's memory for one map, as load_map and drawMap hold it.
#include "map/memory.h"

#include <algorithm>

#include "base/config.h"

long long loaded_bytes(int w, int h, int bits)
{
    // 1- and 4-bit pictures keep their depth (load_picture); the others have whole bytes.
    int per_pixel = bits == 1 || bits == 4 ? bits : 8 * (bits <= 8 ? 1 : (bits + 7) / 8);
    long long used = (static_cast<long long>(w) * per_pixel + 7) / 8;
    long long pitch = (used + 3) / 4 * 4;
    return pitch * (h < 0 ? -static_cast<long long>(h) : h);
}

bool kept_as_loaded(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

map_memory map_memory_of(int w, int h, int bits, int thumb_w, int thumb_h, int thumb_bits)
{
    map_memory m;
    m.picture = loaded_bytes(w, h, bits);
    if (bits == 16)  // the tables of every 16-bit value the view reads it through
        m.picture += TABLES_16_BYTES;
    if (!kept_as_loaded(bits))
        m.copy = loaded_bytes(w, h, 32);
    m.view = loaded_bytes(SCREEN_W, SCREEN_H, 16);
    m.thumb = loaded_bytes(thumb_w, thumb_h, thumb_bits == 0 ? 32 : thumb_bits);
    long long kept = (kept_as_loaded(bits) ? m.picture : m.copy) + m.view + m.thumb;
    m.peak = m.own + std::max(m.picture + m.copy, kept);
    return m;
}
