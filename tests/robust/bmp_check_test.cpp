// The bitmap header check in front of SDL's reader: the whole information header, every byte the
// header promises, and the verdict on every crafted picture of the corpus.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corpus.h"
#include "base/config.h"
#include "picture/bmp.h"
#include "picture/indexed.h"
#include "picture/picture.h"
#include "support/fixture.h"

namespace {

const unsigned char *bytes_of(const std::string &s)
{
    return reinterpret_cast<const unsigned char *>(s.data());
}

// SDL reads the 40 bytes of the information header whatever the file holds; cut inside them, it
// works on what its variables held before.
TEST(BmpCheck, AHeaderCutShortIsNoHeader)
{
    std::string info = badbmp::build({});
    std::string core = badbmp::build([] {
        badbmp::bmp_fields s;
        s.info_size = 12;
        return s;
    }());
    bmp_header h = {};
    for (std::size_t n = 14; n < 54; n++)
        EXPECT_FALSE(parse_bmp_header(bytes_of(info), n, &h)) << n << " bytes";
    EXPECT_TRUE(parse_bmp_header(bytes_of(info), 54, &h));
    EXPECT_FALSE(parse_bmp_header(bytes_of(core), 25, &h));
    EXPECT_TRUE(parse_bmp_header(bytes_of(core), 26, &h));
}

std::uint32_t le32_at(const std::string &b, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; i--)
        v = v << 8 | static_cast<unsigned char>(b.at(at + static_cast<std::size_t>(i)));
    return v;
}

// Rows given as bytes follow header, masks and palette as they are, wherever the offset points;
// the stored sizes are those of the file and of the fields.
TEST(BmpBuilder, RowsGivenAsBytesAndTheStoredSizes)
{
    struct c {
        const char *what;
        badbmp::bmp_fields s;
        std::string tail;            // the bytes after the 54 of the headers
        std::uint32_t offset, image_size;
    };
    auto fields_of = [](std::uint32_t bits, std::int64_t offset, const char *rows,
                        std::size_t n, std::uint32_t image_size) {
        badbmp::bmp_fields s;
        s.width = 1;
        s.height = 1;
        s.bits = bits;
        s.data_offset = offset;
        s.rows = std::string(rows, n);
        s.image_size = image_size;
        return s;
    };
    badbmp::bmp_fields masked = fields_of(16, -1, "\x1F\x00", 2, 0);
    masked.masks[0] = 0xF800;
    const c cases[] = {
        {"rows right after the header", fields_of(32, -1, "\x30\x20\x10\x00", 4, 4),
         std::string("\x30\x20\x10\x00", 4), 54, 4},
        {"an offset past the rows is not padded up to", fields_of(32, 66, "\x30", 1, 0),
         "\x30", 66, 0},
        {"an offset inside the header", fields_of(24, 20, "", 0, 3), "", 20, 3},
        {"masks before the rows", masked,
         std::string("\x00\xF8\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x1F\x00", 14), 66, 0},
    };
    for (const c &t : cases) {
        std::string b = badbmp::build(t.s);
        ASSERT_EQ(b.size(), 54 + t.tail.size()) << t.what;
        EXPECT_EQ(b.substr(54), t.tail) << t.what;
        EXPECT_EQ(le32_at(b, 2), b.size()) << t.what;
        EXPECT_EQ(le32_at(b, 10), t.offset) << t.what;
        EXPECT_EQ(le32_at(b, 34), t.image_size) << t.what;
    }
}

