// UTF-8 source text: strict decoding, and its EUC-KR form or the first character that has none.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The code point of the strict UTF-8 sequence at s[i] and its length; 0 when none starts
// there (a stray byte, an overlong form, a surrogate, a value past U+10FFFF, a cut sequence).
std::size_t utf8_decode(const std::string &s, std::size_t i, unsigned long *code);

// Whether s is strict UTF-8; *bad gets the offset of the first byte that is not.
bool utf8_valid(const std::string &s, std::size_t *bad);

// Code points in s, which must be strict UTF-8.
std::size_t utf8_length(const std::string &s);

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

struct euckr_fault {
    std::size_t character = 0;          // 1-based, counted in characters
    unsigned long code = 0;
    std::string text;                   // the character itself, UTF-8
    bool invalid_utf8 = false;          // not even UTF-8 there
};

// The EUC-KR form of utf8; false with *fault when a character has none.
bool euckr_of(const std::string &utf8, std::string *out, euckr_fault *fault);

// Every character of utf8 without an EUC-KR form, in order; past a byte that is not UTF-8
// nothing more is told (the characters after it cannot be counted).
std::vector<euckr_fault> euckr_faults(const std::string &utf8);

// The UTF-8 form of EUC-KR text, as the viewer converts it; false when it is not EUC-KR.
bool utf8_of(const std::string &euckr, std::string *out);

// "character 3, '똠' (U+B620), has no EUC-KR form", or what else is wrong there.
std::string describe(const euckr_fault &fault);

// The same without the character's place, for a finding that gives it as its column:
// "'똠' (U+B620) has no EUC-KR form".
std::string describe_unconvertible(const euckr_fault &fault);
