// Reading a page source and laying it out; widths come from the caller, so tests and fuzzing
// can drive the wrapping without a font.
#include "kit/import/page.h"

#include <algorithm>
#include <cstdio>

#include "kit/base/text.h"

page_source read_page_source(const std::string &bytes)
{
    page_source out;
    if (bytes.size() > SOURCE_FILE_BYTES) {
        add_error(out.errors, 0, "larger than " + std::to_string(SOURCE_FILE_BYTES >> 10) +
                                     " KiB; this is no station page");
        return out;
    }
    for (const text_line &at : split_lines(bytes)) {
        int line = at.number;
        if (line > PAGE_SOURCE_LINES) {
            add_error(out.errors, line, "more than " + std::to_string(PAGE_SOURCE_LINES) +
                                            " lines; the rest is not read");
            break;
        }
        std::string text = bytes.substr(at.start, at.length);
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
                              " is a control character (" + code_text(c) +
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

namespace {

// What is left of a line to wrap: the bytes of text from off, after a blank put in front
// when blank is set; read in place, so that wrapping a long line never copies its rest.
struct rest_of_line {
    const std::string &text;
    std::size_t off = 0;
    bool blank = false;

    std::size_t size() const { return text.size() - off + (blank ? 1 : 0); }
    char at(std::size_t i) const { return blank ? (i == 0 ? ' ' : text[off + i - 1]) : text[off + i]; }
    std::string prefix(std::size_t n) const
    {
        if (!blank)
            return text.substr(off, n);
        return n == 0 ? std::string() : " " + text.substr(off, n - 1);
    }
    std::size_t blanks_from(std::size_t i) const
    {
        while (i < size() && at(i) == ' ')
            i++;
        return i;
    }
    std::size_t boundary_after(std::size_t i) const
    {
        if (blank && i == 0)
            return 1;
        unsigned long code = 0;
        std::size_t n = utf8_decode(text, off + i - (blank ? 1 : 0), &code);
        return i + (n ? n : 1);
    }
    // Whether the first n bytes take at most max EUC-KR bytes; stops counting past max.
    bool bytes_within(std::size_t n, std::size_t max) const
    {
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < n; i++) {
            unsigned char b = static_cast<unsigned char>(at(i));
            if (b < 0x80)
                bytes++;
            else if ((b & 0xC0) != 0x80)
                bytes += 2;
            if (bytes > max)
                return false;
        }
        return true;
    }
};

}  // namespace

std::vector<std::string> wrap_line(const std::string &utf8, const text_measure &width,
                                   int max_width, std::size_t max_bytes, int *word_cuts)
{
    // Bytes are counted before pixels, so that only short strings are ever measured, and no
    // scan goes further than max_bytes characters past where a piece starts: each piece
    // costs the same whatever follows it, and the whole line time in step with its length.
    std::vector<std::string> out;
    rest_of_line rest{utf8};
    auto fits = [&](std::size_t n) {
        n = std::min(n, rest.size());
        return rest.bytes_within(n, max_bytes) && width(rest.prefix(n)) <= max_width;
    };
    for (;;) {
        std::size_t size = rest.size();
        if (fits(size)) {
            out.push_back(rest.prefix(size));
            break;
        }
        std::size_t lead = rest.blanks_from(0);
        std::size_t cut = std::string::npos;
        // The longest run of words that fits, cut at the first blank of a run of blanks: the
        // piece is the same at any blank of the run, and the blanks are dropped.
        std::size_t counted = 0;
        for (std::size_t i = lead; i < size && counted <= max_bytes; i++) {
            unsigned char b = static_cast<unsigned char>(rest.at(i));
            if (b == ' ' && rest.at(i - 1) != ' ') {
                if (!fits(i))
                    break;
                cut = i;
            }
            if (b < 0x80 || (b & 0xC0) != 0x80)
                counted += b < 0x80 ? 1 : 2;
        }
        if (cut == std::string::npos) {
            // No word fits whole: cut between characters, taking the leading blanks and at
            // least one character more, or else as many of the blanks as fit.
            cut = rest.boundary_after(lead);
            if (lead > 0 && !fits(cut)) {
                cut = 1;
                while (cut < lead && fits(cut + 1))
                    cut++;
            } else {
                // the first word does not fit: it is cut between characters
                if (word_cuts)
                    ++*word_cuts;
                for (std::size_t b = rest.boundary_after(cut); b <= size;
                     b = rest.boundary_after(b)) {
                    if (!fits(b))
                        break;
                    cut = b;
                    if (b == size)
                        break;
                }
            }
        }
        out.push_back(rest.prefix(cut));
        std::size_t next = rest.blanks_from(cut);
        if (next >= size)
            break;
        rest.off += next - (rest.blank ? 1 : 0);
        rest.blank = utf8[rest.off] == '[';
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
            bool room = true;
            for (const euckr_fault &f : euckr_faults(l.text))
                if (room)
                    room = add_error(out.errors, l.line, describe_unconvertible(f),
                                     static_cast<int>(f.character));
            if (!room)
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
            out.origins.push_back(l.line);
            continue;
        }
        int word_cuts = 0;
        std::vector<std::string> pieces =
            wrap_line(back, layout.body, layout.width, layout.line_bytes, &word_cuts);
        if (pieces.size() > 1) {
            out.wrapped++;
            out.wraps.push_back({l.line, static_cast<int>(pieces.size()), word_cuts});
        }
        for (const std::string &p : pieces) {
            std::string e;
            if (!euckr_of(p, &e, &fault)) {
                add_error(out.errors, l.line, describe(fault));
                break;
            }
            out.bytes += e + "\n";
            out.lines++;
            out.origins.push_back(l.line);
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
        out.origins.clear();
    }
    return out;
}