TEST(BmpCheck, TheBytesNeededAreThoseSdlReads)
{
    struct c {
        const char *what;
        badbmp::bmp_fields s;
        long long needed;
    };
    auto fields_of = [](std::int64_t w, std::int64_t h, std::uint32_t bits) {
        badbmp::bmp_fields s;
        s.width = w;
        s.height = h;
        s.bits = bits;
        return s;
    };
    badbmp::bmp_fields masks = fields_of(3, 2, 16);
    masks.compression = 3;
    masks.masks[0] = 0xF800;
    badbmp::bmp_fields small_palette = fields_of(5, 3, 8);
    small_palette.colours_used = 16;
    badbmp::bmp_fields core = fields_of(5, 3, 8);
    core.info_size = 12;
    badbmp::bmp_fields top_down = fields_of(5, -3, 24);
    const c cases[] = {
        {"24-bit rows of 15 bytes padded to 16", fields_of(5, 3, 24), 54 + 16 * 3},
        {"top-down rows the same", top_down, 54 + 16 * 3},
        {"32-bit, no masks after a 40-byte header", fields_of(2, 2, 32), 54 + 8 * 2},
        {"16-bit bit fields: three masks", masks, 54 + 12 + 8 * 2},
        {"8-bit: 256 colours", fields_of(5, 3, 8), 54 + 1024 + 8 * 3},
        {"8-bit: the colours it names", small_palette, 54 + 64 + 8 * 3},
        {"OS/2 palette entries of 3 bytes", core, 26 + 768 + 8 * 3},
        {"1-bit: the last row's padding unread", fields_of(5, 3, 1), 54 + 8 + 4 * 2 + 1},
        {"4-bit likewise", fields_of(5, 3, 4), 54 + 64 + 4 * 2 + 3},
    };
    for (const auto &t : cases) {
        std::string b = badbmp::build(t.s);
        bmp_header h = {};
        ASSERT_TRUE(parse_bmp_header(bytes_of(b), b.size(), &h)) << t.what;
        EXPECT_EQ(bmp_bytes_needed(h), t.needed) << t.what;
        // A complete file holds them all, and at most the last row's padding more.
        EXPECT_GE(static_cast<long long>(b.size()), t.needed) << t.what;
        EXPECT_LT(static_cast<long long>(b.size()) - t.needed, 4) << t.what;
    }
}

class LoadPicture : public ::testing::Test {
protected:
    void SetUp() override { dir = fixture::temp_dir(); }
    void TearDown() override { fixture::remove_tree(dir); }

    SDL_Surface *load(const badbmp::picture &p, bool *sdl_saw_it)
    {
        std::string path = dir + p.name + ".bmp";
        fixture::write_file(path, p.bytes);
        SDL_ClearError();
        bmp_header seen = {};
        SDL_Surface *s = load_picture(path.c_str(), PITCH_MAX / 4, MAP_SIDE_MAX, &seen);
        *sdl_saw_it = std::strlen(SDL_GetError()) > 0 || s;
        return s;
    }

    std::string dir;
};

TEST_F(LoadPicture, EveryCraftedPictureGetsItsVerdict)
{
    int loaded = 0, refused = 0;
    for (const auto &p : badbmp::crafted()) {
        bool seen_by_sdl = false;
        SDL_Surface *s = load(p, &seen_by_sdl);
        EXPECT_EQ(s != nullptr, p.expect == badbmp::verdict::loads) << p.name << ": " << p.what;
        (s ? loaded : refused)++;
        if (s)
            SDL_FreeSurface(s);
    }
    EXPECT_GT(loaded, 20);
    EXPECT_GT(refused, 50);
}

// Files shorter than their header says never reach SDL, which would allocate and clear every
// row first (2 GB for huge-32bit), or read past the end of a header cut short.
TEST_F(LoadPicture, FilesShorterThanTheirHeaderNeverReachSdl)
{
    const char *short_ones[] = {"huge-24bit", "huge-32bit", "huge-1bit",  "cut-at-30",
                                "cut-at-53",  "cut-at-54",  "cut-at-77",  "cut-at-153",
                                "palette-cut", "palette-cut-rows-inside", "os2-palette-cut",
                                "os2-4bit-palette-cut", "offset-past-end", "offset-all-ones"};
    for (const char *name : short_ones) {
        bool found = false;
        for (const auto &p : badbmp::crafted()) {
            if (p.name != name)
                continue;
            found = true;
            bool seen_by_sdl = true;
            EXPECT_EQ(load(p, &seen_by_sdl), nullptr) << name;
            EXPECT_FALSE(seen_by_sdl) << name << ": " << SDL_GetError();
        }
        EXPECT_TRUE(found) << name;
    }
    // SDL itself refuses run-length coding, and says so: the test above can see SDL's verdict.
    for (const auto &p : badbmp::crafted())
        if (p.name == "rle8") {
            bool seen_by_sdl = false;
            EXPECT_EQ(load(p, &seen_by_sdl), nullptr);
            EXPECT_TRUE(seen_by_sdl);
        }
}

