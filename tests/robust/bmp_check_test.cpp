// The bitmap header check in front of SDL's reader: the whole information header, every byte the
// header promises, and the verdict on every crafted picture of the corpus.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "corpus.h"
#include "base/config.h"
#include "picture/bmp.h"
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
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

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

}  // namespace
