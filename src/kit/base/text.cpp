// The kit's text: strict UTF-8, EUC-KR through iconv (faults told by character, not by byte
// offset) and through the viewer's conversion.
#include "kit/base/text.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include <iconv.h>

#include "text/text.h"

iconv_outcome iconv_text(const std::string &text, const char *to, const char *from)
{
    iconv_outcome r;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        r.error = errno;
        return r;
    }
    r.opened = true;
    // Room for the longest form either way: one call converts all or stops at a fault.
    std::vector<char> in(text.begin(), text.end());
    std::vector<char> buf(text.size() * 4 + 16);
    char *ip = in.data(), *op = buf.data();
    std::size_t il = in.size(), ol = buf.size();
    std::size_t n = iconv(cd, &ip, &il, &op, &ol);
    if (n == static_cast<std::size_t>(-1))
        r.error = errno;
    else
        r.inexact = n != 0;  // glibc counts the characters it had to approximate
    iconv_close(cd);
    r.stop = static_cast<std::size_t>(ip - in.data());
    r.out.assign(buf.data(), static_cast<std::size_t>(op - buf.data()));
    return r;
}

namespace {

// One whole-string conversion; the offset of the input that failed in *stop.
bool convert(const std::string &text, const char *to, const char *from, std::string *out,
             std::size_t *stop)
{
    iconv_outcome r = iconv_text(text, to, from);
    *stop = r.stop;
    if (r.whole())
        *out = r.out;
    return r.whole();
}

}  // namespace

std::size_t utf8_decode(const std::string &s, std::size_t i, unsigned long *code)
{
    if (i >= s.size())
        return 0;
    unsigned c = static_cast<unsigned char>(s[i]);
    std::size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2
                                     : (c & 0xF8) == 0xF0 ? 3 : 9;
    if (extra == 9 || i + extra >= s.size())
        return 0;
    unsigned long v = extra == 0 ? c : c & (0x3Fu >> extra);
    for (std::size_t k = 1; k <= extra; k++) {
        unsigned d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80)
            return 0;
        v = v << 6 | (d & 0x3F);
    }
    static const unsigned long least[] = {0, 0x80, 0x800, 0x10000};
    if (v < least[extra] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *code = v;
    return extra + 1;
}

bool utf8_valid(const std::string &s, std::size_t *bad)
{
    for (std::size_t i = 0; i < s.size();) {
        unsigned long code = 0;
        std::size_t n = utf8_decode(s, i, &code);
        if (n == 0) {
            *bad = i;
            return false;
        }
        i += n;
    }
    return true;
}

std::size_t utf8_length(const std::string &s)
{
    std::size_t count = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            count++;
    return count;
}

std::string utf8_encode(std::uint32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::vector<std::uint32_t> code_points(const std::string &utf8)
{
    std::vector<std::uint32_t> cps;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned long c = static_cast<unsigned char>(utf8[i]);
        std::size_t n = utf8_decode(utf8, i, &c);
        cps.push_back(static_cast<std::uint32_t>(c));
        i += n ? n : 1;  // a stray byte stands for itself
    }
    return cps;
}

std::string code_text(unsigned long code)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04lX", code);
    return text;
}

std::string describe_character(std::uint32_t c)
{
    std::string s = code_text(c);
    if (c < 0x20 || c == 0x7F)
        return s + " (a control character)";
    return s + " '" + utf8_encode(c) + "'";
}

namespace {

// The first character whose EUC-KR form the viewer does not read as text: glibc passes the
// C1 controls U+0080 to U+009F through as single bytes, which are no EUC-KR characters.
std::size_t first_unreadable(const std::string &utf8)
{
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned long code = 0;
        std::size_t n = utf8_decode(utf8, i, &code);
        std::string one;
        std::size_t stop = 0;
        if (n == 0 || !convert(utf8.substr(i, n), "EUC-KR", "UTF-8", &one, &stop) ||
            euckr_valid_prefix(one.data(), one.size()) != one.size())
            return i;
        i += n;
    }
    return utf8.size();
}

}  // namespace

bool euckr_of(const std::string &utf8, std::string *out, euckr_fault *fault)
{
    std::size_t bad = 0;
    bool valid = utf8_valid(utf8, &bad);
    std::size_t stop = 0;
    bool converted = valid && convert(utf8, "EUC-KR", "UTF-8", out, &stop);
    if (converted && euckr_valid_prefix(out->data(), out->size()) == out->size())
        return true;
    if (converted)
        stop = first_unreadable(utf8);
    std::size_t at = valid ? stop : bad;
    *fault = {};
    fault->character = utf8_length(utf8.substr(0, at)) + 1;
    unsigned long code = 0;
    std::size_t n = utf8_decode(utf8, at, &code);
    fault->kind = n == 0 ? text_fault_kind::not_utf8 : text_fault_kind::no_euckr;
    if (n > 0) {
        fault->code = code;
        fault->text = utf8.substr(at, n);
    } else if (at < utf8.size()) {
        fault->code = static_cast<unsigned char>(utf8[at]);
    }
    return false;
}

