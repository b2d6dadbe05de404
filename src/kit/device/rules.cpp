// The device folder's rules on names and text, shared by import and draw.
#include "kit/device/rules.h"

#include <cstdio>

#include "base/config.h"
#include "kit/import/text.h"

namespace {

// The names of the device folder's own files, at any level: a page named so would be taken
// for one of them, or hide it.
const char *const RESERVED[] = {map_picture_name, thumb_name,     station_list_name,
                                "maps.txt",      "sub_data.txt", "info_back.bmp",
                                "exit.bmp",      "scrolltop.bmp", "scrollbtm.bmp",
                                "gulim.ttf"};

std::string lower_ascii(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

bool device_text(const std::string &utf8, std::string *euckr, std::string *why)
{
    for (char c : utf8)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            *why = std::string("has a control character (") + code +
                   "): the viewer's files hold none";
            return false;
        }
    euckr_fault fault;
    if (euckr_of(utf8, euckr, &fault))
        return true;
    *why = describe(fault);
    return false;
}

std::vector<std::string> device_text_faults(const std::string &utf8)
{
    std::string euckr, why;
    if (device_text(utf8, &euckr, &why))
        return {};
    std::vector<euckr_fault> faults = euckr_faults(utf8);
    if (why.compare(0, 4, "has ") == 0 || faults.empty())
        return {why};
    std::vector<std::string> out;
    for (const euckr_fault &f : faults)
        out.push_back(describe(f));
    return out;
}

std::string page_name_fault(const std::string &file)
{
    bool plain = !file.empty() && file.find_first_of(" \t/\\") == std::string::npos &&
                 file[0] != '.';
    for (char c : file)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            plain = false;
    std::string key = lower_ascii(file);
    for (const char *r : RESERVED)
        if (key == r)
            plain = false;
    if (plain)
        return {};
    std::string list;
    for (const char *r : RESERVED)
        list += std::string(list.empty() ? "" : ", ") + r;
    return "must be a plain file name without blanks or control characters, not beginning "
           "with '.' and not, in any case, one of " + list;
}

std::string name_key(const std::string &disk_name) { return lower_ascii(disk_name); }
