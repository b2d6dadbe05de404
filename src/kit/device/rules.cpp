// The device folder's rules on names and text, shared by import and draw.
#include "kit/device/rules.h"

#include "base/config.h"
#include "kit/base/text.h"

namespace {

// The names of the device folder's own files, at any level: a page named so would be taken
// for one of them, or hide it.
const char *const RESERVED[] = {map_picture_name, thumb_name,     station_list_name,
                                "maps.txt",      "sub_data.txt", "info_back.bmp",
                                "exit.bmp",      "scrolltop.bmp", "scrollbtm.bmp",
                                "gulim.ttf"};

}  // namespace

bool device_text(const std::string &utf8, std::string *euckr, euckr_fault *fault)
{
    std::size_t character = 0;
    for (char c : utf8) {
        unsigned char byte = static_cast<unsigned char>(c);
        character += (byte & 0xC0) != 0x80 ? 1 : 0;
        if (byte < 0x20 || byte == 0x7F) {
            *fault = {};
            fault->kind = text_fault_kind::control;
            fault->character = character;
            fault->code = byte;
            return false;
        }
    }
    return euckr_of(utf8, euckr, fault);
}

std::vector<euckr_fault> device_text_faults(const std::string &utf8)
{
    std::string euckr;
    euckr_fault first;
    if (device_text(utf8, &euckr, &first))
        return {};
    std::vector<euckr_fault> faults = euckr_faults(utf8);
    if (first.kind == text_fault_kind::control || faults.empty())
        return {first};
    return faults;
}

std::string text_fault_message(const std::string &what, const std::string &utf8,
                               const euckr_fault &fault)
{
    // A control character is not shown: it would garble the line.
    if (fault.kind == text_fault_kind::control)
        return what + " " + describe(fault);
    return what + " \"" + utf8 + "\": " + describe(fault);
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
