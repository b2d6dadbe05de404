// Tests of the kit's draw verb: its output read the way the viewer reads it, and its failures on
// bad sources.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "base/config.h"
#include "kit/draw/source.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

// The map picture's ground colour. Its channels add up to 743, above the 700 that
// every_station_position_is_on_a_drawn_symbol asks of a symbol's centre, so brightness alone would
// let bare ground pass and that test compares with this colour as well.
constexpr unsigned char BACKGROUND[3] = {250, 249, 244};

using fixture::fresh_folder;
using kit::run_result;
using fixture::scratch_root;
using fixture::read_file;
using fixture::write_file;

// The arguments come by value, so putting the verb in front leaves the caller's vector alone.
// Callers pass only what follows "draw" on a command line.
run_result run_draw(std::vector<std::string> args)
{
    args.insert(args.begin(), "draw");
    return kit::run(args);
}

using fixture::convert;
using fixture::utf8_of;

// Splits at any run of white space, so tabs and double blanks part words as a single blank does. A
// line of blanks gives an empty vector, and a field can never be empty: a missing one shows up as
// a lower word count.
std::vector<std::string> words(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    std::string s;
    while (in >> s)
        w.push_back(s);
    return w;
}

// Lets unique_ptr give surfaces back through SDL_FreeSurface. They come from SDL's allocator, so
// the default delete must not be used on them.
struct surface_deleter {
    void operator()(SDL_Surface *s) const { SDL_FreeSurface(s); }
};
using scratch_surface = std::unique_ptr<SDL_Surface, surface_deleter>;

// The pointer is null when the file is missing or is no BMP that SDL can read. Tests assert it
// before use, and SDL_GetError then still holds the reason.
scratch_surface load_bmp(const fs::path &p) { return scratch_surface(SDL_LoadBMP(p.c_str())); }

// Reads one pixel as red, green and blue, whatever the surface's channel order. Both coordinates
// must lie inside the surface, since nothing here checks them.
void pixel_at(SDL_Surface *s, int x, int y, unsigned char rgb[3])
{
    // Rows are pitch bytes apart, which can be more than width times pixel size: a 24-bit
    // picture's rows are padded. Stepping by the width would drift further off with each row.
    const Uint8 *row = static_cast<const Uint8 *>(s->pixels) + y * s->pitch;
    const Uint8 *p = row + x * s->format->BytesPerPixel;
    // The pixel value is put together lowest byte first, as a little-endian machine would load it:
    // bytes 12 34 56 give 0x563412. Going byte by byte also handles three-byte pixels, which no
    // integer type can load directly. SDL_GetRGB then applies the surface's masks.
    Uint32 v = 0;
    for (int i = 0; i < s->format->BytesPerPixel; i++)
        v |= static_cast<Uint32>(p[i]) << (8 * i);
    SDL_GetRGB(v, s->format, &rgb[0], &rgb[1], &rgb[2]);
}

// Array parameters are pointers, so a == b would compare addresses; the three channels have to be
// compared one by one.
bool same_colour(const unsigned char a[3], const unsigned char b[3])
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// Every regular file under root by its path relative to root, with its bytes.
std::map<std::string, std::string> tree(const fs::path &root)
{
    std::map<std::string, std::string> files;
    // Folders themselves are not recorded, so two trees that differ only in an empty folder
    // compare equal.
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[fs::relative(e.path(), root).string()] = read_file(e.path());
    return files;
}

struct catalogue_entry {
    std::string name;       // UTF-8
    std::string prefix;
};

// The catalogue read as the viewer reads it: white-space separated tokens in pairs.
std::vector<catalogue_entry> read_catalogue(const fs::path &root)
{
    // Line breaks count as plain white space here, so this reader cannot tell one pair per line
    // from several; catalogue_pairs_name_each_map_folder compares with the line count for that.
    std::vector<std::string> tokens = words(read_file(root / "subway" / "maps.txt"));
    // An odd count means that a name or a prefix holds a blank, which shifts every pair after it.
    // The check is not fatal, because a function that returns a value cannot use the ASSERT
    // macros; the loop's i + 1 bound then drops the unpaired last token.
    EXPECT_EQ(tokens.size() % 2, 0u);
    std::vector<catalogue_entry> entries;
    for (std::size_t i = 0; i + 1 < tokens.size(); i += 2) {
        // The length is taken before conversion, in EUC-KR bytes. A Hangul syllable takes two of
        // them, so 79 bytes hold 39 syllables, while the same name in UTF-8 would need three bytes
        // for each.
        EXPECT_LE(tokens[i].size(), 79u) << tokens[i];
        entries.push_back({utf8_of(tokens[i]), tokens[i + 1]});
    }
    return entries;
}

// One line of stationlist.txt. The name is converted for comparing with literals in this source,
// but the file name stays in its raw bytes, because some checks count those bytes or look for them
// on disk; utf8_of(file) gives the name that is on disk.
struct station_record {
    std::string name;       // UTF-8
    int x = 0, y = 0;
    std::string file;       // as written, EUC-KR
};

// Parses every record and reports each malformed one through EXPECT, so that one bad line does not
// hide the others. The records returned may therefore be fewer than the lines, but only in a test
// that has already failed.
std::vector<station_record> read_station_list(const fs::path &folder)
{
    std::vector<station_record> records;
    std::string text = read_file(folder / "stationlist.txt");
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    for (const std::string &line : fixture::lines_of(text)) {
        std::vector<std::string> w = words(line);
        EXPECT_EQ(w.size(), 4u) << line;
        // The words are indexed up to w[3] below, so a record of another length must be left here.
        if (w.size() != 4)
            continue;
        EXPECT_LE(w[0].size(), 255u);
        station_record r;
        r.name = utf8_of(w[0]);
        // std::stoi stops quietly at the first character that is not part of the number: "12x"
        // gives 12 with two characters used. Comparing the count used with the word's length turns
        // such a tail into a failure. A word without any number throws instead, which ends the
        // test.
        std::size_t used_x = 0, used_y = 0;
        r.x = std::stoi(w[1], &used_x);
        r.y = std::stoi(w[2], &used_y);
        EXPECT_EQ(used_x, w[1].size()) << line;
        EXPECT_EQ(used_y, w[2].size()) << line;
        r.file = w[3];
        records.push_back(r);
    }
    return records;
}

// ---------------------------------------------------------------------------------------------
// The real sources

// The sample drawn once for all of these by the CTest fixture kit_real_sample, which keeps the
// drawer's output beside it.
class real_data : public ::testing::Test {
protected:
    // If the drawing did not succeed, each test of this fixture fails here with the drawer's own
    // error text. A fatal failure in SetUp keeps the test body from running, so the bodies may
    // take it that the sample exists.
    void SetUp() override
    {
        ASSERT_EQ(read_file(KIT_REAL_SAMPLE ".status"), "0") << read_file(KIT_REAL_SAMPLE ".err");
    }
    static fs::path root() { return KIT_REAL_SAMPLE; }
    // Works for relative prefixes such as "./subway/seoul/" only. Joining an absolute path with
    // the / operator discards the left side, so a catalogue drawn with an absolute data root must
    // not be passed through here.
    static fs::path map_folder(const catalogue_entry &e) { return root() / e.prefix; }
};

