// Scratch surfaces that free themselves: rendered text, loaded pictures before conversion.
#pragma once

#include <memory>

#include <SDL.h>

struct surface_freer {
    void operator()(SDL_Surface *s) const { SDL_FreeSurface(s); }
};
using scratch_surface = std::unique_ptr<SDL_Surface, surface_freer>;
