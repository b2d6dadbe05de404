// The device folder's rules on names and text, shared by import and draw.
#include "kit/device/rules.h"

#include <cstdio>
#include <map>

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

std::string folder_name_fault(const std::string &name)
{
    if (name.empty())
        return "is empty";
    const char *allowed = "only letters a-z and A-Z, digits, '_', '-' and '.': the viewer opens "
                          "the picture under the EUC-KR name and the pages under the UTF-8 one";
    for (std::size_t i = 0, k = 1; i < name.size(); k++) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '.';
        unsigned long code = c;
        std::size_t n = c < 0x80 ? 1 : utf8_decode(name, i, &code);
        if (n == 0) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "\\x%02x", c);
            return std::string("byte ") + std::to_string(i + 1) + ", " + byte +
                   ", is no UTF-8 character; a folder name holds " + allowed;
        }
        if (!ok)
            return "character " + std::to_string(k) + ", '" + name.substr(i, n) + "' (" +
                   code_text(code) + "), is not allowed: " + allowed;
        i += n;
    }
    if (name[0] == '.' || name[0] == '-')
        return "may not begin with '.' or '-'";
    std::string key = lower_ascii(name);
    for (const char *r : RESERVED)
        if (key == r)
            return std::string("is the name of the device's own file ") + r +
                   " (in any case), which the folder would take the place of";
    return {};
}

namespace {

finding at(const origin &o, const std::string &message)
{
    finding f;
    f.path = o.file;
    f.line = o.line;
    f.column = o.column;
    f.message = message;
    return f;
}

place place_of(const origin &o) { return {o.file, o.line, o.column}; }

void station_rules(const device_map &m, std::vector<finding> &out)
{
    std::map<std::string, std::size_t> page_of;  // the device's form of a page name -> station
    for (std::size_t k = 0; k < m.stations.size(); k++) {
        const device_station &s = m.stations[k];
        std::string name;
        if (!utf8_of(s.name, &name))
            name = s.name;
        if (k == static_cast<std::size_t>(STATION_CAPACITY))
            out.push_back(at(s.from, "more than " + std::to_string(STATION_CAPACITY) +
                                         " stations; the viewer reads only the first " +
                                         std::to_string(STATION_CAPACITY)));
        if (s.name.size() > static_cast<std::size_t>(PATH_SIZE - 1))
            out.push_back(at(s.from, "station name \"" + name + "\" is longer than " +
                                         std::to_string(PATH_SIZE - 1) + " bytes in EUC-KR"));
        if (m.w > 0 && m.h > 0 && (s.x < 0 || s.y < 0 || s.x >= m.w || s.y >= m.h))
            out.push_back(at(s.from, "station \"" + name + "\" at " + std::to_string(s.x) +
                                         ", " + std::to_string(s.y) + " is outside the " +
                                         std::to_string(m.w) + " x " + std::to_string(m.h) +
                                         " map picture"));
        std::string file;
        if (!utf8_of(s.file, &file))
            file = s.file;
        std::string fault = page_name_fault(file);
        if (!fault.empty()) {
            out.push_back(at(s.from, "page file name \"" + file + "\" " + fault));
            continue;
        }
        if (m.prefix.size() + s.file.size() > static_cast<std::size_t>(PATH_SIZE - 1))
            out.push_back(at(s.from, "the page's path " + m.prefix + file + " is longer than " +
                                         std::to_string(PATH_SIZE - 1) + " bytes in EUC-KR"));
        auto seen = page_of.emplace(name_key(file), k);
        const device_station &first = m.stations[seen.first->second];
        if (!seen.second && first.file != s.file) {
            std::string other;
            if (!utf8_of(first.file, &other))
                other = first.file;
            finding f = at(s.from, "page files \"" + other + "\" and \"" + file +
                                       "\" have one name on the device");
            f.related.push_back(place_of(first.from));
            out.push_back(f);
        }
    }
}

}  // namespace

std::vector<finding> device_rules(const device_folder &folder)
{
    std::vector<finding> out;
    if (folder.maps.empty() && folder.catalogue_read)
        out.push_back(at(folder.catalogue_from, "names no map: the viewer needs one at least"));
    std::map<std::string, std::size_t> folder_of;  // a folder's name on the FAT card -> map
    for (std::size_t k = 0; k < folder.maps.size(); k++) {
        const device_map &m = folder.maps[k];
        if (k == static_cast<std::size_t>(MAP_CAPACITY))
            out.push_back(at(m.from, "more than " + std::to_string(MAP_CAPACITY) +
                                         " maps; the viewer reads only the first " +
                                         std::to_string(MAP_CAPACITY)));
        std::string fault = folder_name_fault(m.folder);
        if (!fault.empty())
            out.push_back(at(m.from, "folder \"" + m.folder + "\": " + fault));
        auto seen = folder_of.emplace(lower_ascii(m.folder), k);
        if (!seen.second) {
            const device_map &first = folder.maps[seen.first->second];
            finding f = at(m.from, first.folder == m.folder
                                       ? "folder \"" + m.folder + "\": named twice in the "
                                         "catalogue"
                                       : "folder \"" + m.folder + "\" is the folder \"" +
                                             first.folder + "\" on the device, whose FAT card "
                                             "takes names that differ only in case for one: "
                                             "give another name");
            f.related.push_back(place_of(first.from));
            out.push_back(f);
        }
        if (fault.empty() && m.prefix.size() > static_cast<std::size_t>(PREFIX_MAX))
            out.push_back(at(m.from, "folder \"" + m.folder + "\": the catalogue prefix " +
                                         m.prefix + " is longer than " +
                                         std::to_string(PREFIX_MAX) + " bytes"));
        std::string name;
        if (!utf8_of(m.name, &name))
            name = m.name_shown;
        const origin &named = m.name_from.file.empty() ? m.from : m.name_from;
        if (m.name.find_first_of(" \t\n\v\f\r") != std::string::npos)
            out.push_back(at(named, "map name \"" + name + "\" has a blank: the catalogue "
                                         "separates its words by blanks (write it without, e.g. "
                                         "with '_')"));
        else if (m.name.size() > static_cast<std::size_t>(MAPNAME_SIZE - 1))
            out.push_back(at(named, "map name \"" + name + "\" is " +
                                         std::to_string(m.name.size()) +
                                         " bytes in EUC-KR; the viewer keeps " +
                                         std::to_string(MAPNAME_SIZE - 1)));
        station_rules(m, out);
    }
    return out;
}
