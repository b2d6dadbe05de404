// Reading white-space separated fields from the data files, with every length bounded.
#pragma once

#include <cstddef>
#include <cstdio>

enum class scan_result { ok, not_a_number, end };

// Whether c is a blank between tokens, as "%s" takes them: space, \t, \n, \v, \f, \r.
bool is_blank(int c);

// Skips white space and reads one whole token of non-blank bytes, however long. Stores at
// most size - 1 bytes and a NUL; *length is the token's full length. False at end of input.
bool read_token(std::FILE *f, char *buf, std::size_t size, std::size_t *length);

// Skips white space and reads an optionally signed decimal integer as "%d" would, clamping
// values beyond int. The byte that ends the number is left unread.
scan_result read_decimal(std::FILE *f, int *value);

// Consumes the rest of the current line, its line feed included.
void skip_line(std::FILE *f);
