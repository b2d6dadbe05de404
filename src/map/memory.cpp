// The viewer's memory for one map, as load_map and drawMap hold it.
#include "map/memory.h"

#include <algorithm>

#include "base/config.h"

long long loaded_bytes(int w, int h, int bits)
{
    int bytes = bits <= 8 ? 1 : (bits + 7) / 8;
    long long pitch = (static_cast<long long>(w) * bytes + 3) / 4 * 4;
    return pitch * (h < 0 ? -static_cast<long long>(h) : h);
}

map_memory map_memory_of(int w, int h, int bits, int thumb_w, int thumb_h, int thumb_bits)
{
    map_memory m;
    m.picture = loaded_bytes(w, h, bits);
    if (bits != 24)
        m.copy = loaded_bytes(w, h, 32);
    m.view = loaded_bytes(SCREEN_W, SCREEN_H, 16);
    m.thumb = loaded_bytes(thumb_w, thumb_h, thumb_bits == 0 ? 32 : thumb_bits);
    long long kept = (bits == 24 ? m.picture : m.copy) + m.view + m.thumb;
    m.peak = m.own + std::max(m.picture + m.copy, kept);
    return m;
}
