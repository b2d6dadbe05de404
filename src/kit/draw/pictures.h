// The pictures of the information page: its background, the exit icon and the scroll arrows.
#pragma once

#include "kit/draw/render.h"

scratch_surface info_background();          // 480 x 272
scratch_surface exit_icon();                // 20 x 20
scratch_surface scroll_arrow(bool up);      // 16 x 16

// The kit's own k-th page picture, in the order of facts.h's page_pictures.
picture_maker kit_page_picture(int k);
