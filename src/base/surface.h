// Scratch surfaces that free themselves: rendered text, loaded pictures before conversion.
#pragma once

#include <memory>

#include <SDL.h>

using scratch_surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;