bool utf8_of(const std::string &euckr, std::string *out)
{
    std::size_t stop = 0;
    return convert(euckr, "UTF-8", "EUC-KR", out, &stop);
}

std::vector<euckr_fault> euckr_faults(const std::string &utf8)
{
    std::vector<euckr_fault> out;
    std::string whole;
    euckr_fault first;
    if (euckr_of(utf8, &whole, &first))
        return out;
    // Character by character only once the whole line has failed: most lines convert.
    std::size_t character = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned long code = 0;
        std::size_t n = utf8_decode(utf8, i, &code);
        character++;
        euckr_fault f;
        std::string one;
        if (n == 0 || !euckr_of(utf8.substr(i, n), &one, &f)) {
            if (n == 0) {
                f.kind = text_fault_kind::not_utf8;
                f.code = static_cast<unsigned char>(utf8[i]);
            }
            f.character = character;
            out.push_back(f);
            if (n == 0)
                break;
        }
        i += n;
    }
    return out;
}

namespace {

// A control character would garble the message: it is named by its code alone.
bool shown_as_code(unsigned long code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

std::string byte_text(unsigned long byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02lX", byte);
    return text;
}

const char CONTROL_TEXT[] = "): the viewer's files hold none";

}  // namespace

std::string describe(const euckr_fault &f)
{
    switch (f.kind) {
    case text_fault_kind::control:
        return "has a control character (" + code_text(f.code) + CONTROL_TEXT;
    case text_fault_kind::not_utf8:
        return "character " + std::to_string(f.character) + " is not UTF-8 (byte " +
               byte_text(f.code) + ")";
    case text_fault_kind::no_euckr:
        break;
    }
    std::string shown = shown_as_code(f.code) ? std::string() : "'" + f.text + "' ";
    return "character " + std::to_string(f.character) + ", " + shown + "(" + code_text(f.code) +
           "), has no EUC-KR form";
}

std::string describe_unconvertible(const euckr_fault &f)
{
    switch (f.kind) {
    case text_fault_kind::control:
        return "has a control character (" + code_text(f.code) + CONTROL_TEXT;
    case text_fault_kind::not_utf8:
        return "the byte " + byte_text(f.code) + " is not UTF-8";
    case text_fault_kind::no_euckr:
        break;
    }
    std::string shown = shown_as_code(f.code) ? std::string() : "'" + f.text + "' ";
    return shown + "(" + code_text(f.code) + ") has no EUC-KR form";
}

namespace {

// Converts the leading bytes of euckr that iconv takes; *used gets how many.
std::string iconv_prefix(const std::string &euckr, std::size_t *used)
{
    iconv_outcome r = iconv_text(euckr, "UTF-8", "EUC-KR");
    *used = r.stop;
    return r.out;
}

bool high(char c) { return static_cast<unsigned char>(c) >= 0xA1 && static_cast<unsigned char>(c) <= 0xFE; }

}  // namespace

std::size_t converted_prefix(const std::string &euckr)
{
    std::size_t used;
    iconv_prefix(euckr.substr(0, euckr_valid_prefix(euckr.data(), euckr.size())), &used);
    return used;
}

std::string display_text(const std::string &euckr)
{
    std::string out;
    std::size_t i = 0;
    while (i < euckr.size()) {
        std::string rest = euckr.substr(i);
        std::size_t used;
        out += iconv_prefix(rest.substr(0, euckr_valid_prefix(rest.data(), rest.size())), &used);
        i += used;
        // A pair of high bytes that KS X 1001 leaves empty is shown as the pair.
        std::size_t bad = i + 1 < euckr.size() && high(euckr[i]) && high(euckr[i + 1]) ? 2 : 1;
        for (std::size_t k = 0; k < bad && i < euckr.size(); k++, i++) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", static_cast<unsigned char>(euckr[i]));
            out += esc;
        }
    }
    return out;
}

std::string viewer_utf8(const std::string &euckr) { return euckr_to_utf(euckr.c_str()); }

std::vector<text_line> split_lines(const std::string &text)
{
    std::vector<text_line> lines;
    std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back({static_cast<int>(lines.size()) + 1, start, end - start});
        start = end < text.size() && text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
    }
    return lines;
}

std::string lower_ascii(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string word_shown(const std::string &record_word)
{
    std::string s = record_word;
    for (char &c : s)
        if (c == '_')
            c = ' ';
    return s;
}
