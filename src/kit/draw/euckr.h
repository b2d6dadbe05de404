// Conversion between the sources' UTF-8 and the viewer's EUC-KR, through iconv.
#pragma once

#include <string>

// The EUC-KR form of utf8; throws std::runtime_error naming what when a character has none
// or utf8 is not valid UTF-8.
std::string to_euckr(const std::string &utf8, const std::string &what);

// The UTF-8 form of euckr; throws std::runtime_error when euckr is not valid EUC-KR.
std::string to_utf8(const std::string &euckr, const std::string &what);