TEST_F(real_data, runs_without_warnings)
{
    // Standard error has to be empty, not just free of errors, so any message the drawer sends
    // there for the sample fails this test. The map count is looked for on standard output.
    EXPECT_EQ(read_file(KIT_REAL_SAMPLE ".err"), "");
    std::string out = read_file(KIT_REAL_SAMPLE ".out");
    EXPECT_NE(out.find("3 maps"), std::string::npos) << out;
}

TEST_F(real_data, catalogue_pairs_name_each_map_folder)
{
    std::string text = read_file(root() / "subway" / "maps.txt");
    ASSERT_FALSE(text.empty());
    std::vector<std::string> lines = fixture::lines_of(text);
    EXPECT_EQ(text.back(), '\n');
    std::vector<catalogue_entry> entries = read_catalogue(root());
    // The reader sees tokens only, so the number of pairs is held against the number of lines. Two
    // pairs on one line, or a pair split over two, would otherwise go unnoticed.
    ASSERT_EQ(entries.size(), lines.size()) << "one pair per line";
    ASSERT_EQ(entries.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"수도권광역전철", "./subway/seoul/"}, {"부산도시철도", "./subway/busan/"},
        {"대구도시철도", "./subway/daegu/"}};
    for (std::size_t i = 0; i < entries.size(); i++) {
        EXPECT_EQ(entries[i].name, expected[i].first);
        EXPECT_EQ(entries[i].prefix, expected[i].second);
        EXPECT_LE(entries[i].prefix.size(), 240u);
        EXPECT_TRUE(fs::is_directory(map_folder(entries[i]))) << entries[i].prefix;
    }
}

TEST_F(real_data, map_pictures_load_and_exceed_the_screen)
{
    for (const catalogue_entry &e : read_catalogue(root())) {
        scratch_surface map = load_bmp(map_folder(e) / "subway.bmp");
        ASSERT_TRUE(map) << e.prefix << ": " << SDL_GetError();
        // The depth is checked on the surface as loaded; pixel_at would cope with other depths, so
        // the remaining tests would not notice a change.
        EXPECT_EQ(map->format->BitsPerPixel, 24);
        EXPECT_GE(map->w, 1600) << e.prefix;
        EXPECT_GT(map->h, 272) << e.prefix;
        // Four bytes a pixel in 65535 bytes allow a width of at most 16383, which makes a pitch of
        // 65532. A wider map would need more than 16 bits for it.
        EXPECT_LE(map->w * 4, 65535) << "the viewer's 32-bit copy must keep a 16-bit pitch";
    }
}

TEST_F(real_data, all_maps_but_one_have_a_thumbnail_fitting_the_box)
{
    int without = 0;
    for (const catalogue_entry &e : read_catalogue(root())) {
        fs::path thumb = map_folder(e) / "thumb.bmp";
        // A missing thumbnail is counted rather than failed, and the count is checked after the
        // loop. Exactly one map of the sample has to lack it, so both cases stay covered by real
        // data.
        if (!fs::exists(thumb)) {
            without++;
            continue;
        }
        scratch_surface t = load_bmp(thumb);
        ASSERT_TRUE(t) << thumb;
        scratch_surface map = load_bmp(map_folder(e) / "subway.bmp");
        ASSERT_TRUE(map);
        EXPECT_LE(t->w, 120);
        EXPECT_LE(t->h, 65);
        // A thumbnail scaled to fit the box touches at least one of its limits. A 1600 x 800 map
        // has aspect 2, wider than the box's 120 / 65 = 1.85, so the width is the limit and the
        // result is 120 x 60. A picture smaller than the box both ways was scaled too far.
        EXPECT_TRUE(t->w == 120 || t->h == 65) << t->w << " x " << t->h;
        double map_aspect = static_cast<double>(map->w) / map->h;
        double thumb_aspect = static_cast<double>(t->w) / t->h;
        // The tolerance leaves room for rounding to whole pixels: 120 x 61 in place of 120 x 60
        // moves the aspect from 2 to 1.967, which still passes, while a stretched picture does
        // not.
        EXPECT_NEAR(thumb_aspect, map_aspect, 0.05) << e.prefix;
    }
    EXPECT_EQ(without, 1);
}

TEST_F(real_data, station_records_are_complete_and_inside_the_picture)
{
    for (const catalogue_entry &e : read_catalogue(root())) {
        scratch_surface map = load_bmp(map_folder(e) / "subway.bmp");
        ASSERT_TRUE(map);
        std::vector<station_record> records = read_station_list(map_folder(e));
        EXPECT_GE(records.size(), 50u) << e.prefix;
        EXPECT_LE(records.size(), 256u) << e.prefix;
        // The sets are per map, so the same station name or file name may appear in two maps but
        // not twice in one. insert returns false in second for a value already there.
        std::set<std::string> names, files;
        for (const station_record &r : records) {
            EXPECT_TRUE(names.insert(r.name).second) << "twice: " << r.name;
            EXPECT_TRUE(files.insert(r.file).second) << "twice: " << r.file;
            EXPECT_GE(r.x, 0);
            EXPECT_GE(r.y, 0);
            EXPECT_LT(r.x, map->w) << r.name;
            EXPECT_LT(r.y, map->h) << r.name;
            // Both parts are counted in the bytes of the catalogue and the station list, that is
            // before any conversion to UTF-8; it is the length of the path formed by simply
            // joining them.
            EXPECT_LE(e.prefix.size() + r.file.size(), 255u);
            // The list names the file in EUC-KR but the disk holds the UTF-8 name, so the lookup
            // has to convert.
            EXPECT_TRUE(fs::is_regular_file(map_folder(e) / utf8_of(r.file)))
                << e.prefix << utf8_of(r.file);
        }
    }
}

