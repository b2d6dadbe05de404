// The device folder's facts as the kit uses them, built on the viewer's paths and constants.
#include "kit/facts.h"

#include <cstring>

#include "base/config.h"
#include "base/paths.h"

std::string under_root(const char *viewer_path)
{
    std::size_t n = std::strlen(data_root);
    if (std::strncmp(viewer_path, data_root, n) == 0)
        return viewer_path + n;
    return viewer_path;
}

const page_picture page_pictures[4] = {
    {info_back_path, "info_back", SCREEN_W, SCREEN_H, "it is the page's background",
     "the page is cleared to white instead"},
    {exit_icon_path, "exit", SCREEN_W - EXIT_X, ARROW_UP_Y - EXIT_Y,
     "it sits at (456, 4), and a taller one would take the taps of the scroll-up arrow",
     "no exit icon is drawn; a tap within 24 x 24 pixels of (456, 4) still leaves the page"},
    {scroll_top_path, "scrolltop", ARROW_SIZE, ARROW_SIZE, "it fills the scroll bar's top end",
     "the scroll bar has no up arrow; its taps still scroll"},
    {scroll_btm_path, "scrollbtm", ARROW_SIZE, ARROW_SIZE, "it fills the scroll bar's bottom end",
     "the scroll bar has no down arrow; its taps still scroll"},
};
