// Constants of the viewer: the screen, the tables, the steps and the colours.
#pragma once

// screen
constexpr int SCREEN_W = 480;               // device screen width
constexpr int SCREEN_H = 272;               // device screen height
constexpr int SCREEN_BPP = 16;              // 5-6-5 pixels
constexpr int FONT_POINTS = 12;             // the one font size

// tables
constexpr int MAP_CAPACITY = 21;            // catalogue entries
constexpr int MAPNAME_SIZE = 80;            // a map name and its NUL
constexpr int PATH_SIZE = 256;              // any file path and its NUL
constexpr int PREFIX_MAX = 240;             // longest usable folder prefix
constexpr int STATION_CAPACITY = 256;       // stations per map
constexpr int STATION_TABLE = 512;          // rows of the name and file tables
constexpr int UTF8_SIZE = 512;              // conversion buffer and its NUL
constexpr int LABEL_SIZE = 80;              // zoom label text
constexpr int INFO_LINES = 1024;            // line table of the information page
constexpr int INFO_LINE_SIZE = 128;         // one line and its NUL
constexpr int SETTINGS_SIZE = 4096;         // bytes of the settings file looked at

// a map's files, in the folder its catalogue prefix names
constexpr char map_picture_name[] = "subway.bmp";
constexpr char thumb_name[] = "thumb.bmp";
constexpr char station_list_name[] = "stationlist.txt";

// map view
constexpr int PAN_STEP = 20;                // pixels of the shown picture per arrow key
constexpr double ZOOM_STEP = 0.1;           // subtracted per Return
constexpr double ZOOM_LOWEST = 0.1;         // below this the zoom wraps to 100 %
constexpr int THUMB_BOX_W = 120;            // a made thumbnail fits this box
constexpr int THUMB_BOX_H = 65;
constexpr int STATION_REACH = 7;            // a tap hits a station closer than this
constexpr int MAP_SIDE_MAX = 32767;         // signed 16-bit viewport offsets
constexpr int PITCH_MAX = 65535;            // surface rows are addressed by a 16-bit pitch
constexpr int MAP_WIDTH_MAX = PITCH_MAX / 4; // widest map: rows of its 32-bit copy
constexpr int LABEL_GAP = 4;                // columns between the title and zoom labels
constexpr int READ_BUFFER_SIZE = 65536;     // a bitmap is read a block of this size at a time
constexpr int MMAP_THRESHOLD = 128 * 1024;  // allocations from this size on are mapped alone

// raw 5-6-5 pixel values
constexpr unsigned MARKER_PIXEL = 0xF800;   // red viewport marker
constexpr unsigned FRAME_PIXEL = 0x0000;    // black thumbnail frame
constexpr unsigned LABEL_PIXEL = 0xFF00;    // golden yellow title and zoom labels
constexpr unsigned MENU_PIXEL = 0xFFF0;     // pale yellow map menu
constexpr unsigned PLACEHOLDER_RGB = 0xD8D8D8; // a map that could not be loaded

// information page
constexpr int PAGE_ROWS = 12;               // body rows per page
constexpr int EXIT_X = 456;                 // exit icon's corner
constexpr int EXIT_Y = 4;
constexpr int EXIT_FALLBACK = 24;           // exit tap size when the icon is missing
constexpr int SCROLL_X = 460;               // scroll bar column, 16 wide
constexpr int SCROLL_W = 16;
constexpr int SCROLL_RIGHT = 476;           // last column a tap counts in
constexpr int ARROW_UP_Y = 27;              // scroll-up arrow rows 27..43
constexpr int ARROW_DOWN_Y = 252;           // scroll-down arrow rows 252..268
constexpr int ARROW_SIZE = 16;
constexpr int TRACK_Y = 43;                 // track rows 43..251
constexpr int TRACK_H = 209;
constexpr int TEXT_X = 16;                  // text column
constexpr int TITLE_Y = 6;
constexpr int BODY_Y = 28;                  // first body row
constexpr int ROW_H = 20;
constexpr int TEXT_W = 440;
