// The station information page: its record, the viewer and the page drawing.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include "info/lines.h"

struct FILE_LIST {
    int nCount;                             // lines read + 1
    int nCurPos;                            // entry shown in the first body row
    SDL_Surface *sfBackImage;               // page background
    SDL_Surface *exit_icon;
    SDL_Surface *sfScrollTop;               // scroll-up arrow
    SDL_Surface *sfScrollBtm;               // scroll-down arrow
    SDL_Rect sfRect;                        // exit icon; also its tap area
    SDL_Rect srRetScroll;                   // thumb body as last drawn
    char szCurrDir[256];                    // unused
    RUNDATA runData[INFO_LINES];            // entry 0 is the title
};

// The modal page for one station's information file (EUC-KR path); returns when the user
// leaves it, or at once when the file cannot be opened.
void show_stationInfo(SDL_Surface *sfScreen, TTF_Font *font, const char *filename);

// Paints the whole page from pfl and presents it.
void show_draw_infos(SDL_Surface *sfScreen, TTF_Font *font, FILE_LIST *pfl);

// The same on a screen that holds the page drawn by them at position from: a step of one line
// moves what stays and paints only the rest; any other change is painted whole.
void scroll_draw_infos(SDL_Surface *sfScreen, TTF_Font *font, FILE_LIST *pfl, int from);

// Frees the body lines' pictures kept while the page is open.
void free_page_lines();

// Paints the track and thumb; returns the thumb's inner body.
SDL_Rect DrawScrollBar(SDL_Surface *sfScreen, FILE_LIST *pfl);
