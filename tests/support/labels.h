// Texts as the viewer draws them, rendered by the tests themselves: sizes and reference pixels.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include "support/fixture.h"

namespace fixture {

struct label_size {
    int w = 0, h = 0;
};

// The test font at the viewer's 12 points in the given style; the caller closes it.
inline TTF_Font *open_test_font(int style)
{
    if (TTF_WasInit() == 0 && TTF_Init() != 0) {
        ADD_FAILURE() << "TTF_Init: " << SDL_GetError();
        return nullptr;
    }
    TTF_Font *font = TTF_OpenFont(font_file().c_str(), 12);
    if (!font) {
        ADD_FAILURE() << "font " << font_file();
        return nullptr;
    }
    TTF_SetFontStyle(font, style);
    return font;
}

// Width of a label rendered bold from UTF-8, and the bold line height, which every label has.
inline label_size bold_label(const std::string &utf8)
{
    label_size size;
    TTF_Font *font = open_test_font(TTF_STYLE_BOLD);
    if (!font)
        return size;
    TTF_SizeUTF8(font, utf8.c_str(), &size.w, &size.h);
    size.h = TTF_FontHeight(font);
    TTF_CloseFont(font);
    return size;
}

// A text drawn in black onto a 5-6-5 area of its own size filled with background, as the viewer
// draws its labels and the menu's names.
struct text_picture {
    int w = 0, h = 0;
    std::vector<std::uint16_t> pixels;  // row by row
};

inline text_picture render_text(const std::string &utf8, int style, std::uint16_t background)
{
    text_picture out;
    TTF_Font *font = open_test_font(style);
    if (!font)
        return out;
    SDL_Color black = {0, 0, 0, 0};
    SDL_Surface *text = TTF_RenderUTF8_Blended(font, utf8.c_str(), black);
    TTF_CloseFont(font);
    if (!text) {
        ADD_FAILURE() << "cannot render " << utf8;
        return out;
    }
    SDL_Surface *area = SDL_CreateRGBSurface(SDL_SWSURFACE, text->w, text->h, 16, 0xF800, 0x07E0,
                                             0x001F, 0);
    if (!area) {
        SDL_FreeSurface(text);
        ADD_FAILURE() << "no surface";
        return out;
    }
    SDL_FillRect(area, nullptr, background);
    SDL_UpperBlit(text, nullptr, area, nullptr);
    out.w = area->w;
    out.h = area->h;
    for (int y = 0; y < area->h; y++)
        for (int x = 0; x < area->w; x++)
            out.pixels.push_back(
                static_cast<const std::uint16_t *>(area->pixels)[y * area->pitch / 2 + x]);
    SDL_FreeSurface(area);
    SDL_FreeSurface(text);
    return out;
}

// Whether the pixels that at(x, y) gives from (left, top) on are the picture's, over its height
// and its width, or only its first columns columns when that is smaller.
template <typename pixel_source>
::testing::AssertionResult shows_text(const pixel_source &at, int left, int top,
                                      const text_picture &picture, int columns = 1 << 20)
{
    if (picture.w == 0)
        return ::testing::AssertionFailure() << "nothing rendered";
    int wrong = 0;
    std::ostringstream first;
    int w = picture.w < columns ? picture.w : columns;
    for (int y = 0; y < picture.h; y++)
        for (int x = 0; x < w; x++) {
            std::uint16_t want = picture.pixels[static_cast<std::size_t>(y * picture.w + x)];
            std::uint16_t seen = at(left + x, top + y);
            if (seen != want && wrong++ == 0)
                first << " first at (" << left + x << ", " << top + y << "): 0x" << std::hex
                      << seen << " instead of 0x" << want;
        }
    if (wrong == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " of " << w * picture.h
                                         << " pixels differ;" << first.str();
}

}  // namespace fixture
