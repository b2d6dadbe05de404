// The fixed paths, from the SUBWAY_DATA_ROOT string that the build defines for each executable.
#include "base/paths.h"

#ifndef SUBWAY_DATA_ROOT
#error "SUBWAY_DATA_ROOT must be defined as a string ending in /"
#endif

const char data_root[] = SUBWAY_DATA_ROOT;
const char catalogue_path[] = SUBWAY_DATA_ROOT "subway/maps.txt";
const char settings_path[] = SUBWAY_DATA_ROOT "subway/sub_data.txt";
const char font_path[] = SUBWAY_DATA_ROOT "gulim.ttf";
const char info_back_path[] = SUBWAY_DATA_ROOT "subway/info_back.bmp";
const char exit_icon_path[] = SUBWAY_DATA_ROOT "subway/exit.bmp";
const char scroll_top_path[] = SUBWAY_DATA_ROOT "subway/scrolltop.bmp";
const char scroll_btm_path[] = SUBWAY_DATA_ROOT "subway/scrollbtm.bmp";
