// Loads bitmaps the way the viewer uses them, with SDL's reader alone or behind the viewer's
// header check, so that a memory checker run over it shows where either misbehaves.
#include <cstdio>
#include <cstring>

#include <SDL.h>
#include <SDL_rotozoom.h>

#include "base/config.h"
#include "picture/bmp.h"
#include "picture/picture.h"

namespace {

// The 32-bit copy, the screen's 5-6-5 format and a scaled copy: every use of a loaded picture.
void use_picture(SDL_Surface *picture)
{
    SDL_Surface *copy = SDL_CreateRGBSurface(0, picture->w, picture->h, 32, 0x000000FF,
                                             0x0000FF00, 0x00FF0000, 0xFF000000);
    SDL_Surface *screen = SDL_CreateRGBSurface(0, SCREEN_W, SCREEN_H, 16, 0xF800, 0x07E0,
                                               0x001F, 0);
    if (copy && screen) {
        SDL_SetAlpha(copy, 0, 255);
        SDL_UpperBlit(picture, nullptr, copy, nullptr);
        SDL_UpperBlit(picture, nullptr, screen, nullptr);
        SDL_UpperBlit(copy, nullptr, screen, nullptr);
        SDL_Surface *small = zoomSurface(copy, 0.5, 0.5, SMOOTHING_ON);
        if (small)
            SDL_FreeSurface(small);
    }
    if (copy)
        SDL_FreeSurface(copy);
    if (screen)
        SDL_FreeSurface(screen);
}

}  // namespace

int main(int argc, char **argv)
{
    bool checked = argc > 1 && std::strcmp(argv[1], "--checked") == 0;
    int first = checked ? 2 : 1;
    if (argc <= first) {
        std::fprintf(stderr, "usage: badbmp_probe [--checked] FILE...\n");
        return 2;
    }
    for (int i = first; i < argc; i++) {
        SDL_ClearError();
        SDL_Surface *picture;
        if (checked) {
            bmp_header seen;
            picture = load_picture(argv[i], PITCH_MAX / 4, MAP_SIDE_MAX, &seen);
        } else {
            picture = SDL_LoadBMP(argv[i]);
        }
        if (!picture) {
            std::printf("%s: refused: %s\n", argv[i], SDL_GetError());
            continue;
        }
        std::printf("%s: loaded %d x %d, %d bits\n", argv[i], picture->w, picture->h,
                    picture->format->BitsPerPixel);
        use_picture(picture);
        SDL_FreeSurface(picture);
    }
    return 0;
}
