// iconv wrappers that convert whole strings and refuse anything they cannot convert exactly.
#include "kit/draw/euckr.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <iconv.h>

namespace {

// One conversion descriptor for the whole call, closed whatever happens.
class iconv_handle {
public:
    iconv_handle(const char *to, const char *from) : cd_(iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to +
                                     ": " + std::strerror(errno));
    }
    ~iconv_handle() { iconv_close(cd_); }
    iconv_handle(const iconv_handle &) = delete;
    iconv_handle &operator=(const iconv_handle &) = delete;
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

std::string convert(const std::string &text, const char *to, const char *from,
                    const std::string &what)
{
    iconv_handle cd(to, from);
    std::vector<char> in(text.begin(), text.end());
    std::vector<char> out(text.size() * 4 + 16);
    char *in_ptr = in.data();
    std::size_t in_left = in.size();
    char *out_ptr = out.data();
    std::size_t out_left = out.size();
    while (in_left > 0) {
        std::size_t r = iconv(cd.get(), &in_ptr, &in_left, &out_ptr, &out_left);
        if (r == static_cast<std::size_t>(-1)) {
            std::size_t at = static_cast<std::size_t>(in_ptr - in.data());
            if (errno == EILSEQ)
                throw std::runtime_error(what + ": \"" + text + "\" has no " + to +
                                         " form (byte " + std::to_string(at) + ")");
            if (errno == EINVAL)
                throw std::runtime_error(what + ": \"" + text + "\" ends inside a character");
            throw std::runtime_error(what + ": iconv failed: " + std::strerror(errno));
        }
        // glibc reports characters it had to approximate in r; there must be none.
        if (r != 0)
            throw std::runtime_error(what + ": \"" + text + "\" has no exact " + to + " form");
    }
    return std::string(out.data(), static_cast<std::size_t>(out_ptr - out.data()));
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
