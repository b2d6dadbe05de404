// Program-wide state: every variable that more than one routine touches, by subsystem.
#pragma once

#include <csignal>

#include <SDL.h>
#include <SDL_ttf.h>

#include "base/config.h"

// display and font
extern SDL_Surface *screen;                        // the 480 x 272 x 16 video surface
extern TTF_Font *defaultFont;                      // gulim.ttf at 12 points, the only font

// map catalogue, read once at start-up
extern char mapname[MAP_CAPACITY][MAPNAME_SIZE];   // display names, EUC-KR
extern char paths[MAP_CAPACITY][PATH_SIZE];        // folder prefixes, ending in "/"
extern bool path_unusable[MAP_CAPACITY];           // prefix too long to build a path from
extern int map_number;                             // entries read, 0 to 21
extern int map_selector;                           // index of the current map

// view state of the current map
extern float map_ratio;                            // zoom factor, 1.0 is 100 %
extern float map_ratio_limit;                      // smallest factor still covering the screen
extern SDL_Surface *subway_map_original;           // the map at 100 %: 24-bit pixels and 1-, 4-
                                                   // and 8-bit indices as loaded, any other
                                                   // layout in a 32-bit copy
extern int subway_map_w;                           // the map scaled by map_ratio: its size
extern int subway_map_h;
extern SDL_Surface *subway_map;                    // the part of the scaled map the view shows, one
                                                   // screen in the screen's format (map/view.cpp)
extern SDL_Rect subway_map_part;                   // where that part lies; w 0 while it holds none
extern SDL_Surface *thumb;                         // overview thumbnail
extern SDL_Rect subway_rect;                       // viewport in pixels of the shown picture
extern SDL_Rect thumb_rect;                        // thumbnail on the screen, top right
extern SDL_Rect red_rect;                          // viewport marker over the thumbnail
extern SDL_Rect mapNameRect;                       // title label; also the menu's row height

// stations of the current map
extern char st_name[STATION_TABLE][PATH_SIZE];     // names as read, EUC-KR
extern int st_x[STATION_CAPACITY];                 // positions in pixels of the 100 % map
extern int st_y[STATION_CAPACITY];
extern char st_file[STATION_TABLE][PATH_SIZE];     // prefix + information file name, EUC-KR
extern int st_number;                              // stations read, at most 256

// information page
extern SDL_Surface *page_title;                    // its title as rendered, kept while it is open
extern TTF_Font *page_title_font;                  // the font it was rendered with, or none
extern char page_title_text[INFO_LINE_SIZE];       // and its line
extern SDL_Surface *page_lines[PAGE_ROWS];         // body lines as rendered, line i in slot
                                                   // i % PAGE_ROWS, kept while the page is open
extern TTF_Font *page_lines_font;                  // the font they were rendered with, or none
extern char page_lines_text[PAGE_ROWS][INFO_LINE_SIZE]; // and their lines

// text conversion
extern char utf8_buffer[UTF8_SIZE];                // result of the latest euckr_to_utf
extern bool utf8_whole;                            // that result holds all of its input

// quit requests by signal
extern volatile std::sig_atomic_t quit_requested;  // set by SIGINT/SIGTERM, read by poll_event

// colours, fourth byte 0
extern const SDL_Color White;                      // scroll thumb outline
extern const SDL_Color Black;                      // ordinary text
extern const SDL_Color Blue;                       // headings of the information page
extern const SDL_Color scScrollbar;                // scroll bar track
extern const SDL_Color scScrollthumb;              // scroll thumb body
