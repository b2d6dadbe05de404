// Preloaded into the desktop viewer by `subway-data view`: names the window after the folder
// shown and, for picking, turns taps on the map into positions of the 100 % picture.
//
// SUBWAY_VIEW_TITLE  the window's caption
// SUBWAY_VIEW_PICK   a file descriptor: every tap on the map is written there as ",x,y,", a
//                    line for a station table, and goes no further, so no page or menu opens;
//                    the thumbnail, the arrows and Return still move the view.
//
// The view's state is read from the viewer's own variables, which the desktop build exports.
#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "map/geometry.h"

namespace {

template <typename function>
function* real_function(const char* name) {
  void* const symbol = dlsym(RTLD_NEXT, name);
  if (!symbol) {
    std::fprintf(stderr, "view: %s not found\n", name);
    _exit(98);
  }
  return reinterpret_cast<function*>(symbol);
}

template <typename variable>
variable* viewer_variable(const char* name) {
  void* const symbol = dlsym(RTLD_DEFAULT, name);
  if (!symbol) {
    std::fprintf(stderr, "view: the viewer does not export %s\n", name);
    _exit(98);
  }
  return static_cast<variable*>(symbol);
}

// -1 when not picking.
int pick_descriptor() {
  static const int fd = [] {
    const char* value = std::getenv("SUBWAY_VIEW_PICK");
    if (!value || !*value) return -1;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(value, &end, 10);
    if (errno || *end || n < 0 || n > 1024) {
      std::fprintf(stderr, "view: SUBWAY_VIEW_PICK is not a file descriptor: %.40s\n", value);
      _exit(98);
    }
    return static_cast<int>(n);
  }();
  return fd;
}

area area_of(const SDL_Rect& r) { return {r.x, r.y, r.w, r.h}; }

void write_all(int fd, const char* bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t done = write(fd, bytes, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    bytes += done;
    n -= static_cast<std::size_t>(done);
  }
}

// True when the event is a pick, written out and kept from the viewer; title events are kept
// from it too, so the menu cannot take the view away from the map being picked on.
bool picked(const SDL_Event& event) {
  const int fd = pick_descriptor();
  if (fd < 0) return false;
  int x = 0, y = 0;
  if (event.type == SDL_MOUSEBUTTONDOWN) {
    x = event.button.x;
    y = event.button.y;
  } else if (event.type == SDL_MOUSEMOTION) {
    x = event.motion.x;
    y = event.motion.y;
  } else {
    return false;
  }
  static SDL_Rect* const thumb = viewer_variable<SDL_Rect>("thumb_rect");
  static SDL_Rect* const title = viewer_variable<SDL_Rect>("mapNameRect");
  static SDL_Rect* const view = viewer_variable<SDL_Rect>("subway_rect");
  static float* const ratio = viewer_variable<float>("map_ratio");
  static int* const shown_w = viewer_variable<int>("subway_map_w");
  static int* const shown_h = viewer_variable<int>("subway_map_h");
  if (on_thumbnail(x, y, area_of(*thumb))) return false;
  if (on_title(x, y, area_of(*title))) return true;
  if (event.type != SDL_MOUSEBUTTONDOWN) return false;
  // Beside a map smaller than the screen there is nothing to pick.
  const int on_x = view->x + x, on_y = view->y + y;
  if (on_x < 0 || on_y < 0 || on_x >= *shown_w || on_y >= *shown_h) return true;
  int px = 0, py = 0;
  tap_point(x, y, view->x, view->y, *ratio, &px, &py);
  char line[64];
  const int n = std::snprintf(line, sizeof line, ",%d,%d,\n", px, py);
  if (n > 0) write_all(fd, line, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

extern "C" {

SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
  static auto* const real = real_function<decltype(SDL_SetVideoMode)>("SDL_SetVideoMode");
  SDL_Surface* const screen = real(width, height, bpp, flags);
  const char* title = std::getenv("SUBWAY_VIEW_TITLE");
  if (screen && title) SDL_WM_SetCaption(title, title);
  return screen;
}

int SDL_PollEvent(SDL_Event* event) {
  static auto* const real = real_function<decltype(SDL_PollEvent)>("SDL_PollEvent");
  for (;;) {
    const int got = real(event);
    if (!got || !event || !picked(*event)) return got;
  }
}

}  // extern "C"
