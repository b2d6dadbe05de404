// EUC-KR text: checks on raw bytes, the conversion to UTF-8, the font's opening, drawing a string.
#pragma once

#include <cstddef>

#include <SDL.h>
#include <SDL_ttf.h>

// Bytes at the start of s[0..len) that are whole EUC-KR characters: ASCII 0x01-0x7F,
// or two bytes each in 0xA1-0xFE.
std::size_t euckr_valid_prefix(const char *s, std::size_t len);

// Longest prefix of s[0..len) of at most max bytes that does not split a two-byte character.
std::size_t euckr_cut(const char *s, std::size_t len, std::size_t max);

// Converts str into utf8_buffer and returns it; an empty string when iconv cannot be opened.
// utf8_whole tells whether all of str was converted.
char *euckr_to_utf(const char *str);

// TTF_OpenFont(path, points) with the file read by position (text.cpp); nullptr, with SDL's
// error set, when the file cannot be opened or is no font SDL_ttf reads.
TTF_Font *open_font(const char *path, int points);

// The picture DrawText would blit (nullptr when it renders to nothing); leaves font in cStyle.
SDL_Surface *RenderText(TTF_Font *font, SDL_Color scColor, const char *acMsgBuf, Uint8 cStyle);

// Draws acMsgBuf (EUC-KR) with its top-left corner at srRect's x, y; leaves font in cStyle.
int DrawText(SDL_Surface *sfScreen, TTF_Font *font, SDL_Rect *srRect, SDL_Color scColor,
             const char *acMsgBuf, Uint8 cStyle);
