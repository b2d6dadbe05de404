// The catalogue's text for the kit, on the viewer's catalogue reader.
#include "kit/base/catalogue.h"

#include "catalogue/files.h"
#include "kit/bounded.h"
#include "text/scan.h"

std::string token_at(const std::string &bytes, long offset, std::size_t length)
{
    std::size_t start = static_cast<std::size_t>(offset < 0 ? 0 : offset);
    while (start < bytes.size() && is_blank(static_cast<unsigned char>(bytes[start])))
        start++;
    return start < bytes.size() ? bytes.substr(start, length) : std::string();
}

std::vector<catalogue_pair> catalogue_pairs(const std::string &bytes)
{
    std::vector<catalogue_pair> out;
    file_ptr f = memory_stream(bytes);
    if (!f)
        return out;
    catalogue_record r;
    for (;;) {
        catalogue_fate fate = read_catalogue_record(f.get(), &r);
        if (fate == catalogue_fate::end)
            break;
        catalogue_pair p;
        p.name = token_at(bytes, r.name_at, r.name_length);
        if (fate != catalogue_fate::no_prefix)
            p.prefix = token_at(bytes, r.prefix_at, r.prefix_length);
        out.push_back(p);
    }
    return out;
}

std::string catalogue_text(const std::vector<catalogue_pair> &entries)
{
    std::string text;
    for (const catalogue_pair &e : entries)
        text += e.name + (e.prefix.empty() ? "" : " " + e.prefix) + "\n";
    return text;
}
