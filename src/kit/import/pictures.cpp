// Decoding with SDL_image, which reads PNG, JPEG, BMP, GIF, TGA, TIFF and more.
#include "kit/import/pictures.h"

#include <stdexcept>

#include <SDL_image.h>

surface_ptr load_flat_picture(const std::filesystem::path &file, const picture_role &role)
{
    surface_ptr picture(IMG_Load(file.c_str()));
    if (!picture)
        throw std::runtime_error(file.string() + ": cannot be read as a picture: " +
                                 IMG_GetError());
    if (picture->w < 1 || picture->h < 1 || picture->w > role.max_w || picture->h > role.max_h)
        throw std::runtime_error(file.string() + ": is " + std::to_string(picture->w) + " x " +
                                 std::to_string(picture->h) + " pixels; as " +
                                 role.device_name + " it may be at most " +
                                 std::to_string(role.max_w) + " x " +
                                 std::to_string(role.max_h));
    surface_ptr flat = new_surface(picture->w, picture->h);
    // Transparent pixels, by alpha or colour key, show the white below them.
    if (SDL_FillRect(flat.get(), nullptr, SDL_MapRGB(flat->format, 255, 255, 255)) != 0 ||
        SDL_BlitSurface(picture.get(), nullptr, flat.get(), nullptr) != 0)
        throw std::runtime_error(file.string() + ": cannot be converted: " + SDL_GetError());
    return flat;
}

bool probe_picture(const std::filesystem::path &file, long long *w, long long *h,
                   std::string *why)
{
    surface_ptr picture(IMG_Load(file.c_str()));
    if (!picture) {
        *why = IMG_GetError();
        return false;
    }
    *w = picture->w;
    *h = picture->h;
    return true;
}