// The pictures the viewer reads itself (1, 4, 8 and 24 bits) against SDL's reader on the same
// files, every crafted picture and many mutants that pass the header check: the same verdict, and
// the same picture, where a 1- or 4-bit one keeps its depth and SDL spreads its indices to bytes.
TEST_F(LoadPicture, TheViewersReaderMakesTheSameAsSdls)
{
    std::vector<badbmp::picture> pictures = badbmp::crafted();
    for (auto &m : badbmp::mutants(7, 1500))
        pictures.push_back(m);
    // Widths that end inside a byte of indices, palettes that pixels pass, both row orders.
    for (std::uint32_t bits : {1u, 4u, 8u, 24u})
        for (std::int64_t w : {1, 7, 9, 31, 33})
            for (std::uint32_t used : {0u, 2u, 3u}) {
                badbmp::bmp_fields f;
                f.bits = bits;
                f.width = w;
                f.height = w % 2 ? 3 : -3;
                f.colours_used = bits == 24 ? 0 : used;
                f.pixel_byte = static_cast<int>(0x11 * w) & 0xFF;
                pictures.push_back({"made-" + std::to_string(bits) + "-" + std::to_string(w) +
                                        "-" + std::to_string(used),
                                    "", badbmp::build(f), badbmp::verdict::either});
            }
    int compared = 0, own = 0;
    for (const auto &p : pictures) {
        SCOPED_TRACE(p.name);
        std::string path = dir + "p.bmp";
        fixture::write_file(path, p.bytes);
        std::FILE *f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        bmp_header h = {};
        bool checked = check_bmp_file(f, PITCH_MAX / 4, MAP_SIDE_MAX, &h) == bmp_verdict::ok;
        SDL_Surface *theirs = checked ? SDL_LoadBMP_RW(SDL_RWFromFP(f, 1), 1) : nullptr;
        if (!checked)
            std::fclose(f);
        SDL_Surface *ours = load_picture(path.c_str(), PITCH_MAX / 4, MAP_SIDE_MAX, &h);
        ASSERT_EQ(ours != nullptr, theirs != nullptr) << SDL_GetError();
        compared++;
        if (!ours)
            continue;
        ASSERT_EQ(ours->w, theirs->w);
        ASSERT_EQ(ours->h, theirs->h);
        const SDL_PixelFormat *o = ours->format, *t = theirs->format;
        const bool spread = o->BitsPerPixel < 8;
        EXPECT_EQ(spread ? 8 : o->BitsPerPixel, t->BitsPerPixel);
        EXPECT_EQ((std::vector<Uint32>{o->Rmask, o->Gmask, o->Bmask, o->Amask}),
                  (std::vector<Uint32>{t->Rmask, t->Gmask, t->Bmask, t->Amask}));
        if (spread || o->BitsPerPixel == 8 || o->BitsPerPixel == 24)
            own++;
        for (int y = 0; y < ours->h; y++) {
            const auto *a = static_cast<const Uint8 *>(ours->pixels) + y * ours->pitch;
            const auto *b = static_cast<const Uint8 *>(theirs->pixels) + y * theirs->pitch;
            if (o->palette) {
                for (int x = 0; x < ours->w; x++)
                    ASSERT_EQ(index_at(a, o->BitsPerPixel, x), b[x]) << x << ", " << y;
            } else {
                ASSERT_EQ(ours->pitch, theirs->pitch);
                ASSERT_EQ(std::memcmp(a, b, static_cast<std::size_t>(ours->pitch)), 0) << y;
            }
        }
        ASSERT_EQ(o->palette != nullptr, t->palette != nullptr);
        if (o->palette) {
            // A 1- or 4-bit picture's indices name only the first 2 or 16 colours.
            int n = t->palette->ncolors < (1 << o->BitsPerPixel) ? t->palette->ncolors
                                                                 : 1 << o->BitsPerPixel;
            ASSERT_EQ(o->palette->ncolors, n);
            for (int i = 0; i < n; i++) {
                const SDL_Color &a = o->palette->colors[i], &b = t->palette->colors[i];
                EXPECT_EQ((std::vector<int>{a.r, a.g, a.b}), (std::vector<int>{b.r, b.g, b.b}))
                    << "colour " << i;
            }
        }
        SDL_FreeSurface(ours);
        SDL_FreeSurface(theirs);
    }
    EXPECT_GT(compared, 1000);
    EXPECT_GT(own, 150) << "pictures the viewer read itself";
}

}  // namespace
