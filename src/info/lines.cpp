// Reading an information file into the line table; scroll clamp, thumb and tap tests.
#include "info/lines.h"

#include <cmath>

namespace {

// getc with room to put back the two bytes of a character that did not fit.
struct line_source {
    std::FILE *f;
    int held[2];
    int count;

    int get() { return count > 0 ? held[--count] : std::getc(f); }
    void unget(int c) { held[count++] = c; }
};

constexpr int LINE_TEXT = INFO_LINE_SIZE - 1;

// *ended tells whether the entry took the line feed that ends its line.
bool read_line(line_source &in, char *out, bool *ended)
{
    int len = 0;
    *ended = false;
    for (;;) {
        int c = in.get();
        if (c == EOF)
            break;
        if (c == '\n') {
            // A line that exactly fills its entry loses only its line feed.
            if (len < LINE_TEXT)
                out[len++] = '\n';
            *ended = true;
            return true;
        }
        if (len == LINE_TEXT) {
            in.unget(c);
            return true;
        }
        if (c >= 0x80) {
            int d = in.get();
            if (d != EOF && d >= 0x80) {
                if (len + 2 > LINE_TEXT) {
                    in.unget(d);
                    in.unget(c);
                    return true;
                }
                out[len++] = static_cast<char>(c);
                out[len++] = static_cast<char>(d);
                continue;
            }
            if (d != EOF)
                in.unget(d);
        }
        out[len++] = static_cast<char>(c);
    }
    return len > 0;
}

}  // namespace

int read_info_lines(std::FILE *f, RUNDATA *table, int capacity, info_origin *origin)
{
    line_source in = {f, {0, 0}, 0};
    int counter = 0;
    int line = 1;
    bool ended;
    if (origin)
        origin->rest_unread = false;
    while (counter < capacity - 1) {
        if (origin)
            origin->line[counter] = line;
        bool got = read_line(in, table[counter].szFileName, &ended);
        counter++;
        if (!got)
            return counter;
        if (ended)
            line++;
    }
    if (origin) {
        int c = in.count > 0 ? 0 : std::getc(f);
        origin->rest_unread = c != EOF;
    }
    return counter + 1;
}

int clamp_position(int position, int count)
{
    if (position > count - (PAGE_ROWS - 1))
        position = count - (PAGE_ROWS - 1);
    if (position < 1)
        position = 1;
    return position;
}

scroll_thumb thumb_geometry(int count, int position)
{
    double fTemp = static_cast<double>(TRACK_H * PAGE_ROWS) / count;
    int nThumbHeight = static_cast<int>(std::floor(fTemp));
    int nThumbPos = TRACK_Y + ((position - 1) * nThumbHeight) / PAGE_ROWS;
    if (nThumbPos + nThumbHeight > TRACK_Y + TRACK_H)
        nThumbPos = TRACK_Y + TRACK_H - nThumbHeight;
    return {nThumbPos, nThumbHeight};
}

info_tap classify_info_tap(int x, int y, int exit_x, int exit_y, int exit_h, int body_y,
                           int body_h)
{
    if (x > exit_x && y < exit_y + exit_h)
        return info_tap::leave;
    if (x < SCROLL_X || x > SCROLL_RIGHT)
        return info_tap::ignore;
    if (y >= ARROW_UP_Y && y <= ARROW_UP_Y + ARROW_SIZE)
        return info_tap::line_up;
    if (y >= ARROW_DOWN_Y && y <= ARROW_DOWN_Y + ARROW_SIZE)
        return info_tap::line_down;
    if (y >= TRACK_Y && y <= body_y)
        return info_tap::page_up;
    if (y >= body_y + body_h && y <= ARROW_DOWN_Y + ARROW_SIZE)
        return info_tap::page_down;
    return info_tap::stay;
}
