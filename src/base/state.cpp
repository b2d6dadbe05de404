// Definitions of the program-wide state declared in state.h.
#include "base/state.h"

SDL_Surface *screen = nullptr;
TTF_Font *defaultFont = nullptr;

char mapname[MAP_CAPACITY][MAPNAME_SIZE] = {};
char paths[MAP_CAPACITY][PATH_SIZE] = {};
bool path_unusable[MAP_CAPACITY] = {};
int map_number = 0;
int map_selector = 0;

float map_ratio = 0.0f;
float map_ratio_limit = 0.0f;
SDL_Surface *subway_map_original = nullptr;
int subway_map_w = 0;
int subway_map_h = 0;
SDL_Surface *subway_map = nullptr;
SDL_Rect subway_map_part = {0, 0, 0, 0};
SDL_Surface *thumb = nullptr;
SDL_Rect subway_rect = {0, 0, 0, 0};
SDL_Rect thumb_rect = {0, 0, 0, 0};
SDL_Rect red_rect = {0, 0, 0, 0};
SDL_Rect mapNameRect = {0, 0, 0, 0};

char st_name[STATION_TABLE][PATH_SIZE] = {};
int st_x[STATION_CAPACITY] = {};
int st_y[STATION_CAPACITY] = {};
char st_file[STATION_TABLE][PATH_SIZE] = {};
int st_number = 0;

SDL_Surface *page_title = nullptr;
TTF_Font *page_title_font = nullptr;
char page_title_text[INFO_LINE_SIZE] = {};
SDL_Surface *page_lines[PAGE_ROWS] = {};
TTF_Font *page_lines_font = nullptr;
char page_lines_text[PAGE_ROWS][INFO_LINE_SIZE] = {};

char utf8_buffer[UTF8_SIZE] = {};
bool utf8_whole = false;

volatile std::sig_atomic_t quit_requested = 0;

const SDL_Color White = {255, 255, 255, 0};
const SDL_Color Black = {0, 0, 0, 0};
const SDL_Color Blue = {0, 0, 255, 0};
const SDL_Color scScrollbar = {235, 235, 235, 0};
const SDL_Color scScrollthumb = {187, 206, 253, 0};
