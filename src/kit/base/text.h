// The kit's text: strict UTF-8 both ways, EUC-KR through iconv and through the viewer's own
// conversion, code points, faults by kind and the one way a character is named in a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The code point of the strict UTF-8 sequence at s[i] and its length; 0 when none starts
// there (a stray byte, an overlong form, a surrogate, a value past U+10FFFF, a cut sequence).
std::size_t utf8_decode(const std::string &s, std::size_t i, unsigned long *code);

// The UTF-8 form of code point c (at most U+10FFFF).
std::string utf8_encode(std::uint32_t c);

// Whether s is strict UTF-8; *bad gets the offset of the first byte that is not.
bool utf8_valid(const std::string &s, std::size_t *bad);

// Code points in s, which must be strict UTF-8.
std::size_t utf8_length(const std::string &s);

// The code points of UTF-8 text; a stray byte stands for itself.
std::vector<std::uint32_t> code_points(const std::string &utf8);

// "U+AC00": a code point as every message gives it.
std::string code_text(unsigned long code);

// "U+AC00 '가'" for a message; a control character is named, not shown.
std::string describe_character(std::uint32_t c);

// One iconv conversion of the whole of text, and where and why it stopped.
struct iconv_outcome {
    bool opened = false;            // iconv took the pair of codes
    std::string out;                // the conversion of the bytes before stop
    std::size_t stop = 0;           // input bytes converted
    int error = 0;                  // errno of iconv_open or of a stop before the end, else 0
    bool inexact = false;           // glibc approximated a character with no exact form
    bool whole() const { return opened && error == 0 && !inexact; }
};
iconv_outcome iconv_text(const std::string &text, const char *to, const char *from);

enum class text_fault_kind {
    no_euckr,   // a character without an EUC-KR form
    not_utf8,   // a byte that begins no UTF-8 character
    control,    // a control character (NUL among them), which the viewer's files hold none of
};

struct euckr_fault {
    text_fault_kind kind = text_fault_kind::no_euckr;
    std::size_t character = 0;          // 1-based, counted in characters
    unsigned long code = 0;             // the code point; the byte when not UTF-8
    std::string text;                   // the character itself, UTF-8
};

// The EUC-KR form of utf8; false with *fault when a character has none.
bool euckr_of(const std::string &utf8, std::string *out, euckr_fault *fault);

// Every character of utf8 without an EUC-KR form, in order; past a byte that is not UTF-8
// nothing more is told (the characters after it cannot be counted).
std::vector<euckr_fault> euckr_faults(const std::string &utf8);

// The UTF-8 form of EUC-KR text through iconv; false when it is not EUC-KR.
bool utf8_of(const std::string &euckr, std::string *out);

// "character 3, '똠' (U+B620), has no EUC-KR form", or what else is wrong there.
std::string describe(const euckr_fault &fault);

// The same without the character's place, for a finding that gives it as its column:
// "'똠' (U+B620) has no EUC-KR form".
std::string describe_unconvertible(const euckr_fault &fault);

// Leading bytes of euckr that the viewer converts: whole characters of KS X 1001.
std::size_t converted_prefix(const std::string &euckr);

// UTF-8 for a message: the whole EUC-KR characters converted, any other byte as \xNN.
std::string display_text(const std::string &euckr);

// UTF-8 of an EUC-KR string through the viewer's own conversion.
std::string viewer_utf8(const std::string &euckr);

// One line of a text file: its 1-based number and its bytes, without the line end.
struct text_line {
    int number = 0;
    std::size_t start = 0;   // offset in the text
    std::size_t length = 0;
};

// The lines of a source text: each ends at "\n", "\r\n" or a lone "\r" (as old Mac editors
// save); a last line without an end is a line, an empty text has none. A UTF-8 byte order mark
// opening the text is no part of the first line.
std::vector<text_line> split_lines(const std::string &text);

// s with the ASCII capitals made small, as the device's FAT file system compares names.
std::string lower_ascii(std::string s);

// A station's name or label row of draw's records as the viewer shows it: records are split
// at blanks, so an underscore in one stands for a blank (the station list, split at blanks
// too, keeps the underscore).
std::string word_shown(const std::string &record_word);
