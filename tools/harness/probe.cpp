// Small SDL 1.2 program for the harness tests: prints each event it reads, repaints and presents on key presses.
#include <SDL.h>
#include <SDL_ttf.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "probe_pattern.h"

// Environment switches (for the tests only):
//   HARNESS_PROBE_PRESENT=rect|rects|flip   how frames are presented (SDL_UpdateRect by default)
//   HARNESS_PROBE_RECT="X Y W H"            the rectangle of those calls (the whole screen by default)
//   HARNESS_PROBE_FULLSCREEN=1              ask for SDL_FULLSCREEN, which makes SDL flip inside SDL_SetVideoMode
//   HARNESS_PROBE_BUFFERED=1                leave stdout's buffering as the C library chose it
//   HARNESS_PROBE_EMPTY=1                   print "empty N" before each event: the polls that found nothing
//   HARNESS_PROBE_REPUSH=1                  push every SDL_USEREVENT read back, silently: the queue never empties
//   HARNESS_PROBE_CURSOR=0                  hide the pointer at start
//   HARNESS_PROBE_FONT=FILE                 render a text before each frame with this TrueType font
// A key press of TAB drains SDL's queue before presenting, like a page that throws away stale input.

namespace {

volatile sig_atomic_t quit_requested = 0;

void on_quit_signal(int) { quit_requested = 1; }

enum class present_kind { rect, rects, flip };

present_kind present_from_environment() {
  const char* const how = std::getenv("HARNESS_PROBE_PRESENT");
  if (how && std::strcmp(how, "rects") == 0) return present_kind::rects;
  if (how && std::strcmp(how, "flip") == 0) return present_kind::flip;
  return present_kind::rect;
}

bool paint(SDL_Surface* screen, int key) {
  if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) != 0) return false;
  auto* const base = static_cast<Uint8*>(screen->pixels);
  for (int y = 0; y < screen->h; ++y) {
    Uint8* const row = base + y * screen->pitch;
    for (int x = 0; x < screen->w; ++x) {
      const Uint16 value = probe::pattern(x, y, key);
      std::memcpy(row + x * 2, &value, sizeof value);
    }
  }
  if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
  return true;
}

SDL_Rect rect_from_environment(const SDL_Surface* screen) {
  SDL_Rect rect = {0, 0, 0, 0};
  int x = 0, y = 0, w = 0, h = 0;
  const char* const text = std::getenv("HARNESS_PROBE_RECT");
  if (text && std::sscanf(text, "%d %d %d %d", &x, &y, &w, &h) == 4) {
    rect = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
  } else if (std::getenv("HARNESS_PROBE_PRESENT") && std::strcmp(std::getenv("HARNESS_PROBE_PRESENT"), "rects") == 0) {
    rect = {0, 0, static_cast<Uint16>(screen->w), static_cast<Uint16>(screen->h)};
  }
  return rect;
}

// A text that names the frame to come, with bytes the harness must escape in its log.
void render_text(TTF_Font* font, int frame) {
  if (!font) return;
  const std::string text = frame == 1 ? "probe\t\\\xc3\xa9\n" : "frame " + std::to_string(frame);
  SDL_Color black = {0, 0, 0, 0};
  SDL_Surface* const picture = TTF_RenderUTF8_Blended(font, text.c_str(), black);
  if (picture) SDL_FreeSurface(picture);
}

void present(SDL_Surface* screen, present_kind how, int& frames) {
  static const SDL_Rect area = rect_from_environment(screen);
  switch (how) {
    case present_kind::rect:
      SDL_UpdateRect(screen, area.x, area.y, area.w, area.h);
      break;
    case present_kind::rects: {
      SDL_Rect copy = area;
      SDL_UpdateRects(screen, 1, &copy);
      break;
    }
    case present_kind::flip:
      SDL_Flip(screen);
      break;
  }
  ++frames;
  std::printf("frame %d\n", frames);
}

void print_event(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      std::printf("key %s %d\n", event.type == SDL_KEYDOWN ? "down" : "up", static_cast<int>(event.key.keysym.sym));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      std::printf("button %s %d %d %d\n", event.type == SDL_MOUSEBUTTONDOWN ? "down" : "up", event.button.x,
                  event.button.y, event.button.button);
      break;
    case SDL_MOUSEMOTION:
      std::printf("motion %d %d state %d\n", event.motion.x, event.motion.y, event.motion.state);
      break;
    case SDL_QUIT:
      std::printf("quit\n");
      break;
    default:
      std::printf("other %d\n", event.type);
      break;
  }
}

}  // namespace

int main() {
  if (!std::getenv("HARNESS_PROBE_BUFFERED")) std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "probe: SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  const Uint32 flags = SDL_SWSURFACE | (std::getenv("HARNESS_PROBE_FULLSCREEN") ? SDL_FULLSCREEN : 0u);
  SDL_Surface* const screen = SDL_SetVideoMode(probe::width, probe::height, 16, flags);
  if (!screen || screen->format->BytesPerPixel != 2) {
    std::fprintf(stderr, "probe: no 16-bit screen: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_quit_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  const char* const cursor = std::getenv("HARNESS_PROBE_CURSOR");
  if (cursor && std::strcmp(cursor, "0") == 0) SDL_ShowCursor(SDL_DISABLE);
  TTF_Font* font = nullptr;
  if (const char* font_path = std::getenv("HARNESS_PROBE_FONT")) {
    if (TTF_Init() != 0 || !(font = TTF_OpenFont(font_path, 12))) {
      std::fprintf(stderr, "probe: no font %s\n", font_path);
      return 1;
    }
  }
  const bool show_empty = std::getenv("HARNESS_PROBE_EMPTY") != nullptr;
  const bool repush = std::getenv("HARNESS_PROBE_REPUSH") != nullptr;

  const present_kind how = present_from_environment();
  int frames = 0;
  long empty_polls = 0;
  if (!paint(screen, 0)) return 1;
  render_text(font, frames + 1);
  present(screen, how, frames);
  for (;;) {
    if (quit_requested) {
      quit_requested = 0;
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
    SDL_Event event;
    if (!SDL_PollEvent(&event)) {
      ++empty_polls;
      continue;
    }
    if (repush && event.type == SDL_USEREVENT) {
      SDL_PushEvent(&event);
      continue;
    }
    if (show_empty) std::printf("empty %ld\n", empty_polls);
    empty_polls = 0;
    print_event(event);
    if (event.type == SDL_QUIT) break;
    if (event.type != SDL_KEYDOWN) continue;
    if (event.key.keysym.sym == SDLK_TAB) {
      int drained = 0;
      SDL_Event stale;
      while (SDL_PollEvent(&stale)) ++drained;
      std::printf("drained %d\n", drained);
    }
    if (!paint(screen, event.key.keysym.sym)) return 1;
    render_text(font, frames + 1);
    present(screen, how, frames);
  }
  if (font) TTF_CloseFont(font);
  SDL_Quit();
  return 64;
}
