// The tests' shared fixtures: scratch folders, files, bitmaps, EUC-KR text and an SDL screen.
#include "support/fixture.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/state.h"
#include "map/map.h"

#ifndef SUBWAY_TEST_FONT
#error "SUBWAY_TEST_FONT names the Korean font used by the tests"
#endif

namespace fixture {

namespace {

// A new folder of a name mkdtemp completes from pattern; empty when it cannot.
std::string made_folder(const std::string &pattern)
{
    // mkdtemp writes the chosen name over the X's in place, so it needs a writable, terminated
    // copy of the pattern.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
        return {};
    }
    return buf.data();
}

// Set by scratch_root(), so that the cleaner does not create the folder merely to delete it when
// no test used one.
bool scratch_made = false;

class scratch_cleaner : public ::testing::Environment {
public:
    void TearDown() override
    {
        const ::testing::UnitTest *t = ::testing::UnitTest::GetInstance();
        // The ad hoc result holds failures reported outside a running test, which the count of
        // failed tests leaves out; either kind keeps the folder.
        if (scratch_made && t->failed_test_count() == 0 && !t->ad_hoc_test_result().Failed())
            remove_tree(scratch_root().string());
    }
};
// Registered during static initialisation, before the tests run; googletest owns and deletes the
// environment.
const ::testing::Environment *const cleaner =
    ::testing::AddGlobalTestEnvironment(new scratch_cleaner);

}  // namespace

std::filesystem::path scratch_root()
{
    // The lambda runs once, on the first call; later calls in the process get the same folder.
    static const std::filesystem::path root = [] {
        const char *base = std::getenv("TMPDIR");
        std::filesystem::path p = made_folder(std::string(base && *base ? base : "/tmp") +
                                              "/subway-test-XXXXXX");
        namespace fs = std::filesystem;
        std::error_code ec;
        // mkdtemp creates the folder with mode 0700; this makes it 0755.
        fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec, ec);
        // Set even when mkdtemp failed, as remove_tree ignores the empty path that is left then.
        scratch_made = true;
        return p;
    }();
    return root;
}

std::filesystem::path fresh_folder(const std::string &name)
{
    std::filesystem::path p = scratch_root() / name;
    std::error_code ec;
    std::filesystem::remove_all(p, ec);
    std::filesystem::create_directories(p, ec);
    if (ec)
        ADD_FAILURE() << "making " << p << ": " << ec.message();
    return p;
}

std::string temp_dir() { return made_folder(scratch_root().string() + "/t-XXXXXX") + "/"; }

void remove_tree(const std::string &path)
{
    if (path.empty())
        return;
    std::error_code e;
    // A path that does not exist is no error here, so removing a tree twice passes.
    std::filesystem::remove_all(path, e);
    if (e)
        ADD_FAILURE() << "removing " << path << ": " << e.message();
}

static void make_parents(const std::string &path)
{
    // Starting at 1 skips a leading slash. For "a/b/c.txt" this makes "a", then "a/b". Results are
    // ignored because folders often exist already; a real failure shows when the file is opened.
    for (std::size_t i = 1; i < path.size(); i++)
        if (path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0755);
}

void write_file(const std::string &path, const std::string &bytes)
{
    make_parents(path);
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // A file that could not be opened fails here as well. The assertion ends this function but not
    // its caller, which goes on.
    ASSERT_TRUE(out.good()) << path;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A missing file and an empty one both give an empty string; file_exists tells them apart.
    s << in.rdbuf();
    return s.str();
}

bool file_exists(const std::string &path)
{
    struct stat st;
    // stat follows links, so a dangling link counts as missing, while a folder counts as existing.
    return stat(path.c_str(), &st) == 0;
}

bool convert(const std::string &text, const char *to, const char *from, std::string *result)
{
    result->clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv_open " << from << " to " << to;
        return false;
    }
    std::string out(text.size() * 4 + 16, '\0');  // room for any form of any text
    char *in = const_cast<char *>(text.data());
    std::size_t in_left = text.size();
    char *o = &out[0];
    std::size_t out_left = out.size();
    std::size_t n = iconv(cd, &in, &in_left, &o, &out_left);
    iconv_close(cd);
    // iconv lowers out_left by what it wrote, so this cuts the buffer to the converted part, also
    // when conversion stopped midway.
    out.resize(out.size() - out_left);
    *result = out;
    // n counts characters converted inexactly and is the largest size_t value on an error, so only
    // 0 means an exact conversion.
    return n == 0 && in_left == 0;
}

std::string euckr(const std::string &utf8)
{
    std::string out;
    if (!convert(utf8, "EUC-KR", "UTF-8", &out))
        ADD_FAILURE() << "no EUC-KR form for: " << utf8;
    return out;
}