TEST_F(real_data, file_names_are_korean_in_some_maps_and_ascii_in_others)
{
    int ascii = 0, korean = 0;
    for (const catalogue_entry &e : read_catalogue(root()))
        for (const station_record &r : read_station_list(map_folder(e))) {
            // Both bytes of a Hangul syllable in EUC-KR are 0x80 or above, so one such byte is
            // enough to call a name Korean. The cast is needed because a signed char would make
            // those bytes negative and let them pass as ASCII.
            bool plain = std::all_of(r.file.begin(), r.file.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
            (plain ? ascii : korean)++;
            if (!plain) {
                // a Korean name is the station's name, so the UTF-8 form differs from the record
                EXPECT_EQ(utf8_of(r.file), r.name + ".txt");
                EXPECT_FALSE(fs::exists(map_folder(e) / r.file)) << "EUC-KR name on disk";
            }
        }
    // Both kinds must occur in the sample. Without these two checks the loop could pass while
    // never entering the branch for Korean names.
    EXPECT_GT(ascii, 0);
    EXPECT_GT(korean, 0);
}

TEST_F(real_data, information_pages_are_short_lined_euc_kr_with_a_title)
{
    int pages = 0, longer_than_a_screen = 0, longest = 0;
    for (const catalogue_entry &e : read_catalogue(root()))
        for (const station_record &r : read_station_list(map_folder(e))) {
            fs::path file = map_folder(e) / utf8_of(r.file);
            std::string bytes = read_file(file);
            ASSERT_FALSE(bytes.empty()) << file;
            EXPECT_EQ(bytes.back(), '\n') << file;
            std::string utf8, back;
            // The target encoding comes before the source encoding. Converting to UTF-8 and back
            // has to give the same bytes, which shows more than that the page can be decoded: it
            // also has no sequence that the converter would write differently.
            ASSERT_TRUE(convert(bytes, "UTF-8", "EUC-KR", &utf8)) << file;
            ASSERT_TRUE(convert(utf8, "EUC-KR", "UTF-8", &back)) << file;
            EXPECT_EQ(back, bytes) << file;
            std::vector<std::string> lines = fixture::lines_of(bytes);
            for (const std::string &l : lines) {
                // The limit is in EUC-KR bytes, so a line of Hangul alone may have 63 syllables.
                EXPECT_LE(l.size(), 127u) << file << ": " << utf8_of(l);
                EXPECT_EQ(l.find('\r'), std::string::npos) << file;
            }
            std::string title = utf8_of(lines[0]);
            // rfind with position 0 can only match at the start, so this is a prefix test: the
            // title goes on after the name, as in "나역 (가선·나선)". It also relies on the sample's
            // names having no underscore, as a page shows that as a blank while the list keeps it.
            EXPECT_EQ(title.rfind(r.name, 0), 0u) << file << " title: " << title;
            int headings = 0;
            // Counting starts at 1 to leave the title out. A heading is any line whose first
            // character is an opening bracket, such as "[안내]".
            for (std::size_t i = 1; i < lines.size(); i++)
                headings += lines[i].rfind("[", 0) == 0 ? 1 : 0;
            EXPECT_GE(headings, 2) << file;
            int body = static_cast<int>(lines.size()) - 1;
            pages++;
            longer_than_a_screen += body > 12 ? 1 : 0;
            longest = std::max(longest, body);
        }
    EXPECT_GT(pages, 150);
    // At least nine pages in ten must have more than 12 body lines, compared in whole numbers: of
    // 200 pages, 180 are needed, as 180 * 10 = 200 * 9.
    EXPECT_GE(longer_than_a_screen * 10, pages * 9) << "most pages scroll";
    EXPECT_GT(longest, 60) << "some pages are much longer";
}

TEST_F(real_data, map_folders_hold_only_what_the_viewer_reads)
{
    for (const catalogue_entry &e : read_catalogue(root())) {
        // The test works in one direction only: a file outside the set fails, but a file of the
        // set that is absent does not. That is why the map without thumb.bmp passes here; other
        // tests check that the pictures and pages exist.
        std::set<std::string> expected = {"subway.bmp", "thumb.bmp", "stationlist.txt"};
        for (const station_record &r : read_station_list(map_folder(e)))
            expected.insert(utf8_of(r.file));
        for (const fs::directory_entry &f : fs::directory_iterator(map_folder(e)))
            EXPECT_TRUE(expected.count(f.path().filename().string()))
                << "stray " << f.path();
    }
}

TEST_F(real_data, every_station_position_is_on_a_drawn_symbol)
{
    for (const catalogue_entry &e : read_catalogue(root())) {
        scratch_surface map = load_bmp(map_folder(e) / "subway.bmp");
        ASSERT_TRUE(map);
        for (const station_record &r : read_station_list(map_folder(e))) {
            unsigned char c[3];
            pixel_at(map.get(), r.x, r.y, c);
            EXPECT_FALSE(same_colour(c, BACKGROUND)) << e.prefix << r.name;
            // the symbol is a ring of ink around a light centre, within tapping reach
            int ink = 0;
            // A square of 15 by 15, or 225 pixels, around the station. pixel_at does not check its
            // coordinates, so a station of the sample has to keep seven pixels from each side of
            // the picture.
            for (int dy = -7; dy <= 7; dy++)
                for (int dx = -7; dx <= 7; dx++) {
                    unsigned char p[3];
                    pixel_at(map.get(), r.x + dx, r.y + dy, p);
                    // The sum of the channels serves as brightness, from 0 to 765, so dark
                    // outlines count as ink whatever their hue. More than 20 such pixels are asked
                    // for, while the centre itself has to be above 700: a ring passes, a solid dot
                    // or a bare line does not.
                    ink += p[0] + p[1] + p[2] < 500 ? 1 : 0;
                }
            EXPECT_GT(ink, 20) << e.prefix << r.name;
            EXPECT_GT(c[0] + c[1] + c[2], 700) << e.prefix << r.name;
        }
    }
}

TEST_F(real_data, page_pictures_have_the_page_sizes)
{
    struct expected {
        const char *file;
        int w, h;
    };
    // The checks go on after a wrong size but stop at a picture that does not load, since its
    // width could not be read.
    for (const expected &x : {expected{"info_back.bmp", 480, 272}, expected{"exit.bmp", 20, 20},
                              expected{"scrolltop.bmp", 16, 16},
                              expected{"scrollbtm.bmp", 16, 16}}) {
        scratch_surface s = load_bmp(root() / "subway" / x.file);
        ASSERT_TRUE(s) << x.file;
        EXPECT_EQ(s->w, x.w) << x.file;
        EXPECT_EQ(s->h, x.h) << x.file;
    }
    // each arrow is wide at its base and narrow at its tip: up has its base low
    scratch_surface up = load_bmp(root() / "subway" / "scrolltop.bmp");
    scratch_surface down = load_bmp(root() / "subway" / "scrollbtm.bmp");
    ASSERT_TRUE(up && down);
    // Only pixels of the same picture are compared, so the arrows may change colour as long as
    // they stay darker than what surrounds them.
    auto lightness = [](SDL_Surface *s, int x, int y) {
        unsigned char c[3];
        pixel_at(s, x, y, c);
        return c[0] + c[1] + c[2];
    };
    // Column 5 lies left of the middle of the 16-pixel picture. At row 10 the up arrow is wide
    // enough to cover it and at row 6 it is not, so row 10 is the darker one. The down arrow is
    // the mirror image, so swapped files fail both lines.
    EXPECT_LT(lightness(up.get(), 5, 10), lightness(up.get(), 5, 6));
    EXPECT_LT(lightness(down.get(), 5, 6), lightness(down.get(), 5, 10));
}

// The page's background under the page's own geometry: the title band above the first body
// row, every other body row striped, the scroll bar's track in its column.
TEST_F(real_data, page_background_puts_its_bands_and_track_where_the_page_draws)
{
    scratch_surface s = load_bmp(root() / "subway" / "info_back.bmp");
    ASSERT_TRUE(s);
    struct spot {
        const char *what;
        int x, y;
        unsigned char rgb[3];
    };
    const unsigned char page[3] = {247, 249, 252}, band[3] = {224, 234, 246},
                        edge[3] = {176, 196, 222}, stripe[3] = {238, 243, 249},
                        track[3] = {226, 232, 241}, track_edge[3] = {196, 206, 220};
    // An array member cannot be initialised from another array, so the colour is copied channel by
    // channel.
    auto at = [](const char *what, int x, int y, const unsigned char c[3]) {
        return spot{what, x, y, {c[0], c[1], c[2]}};
    };
    // A column through the middle of the text area, so that the bands and stripes are sampled well
    // away from the scroll bar. The positions are built from the page's layout constants, so
    // changing one of those without redrawing the background makes the test fail.
    const int text_middle = TEXT_X + TEXT_W / 2;
    const int track_x = SCROLL_X + SCROLL_W / 2;
    // Body row n is sampled at its middle, BODY_Y + n * ROW_H + ROW_H / 2; odd rows are striped
    // and even ones plain. The stripe of row 1 already covers BODY_Y + ROW_H - 1, and the band's
    // edge sits at BODY_Y - 2, so each row's ground begins one pixel above its nominal start.
    // SCROLL_RIGHT is exclusive: the track's last column is the one before it.
    const std::vector<spot> spots = {
        at("title band, top", text_middle, 0, band),
        at("title band, at the title", text_middle, TITLE_Y + 6, band),
        at("the band's edge, the row above the first body row", text_middle, BODY_Y - 2, edge),
        at("body row 0", text_middle, BODY_Y + ROW_H / 2, page),
        at("body row 1, striped", text_middle, BODY_Y + ROW_H + ROW_H / 2, stripe),
        at("body row 1, its first row", text_middle, BODY_Y + ROW_H - 1, stripe),
        at("body row 2", text_middle, BODY_Y + 2 * ROW_H + ROW_H / 2, page),
        at("body row 11, striped", text_middle, BODY_Y + 11 * ROW_H + ROW_H / 2, stripe),
        at("the track's middle", track_x, TRACK_Y + TRACK_H / 2, track),
        at("the track's left edge", SCROLL_X, TRACK_Y + TRACK_H / 2, track_edge),
        at("the track's right edge", SCROLL_RIGHT - 1, TRACK_Y + TRACK_H / 2, track_edge),
        at("left of the track", SCROLL_X - 4, BODY_Y + ROW_H / 2, page),
        at("the track under the up arrow", track_x, ARROW_UP_Y + ARROW_SIZE / 2, track),
        at("the track under the down arrow", track_x, ARROW_DOWN_Y + ARROW_SIZE / 2, track),
    };
    for (const spot &p : spots) {
        unsigned char got[3];
        pixel_at(s.get(), p.x, p.y, got);
        EXPECT_TRUE(same_colour(got, p.rgb))
            << p.what << " (" << p.x << ", " << p.y << "): " << int(got[0]) << "," << int(got[1])
            << "," << int(got[2]);
    }
}

TEST_F(real_data, font_is_copied_to_the_data_root)
{
    std::string copy = read_file(root() / "gulim.ttf");
    // Two empty strings would compare equal, so the size is checked first; otherwise a missing
    // copy could pass if the original could not be read either.
    EXPECT_GT(copy.size(), 100000u);
    // EXPECT_TRUE around the comparison keeps a failure from printing two whole font files, as
    // EXPECT_EQ would.
    EXPECT_TRUE(copy == read_file(KIT_FONT_FILE));
}

TEST_F(real_data, a_second_run_writes_the_same_bytes)
{
    fs::path again = fresh_folder("again");
    // The data root goes into the catalogue, so it has to be the sample's own "./" for the two
    // trees to match byte for byte.
    run_result r = run_draw({"--data-root", "./", KIT_SAMPLE_SOURCES, again.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> a = tree(root()), b = tree(again);
    // Equal counts, together with finding every name of the first tree in the second, prove that
    // both hold the same set of files. With the count alone missing, an extra file in the second
    // run would go unseen.
    ASSERT_EQ(a.size(), b.size());
    for (const auto &[name, bytes] : a) {
        auto it = b.find(name);
        ASSERT_NE(it, b.end()) << name;
        EXPECT_TRUE(it->second == bytes) << name << " differs";
    }
}

TEST_F(real_data, prefix_root_goes_before_every_prefix)
{
    fs::path device = fresh_folder("device");
    run_result r = run_draw({"--data-root", "/mnt/hd/user/", KIT_SAMPLE_SOURCES, device.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<catalogue_entry> plain = read_catalogue(root());
    std::vector<catalogue_entry> prefixed = read_catalogue(device);
    ASSERT_EQ(plain.size(), prefixed.size());
    for (std::size_t i = 0; i < plain.size(); i++) {
        EXPECT_EQ(prefixed[i].name, plain[i].name);
        // substr(2) drops the "./" of the sample's prefix: "./subway/seoul/" becomes
        // "/mnt/hd/user/subway/seoul/".
        EXPECT_EQ(prefixed[i].prefix, "/mnt/hd/user/" + plain[i].prefix.substr(2));
    }
    // only the catalogue depends on the prefix root
    EXPECT_TRUE(read_file(device / "subway/seoul/stationlist.txt") ==
                read_file(root() / "subway/seoul/stationlist.txt"));
}

// ---------------------------------------------------------------------------------------------
// A small network whose pages can be checked line by line

const char *const small_map = R"(# a test network
name 시험
title 시험 노선도
note 시험용 자료입니다.
size 800 600
grid 20
thumb yes
files ascii
legend 26 14
line a 가선 #0052A4 남색 end more
line b 나선 #00A84D 초록색 loop
station 가역 10 10 n
station 나역 20 10 n
station 다역 30 10 n
station 라역 20 20 s
station 마역 10 20 s
path a 가역 나역 다역
path b 나역 라역 마역
)";

// Replaces the first occurrence only, so from must be long enough to hit the intended record: "가역"
// alone changes the station record and leaves the paths as they were. Successive edits build on
// each other. A text that is not found fails the test, but the assertion only leaves this function
// and the caller runs on.
void edit_map(const fs::path &source, const std::string &from, const std::string &to)
{
    std::string text = read_file(source / "t" / "map.txt");
    std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    write_file(source / "t" / "map.txt", text);
}

// Gives each test its own editable copy of the small network and an output folder. A test edits
// the source with edit_map, calls run, and reads the result through page; calling run again draws
// over the same output, which the tests of reruns depend on.
class small_network : public ::testing::Test {
protected:
    void SetUp() override
    {
        source_ = fresh_folder("small_source");
        out_ = fresh_folder("small_out");
        fs::create_directories(source_ / "t");
        write_file(source_ / "catalogue.txt", "t\n");
        write_file(source_ / "t" / "map.txt", small_map);
    }
    run_result run() { return run_draw({source_.string(), out_.string()}); }
    // Reads one page of the last run as UTF-8 lines without their line ends. The list may be empty
    // if nothing was written, so check the status of the run before indexing it.
    std::vector<std::string> page(const char *file)
    {
        std::vector<std::string> lines;
        for (const std::string &l : fixture::lines_of(read_file(out_ / "subway" / "t" / file)))
            lines.push_back(utf8_of(l));
        return lines;
    }
    // Matches a whole line, not a part of one, so a line with anything added to it does not count
    // as present.
    static bool has(const std::vector<std::string> &lines, const std::string &line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    fs::path source_, out_;
};

TEST_F(small_network, station_list_uses_grid_pixels_and_numbered_ascii_files)
{
    run_result r = run();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The pixels are the grid position times the grid of 20: 다역 at 30 10 comes to 600 200. The
    // file numbers follow the order of the station records, not that of the paths.
    std::string expected = "가역 200 200 s0001.txt\n나역 400 200 s0002.txt\n"
                           "다역 600 200 s0003.txt\n라역 400 400 s0004.txt\n"
                           "마역 200 400 s0005.txt\n";
    EXPECT_EQ(utf8_of(read_file(out_ / "subway" / "t" / "stationlist.txt")), expected);
}

// Records are split at blanks: an underscore in a station's name stands for the blank the
// viewer shows on its pages and in its label, while the station list, split at blanks too,
// keeps the underscore.
TEST_F(small_network, an_underscore_in_a_name_is_shown_as_a_blank_and_listed_as_it_is)
{
    // The last field is a label of its own for the map picture, with two underscores. The path has
    // to be edited too, because it refers to the station by its name as written, underscore
    // included.
    edit_map(source_, "station 가역 10 10 n", "station 가_역 10 10 n 가_역_앞");
    edit_map(source_, "path a 가역 나역 다역", "path a 가_역 나역 다역");
    run_result r = run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> own = page("s0001.txt"), next = page("s0002.txt");
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own[0], "가 역 (가선)");
    EXPECT_TRUE(has(own, "가선 (남색): 이 지도의 가 역-다역 구간 3개 역 중 1번째")) << own[1];
    // Only part of the line is searched for, so the test does not depend on how the rest of the
    // neighbour's line is worded.
    bool named = false;
    for (const std::string &l : next)
        named = named || l.find("가 역 쪽") != std::string::npos;
    EXPECT_TRUE(named) << "나역's page names its neighbour with the blank";
    for (const std::string &l : own)
        EXPECT_EQ(l.find('_'), std::string::npos) << l;
    // Position 0 is asked for, not mere presence: the record has to be the first of the list and
    // keep its underscore, although the page shows a blank.
    EXPECT_EQ(utf8_of(read_file(out_ / "subway" / "t" / "stationlist.txt")).find("가_역 200 200 s0001.txt\n"),
              0u);
}

TEST_F(small_network, ends_say_terminus_or_more)
{
    // Line a is declared "end more": it ends for good at its first station, while at its last only
    // this map's section ends. The pages at the two ends therefore word it differently, and so
    // does each one's count to the far end. From 가역 to 다역 it is 2 stations, as the starting one is
    // not counted.
    ASSERT_EQ(run().status, 0);
    std::vector<std::string> first = page("s0001.txt"), last = page("s0003.txt");
    EXPECT_EQ(first[0], "가역 (가선)");
    EXPECT_TRUE(has(first, "가선: 이 역이 종착역"));
    EXPECT_TRUE(has(first, "가선 다역 쪽: 나역 (환승: 나선)"));
    EXPECT_TRUE(has(first, "가선 다역까지 2개 역 (이 지도 구간의 끝)"));
    EXPECT_TRUE(has(last, "가선: 이 지도의 구간은 여기까지 (노선은 더 이어짐)"));
    EXPECT_TRUE(has(last, "가선 가역까지 2개 역 (종착역)"));
    EXPECT_TRUE(has(last, "[안내]"));
    EXPECT_EQ(last.back(), "시험용 자료입니다.");
}

TEST_F(small_network, page_records_add_their_lines_after_the_derived_ones_before_the_notes)
{
    // Two page records for the same station, put in before the first path. The second has extra
    // blanks before its text and inside it; those before it are dropped.
    edit_map(source_, "path a", "page 다역 [첫차·막차]\npage 다역   가선 가역 방면:  평일 05:30-23:10\npath a");
    run_result r = run();
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> last = page("s0003.txt"), first = page("s0001.txt");
    auto at = std::find(last.begin(), last.end(), "[첫차·막차]");
    ASSERT_NE(at, last.end());
    // The heading, the added line, the notes' heading and at least one note have to follow, so
    // that at[1] and at[2] exist.
    ASSERT_GE(last.end() - at, 4);
    // the text after the station keeps its inner blanks
    EXPECT_EQ(at[1], "가선 가역 방면:  평일 05:30-23:10");
    EXPECT_EQ(at[2], "[안내]");
    EXPECT_TRUE(has(last, "가선 가역까지 2개 역 (종착역)"));
    EXPECT_FALSE(has(first, "[첫차·막차]"));
}

TEST_F(small_network, loop_neighbours_wrap_around)
{
    ASSERT_EQ(run().status, 0);
    // Line b runs 나역, 라역, 마역 and closes. 나역 therefore has the last station, 마역, on one side, and
    // 마역 has 나역 as its next.
    std::vector<std::string> start = page("s0002.txt"), end = page("s0005.txt");
    // 나역 is the loop's first station: its neighbours are the second and the last
    EXPECT_TRUE(has(start, "나선 마역 방향: 마역"));
    EXPECT_TRUE(has(start, "나선 라역 방향: 라역"));
    EXPECT_TRUE(has(end, "나선 나역 방향: 나역 (환승: 가선)"));
    EXPECT_TRUE(has(end, "나선 (초록색): 순환선, 이 지도에 3개 역"));
    EXPECT_FALSE(has(end, "[끝까지 남은 역]")) << "a loop has no ends";
}

TEST_F(small_network, transfer_pages_list_every_station_of_their_lines)
{
    ASSERT_EQ(run().status, 0);
    std::vector<std::string> p = page("s0002.txt");
    EXPECT_EQ(p[0], "나역 (가선·나선)");
    EXPECT_TRUE(has(p, "이 지도의 노선 중 갈아탈 수 있는 노선: 가선, 나선"));
    // Each line's stations come in path order, with the page's own station marked by an arrow. The
    // transfer note names the other lines only, so 나역 has 나선 beside it in the first list and 가선 in
    // the second.
    std::vector<std::string> expected = {"[가선 역 순서]",        " 1. 가역",
                                         " 2. 나역 (환승: 나선) ◀ 이 역", " 3. 다역",
                                         "[나선 역 순서, 순환]",  " 1. 나역 (환승: 가선) ◀ 이 역",
                                         " 2. 라역",              " 3. 마역"};
    auto at = std::find(p.begin(), p.end(), expected[0]);
    ASSERT_NE(at, p.end());
    // The size is checked before a range of that length is built from the iterator. The whole
    // block is then compared at once, so a line inserted between two expected ones fails as well.
    ASSERT_GE(static_cast<std::size_t>(p.end() - at), expected.size());
    EXPECT_EQ(std::vector<std::string>(at, at + static_cast<long>(expected.size())), expected);
}

TEST_F(small_network, rerun_removes_files_the_sources_no_longer_make)
{
    ASSERT_EQ(run().status, 0);
    fs::path folder = out_ / "subway" / "t";
    // A page that no record makes, as an earlier and longer source might have left. The edit below
    // does the same for the thumbnail, and s0005.txt shows that the clearing spares what is still
    // made.
    write_file(folder / "s0099.txt", "stale\n");
    ASSERT_TRUE(fs::exists(folder / "thumb.bmp"));
    edit_map(source_, "thumb yes", "thumb no");
    run_result r = run();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(folder / "s0099.txt"));
    EXPECT_FALSE(fs::exists(folder / "thumb.bmp"));
    EXPECT_TRUE(fs::exists(folder / "s0005.txt"));
}

TEST_F(small_network, a_failed_run_leaves_the_last_folder_as_it_was)
{
    ASSERT_EQ(run().status, 0);
    std::string catalogue = read_file(out_ / "subway" / "maps.txt");
    std::string list = read_file(out_ / "subway" / "t" / "stationlist.txt");
    ASSERT_FALSE(catalogue.empty());
    // With korean file names a page is called after its station, so this station's page would be
    // stationlist.txt, the name of the list itself. The station is placed straight below 다역 and
    // put on line a, so that neither its angle nor its lack of a line causes a different error.
    edit_map(source_, "station 다역 30 10 n", "station 다역 30 10 n\nstation stationlist 30 25 n");
    edit_map(source_, "files ascii", "files korean");
    edit_map(source_, "path a 가역 나역 다역", "path a 가역 나역 다역 stationlist");
    run_result r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("page file name \"stationlist.txt\" must be a plain file name"),
              std::string::npos) << r.out;
    // Both files are compared with the bytes of the earlier good run; a failure found halfway must
    // not leave a new catalogue beside an old map.
    EXPECT_EQ(read_file(out_ / "subway" / "maps.txt"), catalogue);
    EXPECT_EQ(read_file(out_ / "subway" / "t" / "stationlist.txt"), list);
}

TEST_F(small_network, links_where_it_writes_are_replaced_never_followed)
{
    ASSERT_EQ(run().status, 0);
    fs::path victim = fresh_folder("small_victim");
    write_file(victim / "keep.txt", "someone else's\n");
    // A file in the output's subway folder that the drawer does not make. It has to survive the
    // rerun, unlike the stale files inside a map's own folder.
    write_file(out_ / "subway" / "sub_data.txt", "saved settings\n");
    // create_symlink fails if the name is taken, so the real file goes first. The same is done for
    // the font, because it lies outside the map's folder.
    fs::remove(out_ / "subway" / "t" / "subway.bmp");
    fs::create_symlink(victim / "keep.txt", out_ / "subway" / "t" / "subway.bmp");
    fs::remove(out_ / "gulim.ttf");
    fs::create_symlink(victim / "keep.txt", out_ / "gulim.ttf");
    run_result r = run();
    ASSERT_EQ(r.status, 0) << r.err;
    // Had the drawer opened the links for writing, the picture or the font would now be in this
    // file.
    EXPECT_EQ(read_file(victim / "keep.txt"), "someone else's\n");
    EXPECT_FALSE(fs::is_symlink(out_ / "subway" / "t" / "subway.bmp"));
    EXPECT_FALSE(fs::is_symlink(out_ / "gulim.ttf"));
    EXPECT_TRUE(load_bmp(out_ / "subway" / "t" / "subway.bmp"));
    EXPECT_EQ(read_file(out_ / "subway" / "sub_data.txt"), "saved settings\n");
}

TEST_F(small_network, a_page_line_wider_than_the_column_is_wrapped_by_the_font)
{
    // Two words of 60 letters with a single blank between them: together they are too wide for the
    // column, but each fits alone, so the break falls at the blank. The note is on the pages of
    // all five stations, hence the 5 wrapped lines in the message.
    edit_map(source_, "note 시험용 자료입니다.",
             "note " + std::string(60, 'x') + " " + std::string(60, 'y'));
    run_result r = run();
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("(5 page lines wrapped to the text column)"), std::string::npos) << r.out;
    std::vector<std::string> lines = page("s0001.txt");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], std::string(60, 'x'));
    EXPECT_EQ(lines.back(), std::string(60, 'y'));
}

