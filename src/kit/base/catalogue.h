// The catalogue's text for the kit: its pairs read by the viewer's own reader, and written in
// the one form the kit writes.
#pragma once

#include <string>
#include <vector>

struct catalogue_pair {
    std::string name;    // as written, EUC-KR
    std::string prefix;  // as written; empty when the file ends after the name
};

// The token of bytes, length bytes long, whose reading began at offset (blanks ahead of it),
// as written: what the viewer's readers took in, from where they say they began.
std::string token_at(const std::string &bytes, long offset, std::size_t length);

// Every name/prefix pair of a catalogue's bytes as the viewer pairs them, those past the
// viewer's MAP_CAPACITY too.
std::vector<catalogue_pair> catalogue_pairs(const std::string &bytes);

// The catalogue of entries: "NAME PREFIX\n" each, the name alone where the prefix is empty.
std::string catalogue_text(const std::vector<catalogue_pair> &entries);