std::string utf8_of(const std::string &euckr)
{
    std::string out;
    if (!convert(euckr, "UTF-8", "EUC-KR", &out))
        ADD_FAILURE() << "not EUC-KR: " << euckr;
    return out;
}

std::string bmp_bytes(int w, int h, const colour_fn &colour_at, bool paletted)
{
    if (w <= 0 || h <= 0) {
        ADD_FAILURE() << "a bitmap of " << w << " x " << h;
        return {};
    }
    const std::size_t bytes_per_pixel = paletted ? 1 : 3;
    // Rows in a bitmap file are padded to a multiple of 4 bytes: a width of 3 takes 9 bytes at 24
    // bits, padded to 12, and 3 bytes padded to 4 with a palette.
    const std::size_t stride = (static_cast<std::size_t>(w) * bytes_per_pixel + 3) / 4 * 4;
    std::string rows(stride * static_cast<std::size_t>(h), '\0');
    std::vector<std::uint32_t> palette;
    for (int y = 0; y < h; y++) {
        char *row = &rows[stride * static_cast<std::size_t>(h - 1 - y)];  // bottom row first
        for (int x = 0; x < w; x++) {
            std::uint32_t c = colour_at(x, y) & 0xFFFFFF;
            if (paletted) {
                // A colour's index is its place in order of first appearance, scanning from the
                // top left.
                std::size_t k = 0;
                while (k < palette.size() && palette[k] != c)
                    k++;
                if (k == palette.size())
                    palette.push_back(c);
                // An index above 255 does not fit here, but the check after the loops then
                // discards the rows.
                row[x] = static_cast<char>(k);
                continue;
            }
            row[3 * x] = static_cast<char>(c & 0xFF);  // blue, green, red in the file
            row[3 * x + 1] = static_cast<char>((c >> 8) & 0xFF);
            row[3 * x + 2] = static_cast<char>((c >> 16) & 0xFF);
        }
    }
    if (palette.size() > 256) {
        ADD_FAILURE() << palette.size() << " colours for an 8-bit bitmap";
        return {};
    }
    badbmp::bmp_fields f;
    f.width = w;
    f.height = h;
    // Taken before the palette is put in front of rows, so it counts the pixel rows alone.
    f.image_size = static_cast<std::uint32_t>(rows.size());
    if (paletted) {
        // the palette goes before the rows, as blue, green, red and a zero byte each
        std::string colours;
        for (std::uint32_t c : palette)
            colours += {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF),
                        static_cast<char>((c >> 16) & 0xFF), '\0'};
        f.bits = 8;
        f.colours_used = static_cast<std::uint32_t>(palette.size());
        // The palette travels inside rows, so build is given no entries of its own and data_offset
        // has to skip the colours: with two of them, 14 + 40 + 8 = 62.
        f.palette_entries = 0;
        f.data_offset = 14 + 40 + static_cast<std::int64_t>(colours.size());
        rows = colours + rows;
    }
    f.rows = std::move(rows);
    return badbmp::build(f);
}

void write_bmp(const std::string &path, int w, int h, std::uint32_t rgb)
{
    write_file(path, bmp_bytes(w, h, [rgb](int, int) { return rgb; }));
}

void write_sparse_bmp(const std::string &path, const badbmp::bmp_fields &header)
{
    badbmp::bmp_fields s = header;
    s.rows = std::string();  // headers, masks and palette alone
    std::string bytes = badbmp::build(s);
    std::int64_t w = header.width > 0 ? header.width : 0;
    // A negative height marks a bitmap stored top row first; its size in rows is the absolute
    // value.
    std::int64_t h = header.height < 0 ? -header.height : header.height;
    // The same padding to 4 bytes, worked out in bits: 5 pixels of 24 bits are 120 bits, (120 +
    // 31) / 32 = 4 words, so 16 bytes a row. The 64-bit type leaves room for sizes beyond 32 bits.
    std::int64_t rows = (w * header.bits + 31) / 32 * 4 * h;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())) << path;
    // Extending the file past the written headers leaves a hole that reads as zero bytes.
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bytes.size() + rows)), 0) << path;
    close(fd);
}

std::uint32_t pattern_rgb(int x, int y)
{
    // Red depends on x alone and green on y alone. As 7 and 5 are odd, each repeats only after 256
    // pixels. Pixel (40, 10) gives red 280 & 0xFF = 24, green 50 and blue 50: 0x183232.
    return (static_cast<std::uint32_t>(x * 7 & 0xFF) << 16) |
           (static_cast<std::uint32_t>(y * 5 & 0xFF) << 8) |
           static_cast<std::uint32_t>((x + y) & 0xFF);
}

