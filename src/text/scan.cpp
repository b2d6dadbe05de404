// Bounded token and number readers over stdio streams.
#include "text/scan.h"

#include <climits>

bool is_blank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

namespace {

int skip_blanks(std::FILE *f)
{
    int c;
    do
        c = std::getc(f);
    while (c != EOF && is_blank(c));
    return c;
}

}  // namespace

bool read_token(std::FILE *f, char *buf, std::size_t size, std::size_t *length)
{
    std::size_t n = 0;
    int c = skip_blanks(f);
    if (c == EOF) {
        if (size > 0)
            buf[0] = '\0';
        *length = 0;
        return false;
    }
    for (; c != EOF && !is_blank(c); c = std::getc(f)) {
        if (n + 1 < size)
            buf[n] = static_cast<char>(c);
        n++;
    }
    if (size > 0)
        buf[n < size ? n : size - 1] = '\0';
    *length = n;
    return true;
}

scan_result read_decimal(std::FILE *f, int *value)
{
    int c = skip_blanks(f);
    if (c == EOF)
        return scan_result::end;
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getc(f);
    }
    long long v = 0;
    bool digits = false;
    for (; c >= '0' && c <= '9'; c = std::getc(f)) {
        digits = true;
        if (v <= INT_MAX)
            v = v * 10 + (c - '0');
    }
    if (c != EOF)
        std::ungetc(c, f);
    if (!digits)
        return scan_result::not_a_number;
    if (negative)
        v = -v;
    *value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    return scan_result::ok;
}

void skip_line(std::FILE *f)
{
    int c;
    do
        c = std::getc(f);
    while (c != EOF && c != '\n');
}
