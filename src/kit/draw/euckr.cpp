// iconv wrappers that convert whole strings and refuse anything they cannot convert exactly.
#include "kit/draw/euckr.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "kit/import/text.h"

namespace {

// Turns every failure of iconv_text into an exception, so that a caller gets either a complete,
// exact conversion or no string at all. The two public functions differ only in the direction they
// pass in. A converter that cannot be opened is reported by its two encodings; troubles with the
// text itself start with what.
std::string convert(const std::string &text, const char *to, const char *from,
                    const std::string &what)
{
    iconv_outcome r = iconv_text(text, to, from);
    if (!r.opened)
        throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to +
                                 ": " + std::strerror(r.error));
    if (r.error == EILSEQ)
        throw std::runtime_error(what + ": \"" + text + "\" has no " + to + " form (byte " +
                                 std::to_string(r.stop) + ")");
    if (r.error == EINVAL)
        throw std::runtime_error(what + ": \"" + text + "\" ends inside a character");
    if (r.error != 0)
        throw std::runtime_error(what + ": iconv failed: " + std::strerror(r.error));
    // No error was raised here, yet the result is not exact: returning r.out would pass on altered
    // text unnoticed.
    if (r.inexact)
        throw std::runtime_error(what + ": \"" + text + "\" has no exact " + to + " form");
    return r.out;
}

}  // namespace

std::string to_euckr(const std::string &utf8, const std::string &what)
{
    return convert(utf8, "EUC-KR", "UTF-8", what);
}

std::string to_utf8(const std::string &euckr, const std::string &what)
{
    return convert(euckr, "UTF-8", "EUC-KR", what);
}