std::uint16_t to_565(std::uint32_t rgb)
{
    // The low bits are dropped, not rounded: 0x3080C0 keeps red 6, green 32 and blue 24, which
    // makes 0x3418.
    return static_cast<std::uint16_t>(((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 |
                                      ((rgb >> 3) & 0x1F));
}

void write_pattern_bmp(const std::string &path, int w, int h)
{
    write_file(path, bmp_bytes(w, h, pattern_rgb));
}

std::string font_file() { return SUBWAY_TEST_FONT; }

void reset_state()
{
    std::memset(mapname, 0, sizeof mapname);
    std::memset(paths, 0, sizeof paths);
    std::memset(path_unusable, 0, sizeof path_unusable);
    map_number = 0;
    map_selector = 0;
    map_ratio = 0.0f;
    map_ratio_limit = 0.0f;
    // The pointers are cleared without freeing anything, so a loaded map must be released first,
    // as map_test::TearDown does.
    subway_map_original = subway_map = thumb = nullptr;
    subway_rect = thumb_rect = red_rect = mapNameRect = SDL_Rect{0, 0, 0, 0};
    std::memset(st_name, 0, sizeof st_name);
    std::memset(st_x, 0, sizeof st_x);
    std::memset(st_y, 0, sizeof st_y);
    std::memset(st_file, 0, sizeof st_file);
    st_number = 0;
    std::memset(utf8_buffer, 0, sizeof utf8_buffer);
    quit_requested = 0;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // "a\n\nb\n" gives "a", "" and "b"; empty text gives no lines.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

void screen_test::SetUp()
{
    reset_state();
    // SDL picks its video driver in SDL_Init, so this has to come first; the dummy driver needs no
    // display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    screen = SDL_SetVideoMode(480, 272, 16, SDL_HWSURFACE | SDL_DOUBLEBUF);
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    ASSERT_EQ(TTF_Init(), 0);
    defaultFont = TTF_OpenFont(font_file().c_str(), 12);
    ASSERT_NE(defaultFont, nullptr) << font_file();
    root = temp_dir();
    char cwd[4096];
    // Remembered before chdir so that TearDown can leave root again.
    old_dir = getcwd(cwd, sizeof cwd) ? cwd : "/";
    ASSERT_EQ(chdir(root.c_str()), 0);
}

void screen_test::TearDown()
{
    // googletest calls TearDown even after a failed assertion in SetUp, so the font may be
    // missing. It has to be closed before TTF_Quit.
    if (defaultFont)
        TTF_CloseFont(defaultFont);
    defaultFont = nullptr;
    TTF_Quit();
    SDL_Quit();
    // SDL_Quit frees the display surface itself, so the pointer is just cleared.
    screen = nullptr;
    // The process leaves root before the folder is deleted, so that it does not stay in a removed
    // folder.
    if (chdir(old_dir.c_str()) != 0)
        ADD_FAILURE() << "chdir back";
    remove_tree(root);
}

std::uint16_t screen_test::pixel(int x, int y) const
{
    const auto *p = static_cast<const std::uint16_t *>(screen->pixels);
    // pitch is in bytes and may include padding, so it is halved to step in 16-bit pixels.
    // Coordinates are not checked and must lie on the screen.
    return p[y * screen->pitch / 2 + x];
}

// value is a raw 5-6-5 pixel, such as to_565 returns, not 0xRRGGBB.
void screen_test::fill_screen(std::uint16_t value) { SDL_FillRect(screen, nullptr, value); }

int screen_test::count_changed(std::uint16_t background, int x0, int y0, int x1, int y1) const
{
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (pixel(x, y) != background)
                n++;
    return n;
}

void map_test::SetUp()
{
    // This must come first: it sets root, and its reset_state() would wipe the catalogue entry
    // filled in below.
    screen_test::SetUp();
    // The folder is only named here; write_file creates it with the first file a test puts there.
    folder = root + "subway/m/";
    map_number = 1;
    std::snprintf(paths[0], sizeof paths[0], "%s", folder.c_str());
    std::snprintf(mapname[0], sizeof mapname[0], "m");
    map_ratio = 1.0f;
}

void map_test::TearDown()
{
    // Done while SDL is still running, and skipped when the test loaded no map.
    if (subway_map_original)
        free_map();
    screen_test::TearDown();
}

std::vector<std::string> map_test::load()
{
    // googletest allows one capture of stdout at a time, so a test must not call load() while
    // capturing output itself.
    testing::internal::CaptureStdout();
    load_map();
    return lines_of(testing::internal::GetCapturedStdout());
}

}  // namespace fixture
