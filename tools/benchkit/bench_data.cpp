// bench_data ROOT W H FONT [FORM]: writes the benchmark's data folder for a W x H map under ROOT,
// with its plan and the viewer's harness script (plan.h), and prints nothing on success.
//
// FORM is the map's bitmap layout: 1, 4, 8, 16, 24 (the default) or 32 bits a pixel, rows stored
// bottom first under the 40-byte header; 8-top or 24-top with the rows stored top first; 8-os2 or
// 24-os2 under the old 12-byte header. The map is noise (a blit's cost does not depend on the
// colours, its exactness does), in palette maps over a palette of noise, with no
// thumbnail file, so the viewer makes one from the map; three catalogue entries show it; one
// station at the centre of the view opens a page of 60 lines with headings and Korean text.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <iconv.h>
#include <sys/stat.h>

#include <SDL.h>
#include <SDL_ttf.h>

#include "base/config.h"
#include "map/geometry.h"
#include "plan.h"

namespace {

constexpr int PANS = 20;      // 10 right, 10 down
constexpr int DRAGS = 20;
constexpr int ZOOM_PANS = 4;   // after each zoom step below 100 %: right, down, right, down
constexpr int SCROLLS = 20;   // Down, on a page of 60 lines
constexpr int PAGE_LINES = 60;

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "bench_data: %s\n", what.c_str());
    std::exit(1);
}

std::string euckr(const std::string &utf8)
{
    iconv_t cd = iconv_open("EUC-KR", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        fail("no EUC-KR converter");
    std::vector<char> out(utf8.size() * 2 + 1);
    char *in = const_cast<char *>(utf8.data());
    char *o = out.data();
    std::size_t in_left = utf8.size(), out_left = out.size();
    if (iconv(cd, &in, &in_left, &o, &out_left) == static_cast<std::size_t>(-1))
        fail("text without an EUC-KR form: " + utf8);
    iconv_close(cd);
    return std::string(out.data(), static_cast<std::size_t>(o - out.data()));
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f))
        fail("cannot write " + path);
}

void copy_file(const std::string &from, const std::string &to)
{
    std::FILE *f = std::fopen(from.c_str(), "rb");
    if (!f)
        fail("cannot read " + from);
    std::string bytes;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    std::fclose(f);
    write_file(to, bytes);
}