TEST_F(small_network, overlapping_labels_are_reported)
{
    // Moves 다역 from column 30 to 21, one grid step or 20 pixels from 나역. Both labels are on the
    // north side, so they run into each other, while the line stays horizontal and valid.
    edit_map(source_, "station 다역 30 10 n", "station 다역 21 10 n");
    run_result r = run();
    ASSERT_EQ(r.status, 0) << r.err;
    // told on standard output with the rest, at the record of the station whose label it is
    EXPECT_NE(r.out.find("t/map.txt:13: warning: the label of 나역 meets the label of 다역"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err.find("label of"), std::string::npos) << r.err;
}

struct colour_case {
    const char *hex;
    unsigned char rgb[3];
};

TEST_F(small_network, a_line_drawn_from_rrggbb_has_exactly_that_colour)
{
    const colour_case cases[] = {{"#0052A4", {0x00, 0x52, 0xA4}},
                                 {"#123456", {0x12, 0x34, 0x56}},
                                 {"#FEDCBA", {0xFE, 0xDC, 0xBA}},
                                 {"#ff0001", {0xFF, 0x00, 0x01}}};
    // The colour now in the file. Every round edits the same map.txt, so it has to look for what
    // the round before it wrote.
    std::string was = "#0052A4";
    for (const colour_case &c : cases) {
        SCOPED_TRACE(c.hex);
        edit_map(source_, "line a 가선 " + was, std::string("line a 가선 ") + c.hex);
        was = c.hex;
        ASSERT_EQ(run().status, 0);
        scratch_surface map = load_bmp(out_ / "subway" / "t" / "subway.bmp");
        ASSERT_TRUE(map);
        // the middle of line a between 가역 (200, 200) and 나역 (400, 200), on its centre row
        for (int x : {260, 300, 340}) {
            unsigned char got[3];
            pixel_at(map.get(), x, 200, got);
            EXPECT_TRUE(same_colour(got, c.rgb)) << x << ": " << int(got[0]) << "," << int(got[1])
                                                 << "," << int(got[2]);
        }
        // line b, untouched, keeps its own
        unsigned char b[3], green[3] = {0x00, 0xA8, 0x4D};
        pixel_at(map.get(), 400, 300, b);
        EXPECT_TRUE(same_colour(b, green));
    }
}

// The edits are applied in order to a new copy of the small network, and the warning is the text
// expected on standard output.
struct layout_warning_case {
    const char *what;
    std::vector<std::pair<std::string, std::string>> edits;
    const char *warning;
};

TEST_F(small_network, each_layout_fault_gets_its_warning)
{
    const std::vector<layout_warning_case> cases = {
        {"a label over another station's symbol",
         {{"station 가역 10 10 n", "station 가역 10 10 e 가역가역가역가역가역가역가역가역가역가역"}},
         "t/map.txt:12: warning: the label of 가역 covers the station 나역"},
        {"a line across another line's station",
         {{"station 마역 10 20 s", "station 마역 10 20 s\nstation 사역 15 15 w"},
          {"path a 가역 나역 다역", "path a 가역 사역 나역 다역"}},
         "t/map.txt:17: warning: 나선 passes over 사역"},
        {"the legend over a station's symbol",
         {{"legend 26 14", "legend 9 9"}},
         "t/map.txt:12: warning: the legend covers 가역"},
    };
    ASSERT_EQ(run().status, 0);
    // The output for the unchanged network. Each warning has to be absent from it, otherwise
    // finding it after the edits would prove nothing.
    std::string clean = run().out;
    for (const layout_warning_case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(clean.find(c.warning), std::string::npos) << "already without the fault";
        // Starts again from the unchanged text, so the edits of one case do not carry over to the
        // next.
        write_file(source_ / "t" / "map.txt", small_map);
        for (const auto &e : c.edits)
            edit_map(source_, e.first, e.second);
        run_result r = run();
        // These are warnings: the status stays 0 and the map is still drawn.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.warning), std::string::npos) << r.out;
    }
}

// ---------------------------------------------------------------------------------------------
// Bad sources and bad arguments: draw must fail and say why

struct failure_case {
    // One way of spoiling a run that would otherwise succeed. spoil may change the files under
    // source, the arguments, or both; args[0] is SOURCE and args[1] is DEST. A null message marks
    // a case that must still succeed.
    const char *what;
    std::function<void(const fs::path &source, std::vector<std::string> &args)> spoil;
    const char *message;    // part of the error line
};

TEST(draw_failures, each_bad_source_fails_with_a_message)
{
    // The first case changes nothing, to show that the setup itself is good and that the failures
    // below come from their edits.
    const std::vector<failure_case> cases = {
        {"nothing spoiled", [](const fs::path &, std::vector<std::string> &) {}, nullptr},
        {"path of an unknown line",
         [](const fs::path &s, std::vector<std::string> &) {
             edit_map(s, "path b 나역", "path c 나역");
         },
         "path of unknown line \"c\""},
        {"path through an unknown station",
         [](const fs::path &s, std::vector<std::string> &) {
             edit_map(s, "path a 가역 나역", "path a 가역 바역 나역");
         },
         "unknown station \"바역\""},
        {"station name without an EUC-KR form",
         [](const fs::path &s, std::vector<std::string> &) {
             // Only the first occurrence is changed, which is the station record; path a still
             // says 가역.
             edit_map(s, "가역", "똠역");
         },
         "has no EUC-KR form"},
        {"label without an EUC-KR form",
         [](const fs::path &s, std::vector<std::string> &) {
             // The name itself is fine here, but the label given after the side ends in a
             // four-byte UTF-8 sequence, and EUC-KR has no character for those.
             edit_map(s, "station 마역 10 20 s", "station 마역 10 20 s 마역\xF0\x9F\x9A\x87");
         },
         "has no EUC-KR form"},
        {"map folder without map.txt",
         [](const fs::path &s, std::vector<std::string> &) {
             write_file(s / "catalogue.txt", "t\nu\n");
         },
         "u/map.txt: error: is missing"},
        {"no catalogue",
         [](const fs::path &s, std::vector<std::string> &) { fs::remove(s / "catalogue.txt"); },
         "catalogue.txt: is missing"},
        {"a piece that is not octilinear",
         [](const fs::path &s, std::vector<std::string> &) {
             // From 나역 at 20 10 to 다역 at 30 12 is ten steps across and two down, which is none of
             // the permitted directions.
             edit_map(s, "station 다역 30 10 n", "station 다역 30 12 n");
         },
         "neither horizontal, vertical nor at 45 degrees"},
        {"a station on no line",
         [](const fs::path &s, std::vector<std::string> &) {
             edit_map(s, "path a", "station 사역 35 25 n\npath a");
         },
         "station 사역 is on no line"},
        {"a station outside the picture",
         [](const fs::path &s, std::vector<std::string> &) {
             edit_map(s, "station 다역 30 10 n", "station 다역 50 10 n");
         },
         "station \"다역\" at 1000, 200 is outside the 800 x 600 map picture"},
        {"a station defined twice",
         [](const fs::path &s, std::vector<std::string> &) {
             edit_map(s, "station 다역 30 10 n", "station 다역 30 10 n\nstation 다역 30 10 n");
         },
         "station \"다역\" defined twice"},
        {"a page of a station not defined before it",
         [](const fs::path &s, std::vector<std::string> &) {
             edit_map(s, "station 가역", "page 가역 첫차 05:30\nstation 가역");
         },
         "page of station \"가역\", which no station record before it defines"},
        {"a page record without text",
         [](const fs::path &s, std::vector<std::string> &) { edit_map(s, "path a", "page 가역\npath a"); },
         "expected: page STATION TEXT"},
        {"a page text without an EUC-KR form",
         [](const fs::path &s, std::vector<std::string> &) { edit_map(s, "path a", "page 가역 똠\npath a"); },
         "has no EUC-KR form"},
        {"a bundle of lines in order, on a leg they share along the same bends",
         [](const fs::path &s, std::vector<std::string> &) {
             // Adds a third line ahead of line b, so that a leg can have two lines running along
             // it.
             edit_map(s, "line b", "line c 다선 #E4002B 빨간색 end end\nline b");
             // Both lines go from 10 10 by way of 15 5 to 20 10. The bundle names the leg from its
             // other end and comes before the paths it speaks of, and both must be accepted.
             edit_map(s, "path a 가역 나역", "bundle 나역 가역 c a\npath c 가역 @15,5 나역\npath a 가역 @15,5 나역");
         },
         nullptr},
        {"a bundle at an unknown station",
         [](const fs::path &s, std::vector<std::string> &) {
             edit_map(s, "path a", "bundle 가역 바역 a b\npath a");
         },
         "bundle at unknown station \"바역\""},
        {"a bundle of an unknown line",
         [](const fs::path &s, std::vector<std::string> &) {
             edit_map(s, "path a", "bundle 가역 나역 a c\npath a");
         },
         "bundle of unknown line \"c\""},
        {"a bundle naming a line that does not run the leg",
         [](const fs::path &s, std::vector<std::string> &) {
             // Line b runs between 나역, 라역 and 마역 and never touches 가역, so it cannot be part of
             // this leg.
             edit_map(s, "path a", "bundle 가역 나역 a b\npath a");
         },
         "bundle: line b does not run between 가역 and 나역"},
        {"a bundle naming a line twice",
         [](const fs::path &s, std::vector<std::string> &) {
             edit_map(s, "path a", "bundle 나역 다역 a a\npath a");
         },
         "bundle names line a twice"},
        {"a bundle of lines that take other bends on the leg",
         [](const fs::path &s, std::vector<std::string> &) {
             edit_map(s, "line b", "line c 다선 #E4002B 빨간색 end end\nline b");
             // Line c takes the bend at 15 5 while line a goes straight, so the two share their
             // ends but not the way between them.
             edit_map(s, "path a", "bundle 나역 가역 c a\npath c 가역 @15,5 나역\npath a");
         },
         "line a runs between 나역 and 가역 by other bends than the bundle's other lines"},
        {"a second bundle record for one leg",
         [](const fs::path &s, std::vector<std::string> &) {
             edit_map(s, "line b", "line c 다선 #E4002B 빨간색 end end\nline b");
             // The second record turns round both the stations and the lines, and still counts as
             // the same leg.
             edit_map(s, "path a", "bundle 나역 가역 c a\nbundle 가역 나역 a c\npath c 가역 나역\npath a");
         },
         "a second bundle record for the leg, after the one at line"},
        {"an unknown record",
         [](const fs::path &s, std::vector<std::string> &) {
             edit_map(s, "grid 20", "grid 20\ncolour red");
         },
         "unknown record \"colour\""},
        {"a bad colour",
         [](const fs::path &s, std::vector<std::string> &) { edit_map(s, "#0052A4", "#0052G4"); },
         "is not #rrggbb"},
        {"a missing font",
         [](const fs::path &, std::vector<std::string> &args) {
             args.push_back("--font");
             args.push_back("/nonexistent/gulim.ttf");
         },
         "/nonexistent/gulim.ttf: the font is missing"},
        {"an output root that is a file",
         [](const fs::path &, std::vector<std::string> &args) {
             // Kept outside the output folder made for the case, and passed as DEST in its place.
             fs::path f = scratch_root() / "plain_file";
             write_file(f, "x");
             args[1] = f.string();
         },
         "plain_file: error: is not a folder"},
        {"an output root inside the sources",
         [](const fs::path &s, std::vector<std::string> &args) { args[1] = (s / "out").string(); },
         "DEST lies inside SOURCE"},
        {"the sources inside the output's subway folder",
         [](const fs::path &s, std::vector<std::string> &args) {
             fs::path inside = fs::path(args[1]) / "subway" / "src";
             // fs::copy makes the target folder itself but not the folders above it, so subway has
             // to exist first.
             fs::create_directories(inside.parent_path());
             fs::copy(s, inside, fs::copy_options::recursive);
             args[0] = inside.string();
         },
         "SOURCE lies inside"},
        {"a data root without its final slash, which is added",
         [](const fs::path &, std::vector<std::string> &args) {
             args.push_back("--data-root");
             args.push_back("/mnt/hd/user");
         },
         nullptr},
        {"a station name with a NUL byte",
         [](const fs::path &s, std::vector<std::string> &) {
             // The length is given because a string built from the bare literal would end at the
             // NUL. The bytes are 8 for "station ", 3 for 가, 1 for the NUL, 3 for 역 and 8 for the
             // rest, 23 together; change the number along with the text.
             edit_map(s, "station 가역 10 10 n", std::string("station 가\0역 10 10 n", 23));
         },
         "station name has a control character (U+0000)"},
    };
    for (const failure_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both folders are made anew for each case, so neither spoiled sources nor output can
        // reach the next one. The spoiler runs after the network is written and the arguments are
        // set, as it changes both.
        fs::path source = fresh_folder("bad_source");
        fs::path out = fresh_folder("bad_out");
        fs::create_directories(source / "t");
        write_file(source / "catalogue.txt", "t\n");
        write_file(source / "t" / "map.txt", small_map);
        std::vector<std::string> args = {source.string(), out.string()};
        c.spoil(source, args);
        run_result r = run_draw(args);
        if (!c.message) {
            EXPECT_EQ(r.status, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 1);
        // a fault of the model or of DEST is a finding on standard output; a source that
        // cannot be read is the verb's error on standard error
        std::string said = r.out + r.err;
        EXPECT_NE(said.find(": error: "), std::string::npos) << said;
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        EXPECT_NE(said.find("is left as it was"), std::string::npos) << said;
        // No catalogue may exist after a failure, since the output folder had none before.
        EXPECT_FALSE(fs::exists(out / "subway" / "maps.txt"));
    }
}

// Each fault of a map.txt is told at its line and at the column where its field starts,
// counted in characters as an editor counts them; a fault of the record as a whole has none.
TEST(draw_source, each_fault_of_a_field_is_told_at_its_column)
{
    // The text from is replaced once by to. The line counts from 1 in the edited text, and so does
    // the column, where 0 stands for a fault that has none.
    struct row {
        const char *what;
        std::string from, to;
        int line, column;
        std::string message;
    };
    // In "line a 가선 #0052G4" the colour is the 11th character, though it starts at the 15th byte
    // in UTF-8. A tab counts as one character too: in the row with tabs, size, a tab, 800 and a
    // second tab take nine places, so the height starts at column 10.
    const std::vector<row> rows = {
        {"a colour after a Korean word", "#0052A4", "#0052G4", 10, 11, "colour \"#0052G4\" is not #rrggbb"},
        {"a label side", "station 가역 10 10 n", "station 가역 10 10 q", 12, 18,
         "label side \"q\" is not one of n ne e se s sw w nw"},
        {"a width", "size 800 600", "size 8x0 600", 5, 6, "width \"8x0\" is not a whole number"},
        {"words parted by tabs", "size 800 600", "size\t800\t6x0", 5, 10, "height \"6x0\" is not a whole number"},
        {"a record indented", "grid 20", "grid 20\n  colour red", 7, 3, "unknown record \"colour\""},
        {"a station a path passes that none defines", "path a 가역 나역", "path a 가역 바역", 17, 11,
         "line a passes unknown station \"바역\""},
        {"the y of a bend", "path a 가역 나역", "path a 가역 @15,1y 나역", 17, 15, "y \"1y\" is not a whole number"},
        {"a label row without an EUC-KR form", "station 마역 10 20 s", "station 마역 10 20 s 마똠", 16, 20,
         "label \"마똠\": character 2, '똠' (U+B620), has no EUC-KR form"},
        {"a title, from its first word", "title 시험 노선도", "title 시험 똠선도", 3, 7,
         "title \"시험 똠선도\": character 4, '똠' (U+B620), has no EUC-KR form"},
        {"a page's text", "path a", "page 가역 첫차 똠\npath a", 17, 9,
         "page text \"첫차 똠\": character 4, '똠' (U+B620), has no EUC-KR form"},
        {"a bend outside the picture, at its @", "path a 가역 나역", "path a 가역 @50,10 나역", 17, 11,
         "bend (50,10) lies outside the 800 x 600 picture"},
        {"a record of the wrong length has no column", "thumb yes", "thumb yes no", 7, 0,
         "expected: thumb yes|no"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        fs::path dir = fresh_folder("draw_columns") / "t";
        std::string text = small_map;
        std::size_t at = text.find(r.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, r.from.size(), r.to);
        write_file(dir / "map.txt", text);
        std::vector<finding> faults;
        // Calls the reader directly rather than the verb, so the fields of each finding can be
        // checked apart from its printed form.
        read_map(dir / "map.txt", "t", &faults);
        std::string told;
        for (const finding &f : faults)
            told += finding_line(f) + "\n";
        // One mistake has to give exactly one finding; a second one caused by the first would fail
        // here, with all of them listed.
        ASSERT_EQ(faults.size(), 1u) << told;
        EXPECT_EQ(faults[0].line, r.line);
        EXPECT_EQ(faults[0].column, r.column);
        EXPECT_EQ(faults[0].message, r.message);
        // The printed place is path:line:column, and without a column its colon goes as well.
        std::string place = (dir / "map.txt").string() + ":" + std::to_string(r.line) +
                            (r.column > 0 ? ":" + std::to_string(r.column) : std::string());
        EXPECT_EQ(finding_line(faults[0]), place + ": error: " + r.message);
    }
}

// A line of blanks the reader's trimming keeps (a form feed, a vertical tab) holds no word: it
// is no record, in a map.txt or in the catalogue, rather than a record without a keyword.
TEST(draw_source, a_line_of_other_blanks_is_no_record)
{
    fs::path dir = fresh_folder("draw_blanks");
    std::string text = small_map;
    // Eight characters are replaced, the record and its line end, which puts the two odd lines
    // after it. The word count of such a line is zero although it is not empty.
    text.replace(text.find("grid 20\n"), 8, "grid 20\n\f\n \v \n");
    write_file(dir / "t/map.txt", text);
    write_file(dir / "catalogue.txt", "\v\nt\n\f\n");
    std::vector<finding> faults;
    std::vector<map_source> maps = read_sources(dir, &faults);
    std::string told;
    for (const finding &f : faults)
        told += finding_line(f) + "\n";
    EXPECT_TRUE(faults.empty()) << told;
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].catalogue_line, 2);
    EXPECT_EQ(maps[0].stations.size(), 5u);
}

TEST(draw_failures, wrong_argument_count_prints_usage)
{
    run_result r = run_draw({"only-one"});
    // A wrong call gives status 2 and the usage on standard error, so a caller can tell it from
    // sources that fail, which give 1.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: subway-data draw [--data-root DIR] [--font FONT] SOURCE DEST"),
              std::string::npos);
}

}  // namespace
