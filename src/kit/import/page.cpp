// Reading a page source and laying it out; widths come from the caller, so tests and fuzzing
// can drive the wrapping without a font.
#include "kit/import/page.h"

#include <cstdio>

#include "kit/import/text.h"

namespace {

std::string without_trailing_blanks(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::size_t leading_blanks(const std::string &s, std::size_t from)
{
    while (from < s.size() && s[from] == ' ')
        from++;
    return from;
}

std::size_t next_boundary(const std::string &s, std::size_t i)
{
    unsigned long code = 0;
    std::size_t n = utf8_decode(s, i, &code);
    return i + (n ? n : 1);
}

std::string code_name(unsigned long code)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04lX", code);
    return buf;
}

}  // namespace

page_source read_page_source(const std::string &bytes)
{
    page_source out;
    if (bytes.size() > PAGE_SOURCE_BYTES) {
        add_error(out.errors, 0, "larger than " + std::to_string(PAGE_SOURCE_BYTES >> 10) +
                                     " KiB; this is no station page");
        return out;
    }
    std::size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    int line = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        line++;
        if (line > PAGE_SOURCE_LINES) {
            add_error(out.errors, line, "more than " + std::to_string(PAGE_SOURCE_LINES) +
                                            " lines; the rest is not read");
            break;
        }
        std::string text = bytes.substr(start, end - start);
        start = end + 1;
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        std::size_t bad = 0;
        if (!utf8_valid(text, &bad)) {
            add_error(out.errors, line,
                      "character " + std::to_string(utf8_length(text.substr(0, bad)) + 1) +
                          " is not UTF-8");
            continue;
        }
        bool ok = true;
        for (std::size_t i = 0; i < text.size() && ok;) {
            unsigned long c = 0;
            std::size_t n = utf8_decode(text, i, &c);
            if (c == '\t') {
                text[i] = ' ';
            } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
                add_error(out.errors, line,
                          "character " + std::to_string(utf8_length(text.substr(0, i)) + 1) +
                              " is a control character (" + code_name(c) +
                              "), which the font would draw as a box");
                ok = false;
            }
            i += n;
        }
        if (ok)
            out.lines.push_back({line, text});
        if (out.errors.size() >= SOURCE_ERRORS)
            break;
    }
    return out;
}

std::size_t euckr_bytes(const std::string &utf8)
{
    std::size_t n = 0;
    for (char c : utf8) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x80)
            n++;
        else if ((b & 0xC0) != 0x80)
            n += 2;
    }
    return n;
}

std::vector<std::string> wrap_line(const std::string &utf8, const text_measure &width,
                                   int max_width, std::size_t max_bytes)
{
    // Bytes are counted before pixels, so that only short strings are ever measured.
    auto fits = [&](const std::string &s) {
        return euckr_bytes(s) <= max_bytes && width(s) <= max_width;
    };
    std::vector<std::string> out;
    std::string rest = utf8;
    for (;;) {
        if (fits(rest)) {
            out.push_back(rest);
            break;
        }
        std::string piece, next;
        std::size_t best = std::string::npos;
        for (std::size_t b = rest.find(' ', 1); b != std::string::npos;
             b = rest.find(' ', b + 1)) {
            std::string p = without_trailing_blanks(rest.substr(0, b));
            if (p.empty() || p.find_first_not_of(' ') == std::string::npos)
                continue;
            if (!fits(p))
                break;
            best = b;
        }
        if (best != std::string::npos) {
            piece = without_trailing_blanks(rest.substr(0, best));
            next = rest.substr(leading_blanks(rest, best));
        } else {
            // No word fits whole: cut between characters, taking the leading blanks and at
            // least one character more, or else as many of the blanks as fit.
            std::size_t lead = leading_blanks(rest, 0);
            std::size_t cut = next_boundary(rest, lead);
            if (lead > 0 && !fits(rest.substr(0, cut))) {
                cut = 1;
                while (cut < lead && fits(rest.substr(0, cut + 1)))
                    cut++;
            } else {
                for (std::size_t b = next_boundary(rest, cut); b <= rest.size();
                     b = next_boundary(rest, b)) {
                    if (!fits(rest.substr(0, b)))
                        break;
                    cut = b;
                    if (b == rest.size())
                        break;
                }
            }
            piece = rest.substr(0, cut);
            next = rest.substr(leading_blanks(rest, cut));
        }
        out.push_back(piece);
        if (next.empty())
            break;
        if (next[0] == '[')
            next = " " + next;
        rest = next;
    }
    return out;
}

page_text lay_out_page(const page_source &source, const page_layout &layout)
{
    page_text out;
    out.errors = source.errors;
    if (!out.errors.empty())
        return out;
    if (source.lines.empty() || source.lines[0].text.find_first_not_of(' ') == std::string::npos) {
        add_error(out.errors, 1, "no title: the first line is the page's title");
        return out;
    }
    for (std::size_t k = 0; k < source.lines.size(); k++) {
        const page_line &l = source.lines[k];
        std::string euckr, back;
        euckr_fault fault;
        if (!euckr_of(l.text, &euckr, &fault)) {
            if (!add_error(out.errors, l.line, describe(fault)))
                break;
            continue;
        }
        // The viewer measures the text it converts back, so wrap that.
        if (!utf8_of(euckr, &back)) {
            add_error(out.errors, l.line, "the text does not convert back from EUC-KR");
            continue;
        }
        if (k == 0) {
            int w = layout.title(back);
            if (w > layout.width)
                add_error(out.errors, l.line,
                          "the title is " + std::to_string(w) + " pixels wide in bold; the "
                          "page has room for " + std::to_string(layout.width) +
                          " (the title is never wrapped: shorten it)");
            else if (euckr.size() > layout.line_bytes)
                add_error(out.errors, l.line,
                          "the title is " + std::to_string(euckr.size()) +
                              " bytes in EUC-KR; a line holds " +
                              std::to_string(layout.line_bytes));
            out.bytes += euckr + "\n";
            out.lines++;
            continue;
        }
        std::vector<std::string> pieces =
            wrap_line(back, layout.body, layout.width, layout.line_bytes);
        if (pieces.size() > 1)
            out.wrapped++;
        for (const std::string &p : pieces) {
            std::string e;
            if (!euckr_of(p, &e, &fault)) {
                add_error(out.errors, l.line, describe(fault));
                break;
            }
            out.bytes += e + "\n";
            out.lines++;
        }
        if (out.lines > layout.lines) {
            add_error(out.errors, l.line,
                      "the page reaches " + std::to_string(layout.lines + 1) +
                          " lines here once wrapped; the viewer shows only " +
                          std::to_string(layout.lines));
            break;
        }
    }
    if (!out.errors.empty()) {
        out.bytes.clear();
        out.lines = 0;
    }
    return out;
}
