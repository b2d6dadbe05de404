// The fixed paths of the data folder, built from the data root chosen at build time.
#pragma once

extern const char data_root[];          // the data root itself, ending in "/"
extern const char catalogue_path[];     // subway/maps.txt
extern const char settings_path[];      // subway/sub_data.txt
extern const char font_path[];          // gulim.ttf
extern const char info_back_path[];     // subway/info_back.bmp
extern const char exit_icon_path[];     // subway/exit.bmp
extern const char scroll_top_path[];    // subway/scrolltop.bmp
extern const char scroll_btm_path[];    // subway/scrollbtm.bmp
