// The malformed bitmap corpus: a header builder, the crafted table and the seeded mutants.
#include "corpus.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <random>

namespace badbmp {

namespace {

void put(std::string &b, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void poke(std::string &b, std::size_t at, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes && at + static_cast<std::size_t>(i) < b.size(); i++)
        b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Pixel rows of more than this are not written: such a picture is a truncated one.
constexpr std::int64_t ROWS_WRITTEN_MAX = 16 << 20;

}  // namespace

std::string build(const bmp_fields &s)
{
    std::string b = "BM";
    put(b, 0, 4);  // file size, set at the end
    put(b, 0, 4);
    put(b, 0, 4);  // data offset, set below
    put(b, s.info_size, 4);
    bool os2 = s.info_size == 12;
    if (os2) {
        put(b, static_cast<std::uint64_t>(s.width), 2);
        put(b, static_cast<std::uint64_t>(s.height), 2);
        put(b, s.planes, 2);
        put(b, s.bits, 2);
    } else {
        put(b, static_cast<std::uint64_t>(s.width), 4);
        put(b, static_cast<std::uint64_t>(s.height), 4);
        put(b, s.planes, 2);
        put(b, s.bits, 2);
        put(b, s.compression, 4);
        put(b, s.image_size, 4);
        put(b, 2835, 4);
        put(b, 2835, 4);
        put(b, s.colours_used, 4);
        put(b, 0, 4);
        // Longer headers are padded with zeros, as far as a sane length.
        std::size_t info = std::clamp<std::size_t>(s.info_size, 40, 256);
        b.resize(14 + info, '\0');
    }
    if (s.masks[0] || s.masks[1] || s.masks[2])
        for (std::uint32_t m : s.masks)
            put(b, m, 4);

    int entries = s.palette_entries;
    if (entries < 0) {
        entries = 0;
        if (s.bits >= 1 && s.bits <= 8)
            entries = s.colours_used && s.colours_used <= 256 ? static_cast<int>(s.colours_used)
                                                              : 1 << s.bits;
    }
    for (int i = 0; i < entries; i++) {
        put(b, static_cast<std::uint64_t>((i * 37) & 0xFF), 1);
        put(b, static_cast<std::uint64_t>((i * 91) & 0xFF), 1);
        put(b, static_cast<std::uint64_t>((255 - i) & 0xFF), 1);
        if (!os2)
            put(b, 0, 1);
    }

    std::int64_t offset = s.data_offset >= 0 ? s.data_offset : static_cast<std::int64_t>(b.size());
    poke(b, 10, static_cast<std::uint64_t>(offset), 4);
    if (!s.rows && s.data_offset >= 0 && offset > static_cast<std::int64_t>(b.size()) &&
        offset < (1 << 20))
        b.resize(static_cast<std::size_t>(offset), '\0');

    std::int64_t w = s.width > 0 ? s.width : 0;
    std::int64_t h = s.height < 0 ? -s.height : s.height;
    std::int64_t stride = (w * s.bits + 31) / 32 * 4;
    if (s.rows)
        b += *s.rows;
    else if (stride * h <= ROWS_WRITTEN_MAX)
        b.append(static_cast<std::size_t>(stride * h), static_cast<char>(s.pixel_byte));

    if (s.length >= 0)
        b.resize(static_cast<std::size_t>(s.length), '\0');
    poke(b, 2, b.size(), 4);
    return b;
}

std::vector<picture> crafted()
{
    std::vector<picture> out;
    auto add = [&](const char *name, const char *what, const bmp_fields &s, verdict v) {
        out.push_back({name, what, build(s), v});
    };
    auto add_bytes = [&](const char *name, const char *what, const std::string &bytes) {
        out.push_back({name, what, bytes, verdict::refused});
    };
    bmp_fields s;

    // Controls: every depth SDL 1.2 reads, both row orders, both header kinds.
    for (std::uint32_t bits : {1u, 4u, 8u, 16u, 24u, 32u}) {
        s = {};
        s.bits = bits;
        s.width = 5;  // rows that need padding at every depth below 32
        s.height = 3;
        s.pixel_byte = bits <= 8 ? 0 : 0x5A;
        out.push_back({"ok-" + std::to_string(bits) + "bit", "well formed", build(s),
                       verdict::loads});
    }
    s = {};
    s.height = -4;
    add("ok-top-down", "well formed, rows stored top first", s, verdict::loads);
    s = {};
    s.info_size = 12;
    add("ok-os2-header", "well formed, 12-byte header", s, verdict::loads);
    s = {};
    s.bits = 8;
    s.colours_used = 16;
    s.pixel_byte = 15;
    add("ok-8bit-16-colours", "well formed, palette of 16 and every index within it", s,
        verdict::loads);
    s = {};
    s.bits = 16;
    s.compression = 3;
    s.masks[0] = 0xF800;
    s.masks[1] = 0x07E0;
    s.masks[2] = 0x001F;
    add("ok-bitfields-565", "well formed, 5-6-5 masks", s, verdict::loads);
    s = {};
    s.width = s.height = 1;
    add("ok-1x1", "well formed, one pixel", s, verdict::loads);

    // Sides.
    struct side_case {
        const char *name;
        std::int64_t w, h;
        std::uint32_t bits;
        const char *what;
    };
    const side_case sides[] = {
        {"width-0", 0, 4, 24, "no columns"},
        {"height-0", 4, 0, 24, "no rows"},
        {"zero-by-zero", 0, 0, 24, "no pixels at all"},
        {"width-negative", -4, 4, 24, "width -4"},
        {"width-int-min", -2147483647 - 1, 4, 24, "width -2^31"},
        {"height-int-min", 4, -2147483647 - 1, 24, "height -2^31, whose negation overflows"},
        {"width-int-max", 2147483647, 4, 24, "width 2^31 - 1"},
        {"height-int-max", 4, 2147483647, 24, "height 2^31 - 1"},
        {"width-32768", 32768, 1, 8, "wider than a signed 16-bit offset"},
        {"height-32768", 1, 32768, 8, "taller than a signed 16-bit offset"},
        {"pitch-over-65535", 21846, 1, 24, "a 24-bit row of 65,540 bytes"},
        {"pitch-8bit-65536", 65536, 1, 8, "an 8-bit row of 65,536 bytes"},
        {"huge-24bit", 10000, 10000, 24, "300 MB of rows promised, none there"},
        {"huge-32bit", 16383, 32767, 32, "2 GB of rows promised, none there"},
        {"huge-1bit", 32767, 32767, 1, "1 GB once expanded to 8 bits, none there"},
    };
    for (const auto &c : sides) {
        s = {};
        s.width = c.w;
        s.height = c.h;
        s.bits = c.bits;
        add(c.name, c.what, s, verdict::refused);
    }
    s = {};
    s.info_size = 12;
    s.width = 65535;
    s.height = 65535;
    add("os2-65535-square", "12-byte header, 65535 x 65535", s, verdict::refused);

    // Bit counts. SDL refuses those below 8 that it cannot expand and makes a surface of any
    // other, which it then reads and blits within bounds.
    for (std::uint32_t bits : {0u, 2u, 3u, 7u, 15u, 17u, 31u, 33u, 48u, 64u, 65535u}) {
        s = {};
        s.bits = bits;
        out.push_back({"bits-" + std::to_string(bits), "a bit count no bitmap has", build(s),
                       bits < 8 ? verdict::refused : verdict::loads});
    }

    // Planes: SDL does not read the field, so these are still pictures.
    for (std::uint32_t planes : {0u, 2u, 65535u}) {
        s = {};
        s.planes = planes;
        out.push_back({"planes-" + std::to_string(planes), "planes is not 1", build(s),
                       verdict::loads});
    }

    // Palettes.
    struct palette_case {
        const char *name;
        std::uint32_t bits, used;
        int entries, pixel;
        const char *what;
    };
    const palette_case palettes[] = {
        {"palette-257", 8, 257, 257, 0, "257 colours for 8 bits"},
        {"palette-1000", 8, 1000, 256, 0, "1000 colours for 8 bits"},
        {"palette-65536", 8, 65536, 256, 0, "65536 colours for 8 bits"},
        {"palette-2-pow-31", 8, 0x80000000u, 256, 0, "2^31 colours, negative as an int"},
        {"palette-all-ones", 8, 0xFFFFFFFFu, 256, 0, "2^32 - 1 colours"},
        {"palette-17-for-4bit", 4, 17, 17, 0, "17 colours for 4 bits"},
        {"palette-3-for-1bit", 1, 3, 3, 0, "3 colours for 1 bit"},
        {"index-beyond-8bit", 8, 16, 16, 200, "index 200 in a palette of 16"},
        {"index-beyond-4bit", 4, 3, 3, 0xFF, "index 15 in a palette of 3"},
        {"index-beyond-1bit", 1, 1, 1, 0xFF, "index 1 in a palette of 1"},
    };
    for (const auto &c : palettes) {
        s = {};
        s.bits = c.bits;
        s.colours_used = c.used;
        s.palette_entries = c.entries;
        s.pixel_byte = c.pixel;
        // Up to 256 entries fit the 8-bit surface that 1- and 4-bit rows are expanded into.
        bool fits = c.bits < 8 && c.used <= 256 && c.pixel == 0;
        add(c.name, c.what, s, fits ? verdict::loads : verdict::refused);
    }
    s = {};
    s.bits = 8;
    s.length = 54 + 100;
    add("palette-cut", "cut inside its palette of 256", s, verdict::refused);
    // Rows said to start inside the palette: only the palette's own length shows the cut.
    s = {};
    s.bits = 8;
    s.data_offset = 54;
    s.length = 54 + 100;
    add("palette-cut-rows-inside", "cut inside its palette of 256, rows said to start in it", s,
        verdict::refused);
    s.info_size = 12;
    s.data_offset = 26;
    s.length = 26 + 100;
    add("os2-palette-cut", "OS/2 header, cut inside its palette of 256 entries of 3 bytes", s,
        verdict::refused);
    s.bits = 4;
    s.length = 26 + 40;
    add("os2-4bit-palette-cut", "OS/2 header, cut inside its palette of 16 entries of 3 bytes", s,
        verdict::refused);

    // Data offsets.
    s = {};
    s.data_offset = 0;
    add("offset-0", "pixels said to start at the file's first byte", s, verdict::loads);
    s = {};
    s.data_offset = 20;
    add("offset-into-header", "pixels said to start inside the header", s, verdict::loads);
    s = {};
    s.data_offset = 4000;
    s.length = 200;
    add("offset-past-end", "pixels said to start after the end of the file", s,
        verdict::refused);
    s = {};
    s.data_offset = 0xFFFFFFFFu;
    add("offset-all-ones", "data offset 2^32 - 1", s, verdict::refused);
    s = {};
    s.data_offset = 0x7FFFFFFF;
    add("offset-2-pow-31", "data offset 2^31 - 1", s, verdict::refused);

    // Header sizes: SDL reads the 40-byte layout for anything but 12.
    for (std::uint32_t info : {0u, 16u, 39u, 41u, 64u, 108u, 124u, 0xFFFFFFFFu}) {
        s = {};
        s.info_size = info;
        out.push_back({"info-size-" + std::to_string(info), "unusual information header size",
                       build(s), verdict::loads});
    }

    // Compression.
    struct compression_case {
        const char *name;
        std::uint32_t bits, compression;
        const char *what;
    };
    const compression_case compressions[] = {
        {"rle8", 8, 1, "run-length coded, 8 bits"},
        {"rle4", 4, 2, "run-length coded, 4 bits"},
        {"jpeg", 24, 4, "JPEG inside"},
        {"png", 24, 5, "PNG inside"},
        {"compression-6", 24, 6, "unknown compression 6"},
        {"compression-all-ones", 24, 0xFFFFFFFFu, "unknown compression 2^32 - 1"},
    };
    for (const auto &c : compressions) {
        s = {};
        s.bits = c.bits;
        s.compression = c.compression;
        add(c.name, c.what, s, verdict::refused);
    }
    s = {};
    s.bits = 32;
    s.compression = 3;
    s.masks[0] = s.masks[1] = s.masks[2] = 0xFFFFFFFFu;
    add("bitfields-all-ones", "every mask 2^32 - 1", s, verdict::loads);
    s = {};
    s.bits = 32;
    s.compression = 3;
    add("bitfields-zero", "every mask 0", s, verdict::loads);
    s = {};
    s.bits = 24;
    s.compression = 3;
    add("bitfields-24bit", "bit fields at 24 bits, where there are none", s, verdict::loads);

    // Files cut short.
    bmp_fields full;
    full.width = 6;
    full.height = 5;
    std::string whole = build(full);
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{6},
                          std::size_t{14}, std::size_t{18}, std::size_t{26}, std::size_t{30},
                          std::size_t{53}, std::size_t{54}, whole.size() / 2,
                          whole.size() - 1}) {
        std::string bytes = whole.substr(0, n);
        poke(bytes, 2, whole.size(), 4);  // the header still claims the whole file
        out.push_back({"cut-at-" + std::to_string(n), "the file ends early", bytes,
                       verdict::refused});
    }

