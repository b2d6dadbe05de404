// Preloaded into the desktop viewer by `subway-data view`: names the window after the folder
// shown and, for picking, turns taps on the map into positions of the 100 % picture.
//
// SUBWAY_VIEW_TITLE  the window's caption
// SUBWAY_VIEW_PICK   a file descriptor: every tap on the map is written there as ",x,y,", a
//                    line for a station table, and goes no further, so no page or menu opens;
//                    the thumbnail, the arrows and Return still move the view. Each picked
//                    point is marked over the viewer's frame until the view moves; a tap that
//                    picks nothing says on standard error what it did instead.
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
#include "mark.h"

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

void write_all(int fd, const char* bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t done = write(fd, bytes, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    bytes += done;
    n -= static_cast<std::size_t>(done);
  }
}

// SDL's own function, past every other preload: the mark's own update is no frame of the
// viewer's, so the harness behind this preload does not count it.
template <typename function>
function* sdl_function(const char* name) {
  Dl_info info = {};
  void* library = nullptr;
  if (dladdr(reinterpret_cast<void*>(&SDL_GetVideoSurface), &info) && info.dli_fname)
    library = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  void* const symbol = library ? dlsym(library, name) : nullptr;
  if (!symbol) {
    std::fprintf(stderr, "view: SDL's own %s not found\n", name);
    _exit(98);
  }
  return reinterpret_cast<function*>(symbol);
}

area area_of(const SDL_Rect& r) { return {r.x, r.y, r.w, r.h}; }

// What the view shows: a mark stays only while this stays the same.
struct view_state {
  int x, y, w, h;
  float ratio;
  bool operator==(const view_state& o) const {
    return x == o.x && y == o.y && w == o.w && h == o.h && ratio == o.ratio;
  }
};

struct view_variables {
  SDL_Rect* thumb;
  SDL_Rect* title;
  SDL_Rect* view;
  float* ratio;
  int* shown_w;
  int* shown_h;
};

const view_variables& variables() {
  static const view_variables v = {
      viewer_variable<SDL_Rect>("thumb_rect"), viewer_variable<SDL_Rect>("mapNameRect"),
      viewer_variable<SDL_Rect>("subway_rect"), viewer_variable<float>("map_ratio"),
      viewer_variable<int>("subway_map_w"),     viewer_variable<int>("subway_map_h")};
  return v;
}

view_state current_view() {
  const view_variables& v = variables();
  return {v.view->x, v.view->y, *v.shown_w, *v.shown_h, *v.ratio};
}

constexpr int MOST_MARKS = 256;  // past them the oldest mark goes

struct marked_point {
  int x, y;  // on the screen
};

marked_point marks[MOST_MARKS];
int mark_count = 0, mark_next = 0;
view_state marked_view = {};

void draw_mark(SDL_Surface* screen, const marked_point& m) {
  const view_variables& v = variables();
  static mark_pixel pixels[MOST_MARK_PIXELS];
  const int n = pick_mark(m.x, m.y, screen->w, screen->h, area_of(*v.thumb), area_of(*v.title), pixels);
  const Uint32 bright = SDL_MapRGB(screen->format, 255, 0, 255);
  const Uint32 dark = SDL_MapRGB(screen->format, 0, 0, 0);
  for (int i = 0; i < n; i++) {
    SDL_Rect dot = {static_cast<Sint16>(pixels[i].x), static_cast<Sint16>(pixels[i].y), 1, 1};
    SDL_FillRect(screen, &dot, pixels[i].outline ? dark : bright);
  }
}

// Before the viewer's frame is shown: the marks over it while the view has not moved.
void mark_frame(SDL_Surface* surface) {
  SDL_Surface* const screen = SDL_GetVideoSurface();
  if (mark_count == 0 || !surface || surface != screen) return;
  if (!(current_view() == marked_view)) {
    mark_count = mark_next = 0;
    return;
  }
  for (int i = 0; i < mark_count; i++) draw_mark(screen, marks[i]);
}

void add_mark(int x, int y) {
  SDL_Surface* const screen = SDL_GetVideoSurface();
  if (!screen) return;
  const view_state now = current_view();
  if (!(now == marked_view)) mark_count = mark_next = 0;
  marked_view = now;
  marks[mark_next] = {x, y};
  mark_next = (mark_next + 1) % MOST_MARKS;
  if (mark_count < MOST_MARKS) mark_count++;
  draw_mark(screen, {x, y});
  const area shown = mark_bounds(x, y, screen->w, screen->h);
  // SDL_UpdateRect would call SDL_UpdateRects through the preloads again.
  static auto* const update = sdl_function<decltype(SDL_UpdateRects)>("SDL_UpdateRects");
  SDL_Rect part = {static_cast<Sint16>(shown.x), static_cast<Sint16>(shown.y), static_cast<Uint16>(shown.w),
                   static_cast<Uint16>(shown.h)};
  if (shown.w > 0 && shown.h > 0) update(screen, 1, &part);
}

void say(int x, int y, const char* what) {
  char line[200];
  const int n = std::snprintf(line, sizeof line, "subway-data view: the tap at (%d, %d) is %s\n", x, y, what);
  if (n > 0) write_all(STDERR_FILENO, line, n < static_cast<int>(sizeof line) ? static_cast<std::size_t>(n) : sizeof line - 1);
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
  const view_variables& v = variables();
  const bool tap = event.type == SDL_MOUSEBUTTONDOWN;
  if (on_thumbnail(x, y, area_of(*v.thumb))) {
    if (tap) say(x, y, "on the thumbnail: it moves the view, and picks nothing");
    return false;
  }
  if (on_title(x, y, area_of(*v.title))) {
    if (tap) say(x, y, "on the map's name: while picking it opens no menu, and picks nothing");
    return true;
  }
  if (!tap) return false;
  // Beside a map smaller than the screen there is nothing to pick.
  const int on_x = v.view->x + x, on_y = v.view->y + y;
  if (on_x < 0 || on_y < 0 || on_x >= *v.shown_w || on_y >= *v.shown_h) {
    say(x, y, "beside the map: it picks nothing");
    return true;
  }
  int px = 0, py = 0;
  tap_point(x, y, v.view->x, v.view->y, *v.ratio, &px, &py);
  char line[64];
  const int n = std::snprintf(line, sizeof line, ",%d,%d,\n", px, py);
  if (n > 0) write_all(fd, line, static_cast<std::size_t>(n));
  add_mark(x, y);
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

void SDL_UpdateRect(SDL_Surface* screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
  static auto* const real = real_function<decltype(SDL_UpdateRect)>("SDL_UpdateRect");
  mark_frame(screen);
  real(screen, x, y, w, h);
}

void SDL_UpdateRects(SDL_Surface* screen, int count, SDL_Rect* rects) {
  static auto* const real = real_function<decltype(SDL_UpdateRects)>("SDL_UpdateRects");
  mark_frame(screen);
  real(screen, count, rects);
}

int SDL_Flip(SDL_Surface* screen) {
  static auto* const real = real_function<decltype(SDL_Flip)>("SDL_Flip");
  mark_frame(screen);
  return real(screen);
}

int SDL_PollEvent(SDL_Event* event) {
  static auto* const real = real_function<decltype(SDL_PollEvent)>("SDL_PollEvent");
  for (;;) {
    const int got = real(event);
    if (!got || !event || !picked(*event)) return got;
  }
}

}  // extern "C"