void put(std::string &b, unsigned long v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A map of noise from a fixed seed in the given form; false for a form it does not know.
bool write_map(const std::string &path, int w, int h, const std::string &form)
{
    int bits = std::atoi(form.c_str());
    bool top_down = form.find("-top") != std::string::npos;
    bool os2 = form.find("-os2") != std::string::npos;
    if ((bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
        form != std::to_string(bits) + (top_down ? "-top" : os2 ? "-os2" : ""))
        return false;
    unsigned info = os2 ? 12 : 40;
    unsigned entries = bits <= 8 ? 1u << bits : 0;
    unsigned long offset = 14 + info + entries * (os2 ? 3 : 4);
    unsigned long stride = (static_cast<unsigned long>(w) * bits + 31) / 32 * 4;
    std::string b = "BM";
    put(b, offset + stride * static_cast<unsigned long>(h), 4);
    put(b, 0, 4);
    put(b, offset, 4);
    put(b, info, 4);
    if (os2) {
        put(b, static_cast<unsigned long>(w), 2);
        put(b, static_cast<unsigned long>(h), 2);
        put(b, 1, 2);
        put(b, static_cast<unsigned long>(bits), 2);
    } else {
        put(b, static_cast<unsigned long>(w), 4);
        put(b, static_cast<unsigned long>(top_down ? -h : h), 4);
        put(b, 1, 2);
        put(b, static_cast<unsigned long>(bits), 2);
        for (int i = 0; i < 6; i++)  // no compression, sizes, all colours of the depth
            put(b, 0, 4);
    }
    Uint32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<unsigned char>(seed >> 16);
    };
    for (unsigned i = 0; i < entries; i++)
        for (int c = 0; c < (os2 ? 3 : 4); c++)
            b.push_back(static_cast<char>(c == 3 ? 0 : next()));
    b.reserve(b.size() + stride * static_cast<unsigned long>(h));
    for (int y = 0; y < h; y++) {
        std::size_t used = (static_cast<std::size_t>(w) * static_cast<std::size_t>(bits) + 7) / 8;
        for (std::size_t i = 0; i < used; i++)
            b.push_back(static_cast<char>(next()));
        b.append(stride - used, '\0');
    }
    write_file(path, b);
    return true;
}

// A 24-bit bitmap of one colour.
void write_bmp(const std::string &path, int w, int h, Uint32 rgb)
{
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    if (!s)
        fail("no memory for " + path);
    for (int y = 0; y < h; y++) {
        auto *row = static_cast<Uint8 *>(s->pixels) + y * s->pitch;
        for (int i = 0; i < w * 3; i++)
            row[i] = static_cast<Uint8>(rgb >> (8 * (i % 3)));
    }
    if (SDL_SaveBMP(s, path.c_str()) != 0)
        fail("cannot write " + path);
    SDL_FreeSurface(s);
}

std::string page_text()
{
    const char *rows[] = {"1번 출구: 서울역 광장, 버스 환승센터", "2번 출구: 남대문 시장 방면",
                          "3번 출구: 숭례문, 시청 방면", "첫차 05:30, 막차 24:00",
                          "엘리베이터: 1번, 4번 출구", "화장실: 개찰구 안쪽"};
    std::string text = euckr("서울역 (Seoul Station)") + "\n";
    for (int i = 1; i < PAGE_LINES; i++)
        text += (i % 7 == 1 ? euckr("[안내 " + std::to_string(i / 7 + 1) + "]")
                            : euckr(rows[i % 6]) + " " + std::to_string(i)) + "\n";
    return text;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 5 && argc != 6)
        fail("usage: bench_data ROOT W H FONT [FORM]");
    std::string root = argv[1];
    if (root.back() != '/')
        root += '/';
    const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
    if (w < SCREEN_W || h < SCREEN_H || w > 16383 || h > 16383)
        fail("the map must cover the screen and fit SDL's rows");
    const std::string names[bench::MAPS] = {"수도권전철", "부산도시철도", "대구도시철도"};

    for (const char *dir : {"subway", "subway/m"})
        if (mkdir((root + dir).c_str(), 0755) != 0 && errno != EEXIST)
            fail("cannot make " + root + dir);
    if (TTF_Init() < 0)  // surfaces and bitmaps need no video
        fail("SDL_ttf");
    copy_file(argv[4], root + bench::FONT_FILE);
    std::string catalogue;
    for (const std::string &name : names)
        catalogue += euckr(name) + " " + bench::MAP_FOLDER + "\n";
    write_file(root + "subway/maps.txt", catalogue);
    write_file(root + "subway/sub_data.txt", "0 1.000000");
    if (!write_map(root + bench::MAP_FOLDER + "subway.bmp", w, h, argc == 6 ? argv[5] : "24"))
        fail(std::string("no map form ") + argv[5]);
    write_bmp(root + "subway/info_back.bmp", SCREEN_W, SCREEN_H, 0xF0F0E8);
    write_bmp(root + "subway/exit.bmp", 20, 20, 0xE03020);
    write_bmp(root + "subway/scrolltop.bmp", ARROW_SIZE, ARROW_SIZE, 0x808080);
    write_bmp(root + "subway/scrollbtm.bmp", ARROW_SIZE, ARROW_SIZE, 0x808080);
    // The station lies under the screen's centre of the view that loading centres.
    const int cx = SCREEN_W / 2, cy = SCREEN_H / 2;
    write_file(root + bench::MAP_FOLDER + "stationlist.txt",
               euckr("서울역") + " " + std::to_string(centre_offset(w, SCREEN_W) + cx) + " " +
                   std::to_string(centre_offset(h, SCREEN_H) + cy) + " " + bench::INFO_NAME + "\n");
    write_file(root + bench::MAP_FOLDER + bench::INFO_NAME, page_text());

    // Where the title and the menu's first row are: bold labels one font line high.
    TTF_Font *font = TTF_OpenFont(argv[4], FONT_POINTS);
    if (!font)
        fail(std::string("cannot open ") + argv[4]);
    TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    int column_w = 0, row_h = 0;
    TTF_SizeUTF8(font, names[0].c_str(), &column_w, &row_h);
    TTF_CloseFont(font);

    std::string plan, script;
    int frame = 1;
    auto op = [&](const char *name, const std::string &input, int frames = 1) {
        script += "frame " + std::to_string(frame) + "\n" + input + "\n";
        plan += std::string(name) + "\n";
        for (int i = 1; i < frames; i++)
            plan += std::string(bench::MORE) + "\n";
        frame += frames;
    };
    plan += std::string(bench::STARTUP) + "\n";
    for (int i = 0; i < PANS; i++)
        op(bench::PAN, i < PANS / 2 ? "key right" : "key down");
    for (int i = 0; i < DRAGS; i++)  // over the thumbnail, which reaches x 415 at most
        op(bench::DRAG, "drag " + std::to_string(420 + i * 7 % 59) + " " +
                            std::to_string(5 + i * 3 % 35));
    // One whole cycle of Return, back to 100 %, with pans at each step on the way.
    float limit = ratio_limit(w, h, SCREEN_W, SCREEN_H);
    float ratio = 1.0f;
    do {
        ratio = zoom_next(ratio, limit);
        op(ratio != 1.0f ? bench::ZOOM : bench::ZOOM_BACK, "key return");
        if (ratio != 1.0f)
            for (int i = 0; i < ZOOM_PANS; i++)
                op(bench::ZOOM_PAN, i % 2 ? "key down" : "key right");
    } while (ratio != 1.0f);
    op(bench::MENU_OPEN, "tap 2 " + std::to_string(row_h / 2));
    // The choice draws the map, then the view's loop draws it again.
    op(bench::MENU_CHOICE,
       "tap " + std::to_string(column_w + column_w / 2) + " " + std::to_string(row_h / 2), 2);
    op(bench::PAGE_OPEN, "tap " + std::to_string(cx) + " " + std::to_string(cy));
    for (int i = 0; i < SCROLLS; i++)
        op(bench::PAGE_SCROLL, "key down");
    op(bench::PAGE_CLOSE, "tap 470 10");
    script += "frame " + std::to_string(frame) + "\nkey tab\n";
    write_file(root + bench::PLAN_FILE, plan);
    write_file(root + bench::SCRIPT_FILE, script);
    TTF_Quit();
    return 0;
}