    std::string magic = whole;
    magic[0] = 'M';
    magic[1] = 'B';
    add_bytes("magic-mb", "starts with MB", magic);
    magic[0] = 'b';
    magic[1] = 'm';
    add_bytes("magic-lower-case", "starts with bm", magic);
    add_bytes("text", "a line of text", "this is not a picture\n");
    return out;
}

std::vector<picture> mutants(unsigned seed, int count)
{
    std::vector<picture> bases;
    for (auto &p : crafted())
        if (p.expect == verdict::loads)
            bases.push_back(p);
    std::mt19937 random(seed);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    static const std::size_t fields[] = {2, 10, 14, 18, 22, 26, 28, 30, 34, 46, 50};
    static const std::uint32_t values[] = {0,          1,          2,          0xFF,
                                           0x7FFF,     0x8000,     0xFFFF,     0x10000,
                                           0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 40,
                                           12,         54,         1000000};
    std::vector<picture> out;
    for (int i = 0; i < count; i++) {
        const picture &base = bases[pick(bases.size())];
        std::string bytes = base.bytes;
        int changes = 1 + static_cast<int>(pick(3));
        for (int c = 0; c < changes; c++) {
            switch (pick(4)) {
            case 0:  // one header byte
                if (!bytes.empty())
                    bytes[pick(std::min<std::size_t>(bytes.size(), 70))] =
                        static_cast<char>(random() & 0xFF);
                break;
            case 1:  // one field set to a telling value
                poke(bytes, fields[pick(std::size(fields))], values[pick(std::size(values))],
                     pick(2) ? 4 : 2);
                break;
            case 2:  // one field set to anything
                poke(bytes, fields[pick(std::size(fields))], random(), 4);
                break;
            default:  // cut
                bytes.resize(pick(bytes.size() + 1));
                break;
            }
        }
        char name[64];
        std::snprintf(name, sizeof name, "mutant-%04d", i);
        out.push_back({name, "mutant of " + base.name, bytes, verdict::either});
    }
    return out;
}

}  // namespace badbmp
