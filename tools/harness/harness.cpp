// Preloaded into the viewer under SDL's dummy video driver: counts and logs presented frames, feeds scripted input, saves screens.
#include <SDL.h>
#include <SDL_ttf.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Exit statuses of the harness itself, distinct from the viewer's own 64.
constexpr int status_io_error = 97;
// Covers every set-up failure: a script that cannot be read or parsed, a frame log that cannot be
// opened, and a bad SUBWAY_HARNESS_TIMEOUT.
constexpr int status_script_error = 98;
// Used by check_timeout() when neither a frame nor a script step has come for timeout_seconds.
constexpr int status_timeout = 99;

// push, idle and fill are carried out in run_ready_steps(), because they touch the queue or can
// hold back later steps; the others go through run_step(). A new kind needs a place in one of the
// two.
enum class step_kind { push, raise_signal, save, saveall_on, saveall_off, idle, fill, expect_exit };

// One parsed script action. Which of the later fields count depends on kind: event for push,
// signal_number for raise_signal, polls for idle, path for save and saveall.
struct step {
  long frame = 1;  // runs once this frame has been presented
  step_kind kind = step_kind::push;
  SDL_Event event{};
  int signal_number = 0;
  long polls = 0;  // idle: empty polls to wait for
  std::string path;
};

// The one mutable record shared by the script runner and the SDL wrappers. Steps before next are
// done; steps[next] is the one waiting, whether for its frame, for queue room or for empty polls.
struct harness_state {
  bool scripted = false;
  // Ordered by frame, which the parser enforces; run_ready_steps() relies on it by looking no
  // further than steps[next].
  std::vector<step> steps;
  std::size_t next = 0;
  bool blocked = false;  // an event did not fit in SDL's queue; retried from SDL_PollEvent
  long idle_left = 0;    // an idle step is waiting for this many more empty polls
  long frames = 0;
  // -1 means no frame log was asked for, and write_log() then does nothing.
  int log_fd = -1;
  double timeout_seconds = 10;
  // Monotonic seconds at the last presented frame or completed step, so the timeout measures a
  // standstill and not the length of the run.
  double last_progress = 0;
  // Wrapping round does no harm, since just the low eight bits are looked at.
  unsigned polls = 0;
  int presenting = 0;  // nesting of present calls; SDL's own calls run inside ours
  // Empty while saveall is off; otherwise each counted frame is saved into this folder.
  std::string saveall_dir;
};

// Never destroyed: SDL's atexit clean-up may still present or poll after static destructors.
harness_state& state() {
  static harness_state* const instance = new harness_state;
  return *instance;
}

// Ends the process from wherever it is called, including inside a present or poll. stdio is
// flushed first because _exit() does not do it; _exit() also skips atexit handlers and static
// destructors, so SDL's clean-up cannot re-enter the wrappers below.
[[noreturn]] void fail(int status, const std::string& message) {
  std::fflush(nullptr);
  const std::string line = "harness: " + message + "\n";
  if (write(STDERR_FILENO, line.data(), line.size()) < 0) {
    // nothing left to report to
  }
  _exit(status);
}

// Monotonic, so setting the system clock during a run can neither trigger nor delay a timeout. The
// value means something only as a difference.
double now_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// ---- script parsing ----

[[noreturn]] void script_error(int line, const std::string& what) {
  fail(status_script_error, "line " + std::to_string(line) + ": " + what);
}

// Accepts text only if all of it is one decimal number within low..high: "12x", "+5", "" and
// numbers too big for a long are refused. value is left alone on failure, so callers can report
// the word they were given.
bool parse_long(const std::string& text, long low, long high, long& value) {
  long parsed = 0;
  const char* const end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, parsed);
  if (result.ec != std::errc() || result.ptr != end || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

struct key_name {
  const char* name;
  SDLKey key;
};

// The names a script may use. Other keys are given by their SDL keysym number, so a row added here
// is a convenience and not a requirement.
constexpr key_name key_names[] = {
    {"left", SDLK_LEFT}, {"right", SDLK_RIGHT},   {"up", SDLK_UP},         {"down", SDLK_DOWN},
    {"return", SDLK_RETURN}, {"tab", SDLK_TAB}, {"escape", SDLK_ESCAPE}, {"space", SDLK_SPACE},
};

// The event starts zeroed, so the scancode and unicode fields stay 0; a program that reads typed
// text from keysym.unicode gets none from scripted keys.
SDL_Event key_event(bool pressed, SDLKey key) {
  SDL_Event event{};
  event.key.type = static_cast<Uint8>(pressed ? SDL_KEYDOWN : SDL_KEYUP);
  event.key.state = static_cast<Uint8>(pressed ? SDL_PRESSED : SDL_RELEASED);
  event.key.keysym.sym = key;
  event.key.keysym.mod = KMOD_NONE;
  return event;
}

SDL_Event button_event(bool pressed, Uint16 x, Uint16 y) {
  SDL_Event event{};
  event.button.type = static_cast<Uint8>(pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP);
  event.button.state = static_cast<Uint8>(pressed ? SDL_PRESSED : SDL_RELEASED);
  event.button.button = SDL_BUTTON_LEFT;
  event.button.x = x;
  event.button.y = y;
  return event;
}

// buttons is the mask of buttons held during the move, not a button number. The relative fields
// xrel and yrel stay 0, so only the absolute position carries information.
SDL_Event motion_event(Uint16 x, Uint16 y, Uint8 buttons) {
  SDL_Event event{};
  event.motion.type = SDL_MOUSEMOTION;
  event.motion.state = buttons;
  event.motion.x = x;
  event.motion.y = y;
  return event;
}

// Strips the blanks that stream extraction also skips, apart from '\n', which getline has already
// removed. That includes '\r', so scripts with CRLF line ends work. A line of blanks gives an
// empty string.
std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\v\f");
  if (first == std::string::npos) return std::string();
  const auto last = text.find_last_not_of(" \t\r\v\f");
  return text.substr(first, last - first + 1);
}

// Turns the script text into a flat list of steps, each stamped with the latest "frame N" before
// it. Any mistake ends the process through script_error(), so the caller never sees a half-parsed
// script.
class script_parser {
 public:
  // Good for one call per parser: the steps are moved out, and the line number and current frame
  // are not reset.
  std::vector<step> parse(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      // Blank and comment lines are counted too, so the number in an error message matches the one
      // an editor shows.
      ++line_number_;
      const auto hash = line.find('#');
      // Cut before the words are split, so a '#' starts a comment anywhere, and no path in a
      // script can contain one.
      if (hash != std::string::npos) line.erase(hash);
      parse_line(line);
    }
    return std::move(steps_);
  }

 private:
  void parse_line(const std::string& line) {
    std::istringstream word_stream(line);
    std::vector<std::string> words{std::istream_iterator<std::string>(word_stream),
                                   std::istream_iterator<std::string>()};
    // Comes before the ended_ check, so blank lines and comments may still follow "exit".
    if (words.empty()) return;
    if (ended_) error("nothing may follow exit");
    const std::string& name = words[0];
    // Paths keep inner spaces: everything after the step name.
    const std::string rest = trim(trim(line).substr(name.size()));

    if (name == "frame") {
      arguments(words, 1, "a frame number");
      long number = 0;
      if (!parse_long(words[1], 1, 1000000000L, number)) error("bad frame number '" + words[1] + "'");
      // Equal numbers are allowed, smaller ones are not: after "frame 5", a "frame 3" would leave
      // its steps stuck behind ones released later.
      if (number < frame_) error("frame " + words[1] + " comes after frame " + std::to_string(frame_));
      frame_ = number;
    } else if (name == "key" || name == "keydown" || name == "keyup") {
      arguments(words, 1, "a key name or number");
      const SDLKey key = parse_key(words[1]);
      // "key" passes both tests and queues a press and then a release; "keydown" and "keyup" each
      // pass one. The same pattern serves tap, down and up.
      if (name != "keyup") add_event(key_event(true, key));
      if (name != "keydown") add_event(key_event(false, key));
    } else if (name == "tap" || name == "down" || name == "up") {
      arguments(words, 2, "X and Y");
      const Uint16 x = coordinate(words[1]);
      const Uint16 y = coordinate(words[2]);
      if (name != "up") add_event(button_event(true, x, y));
      if (name != "down") add_event(button_event(false, x, y));
    } else if (name == "motion" || name == "drag") {
      arguments(words, 2, "X and Y");
      const Uint16 x = coordinate(words[1]);
      const Uint16 y = coordinate(words[2]);
      // SDL_BUTTON() turns the button number into its bit in the mask, here 1, so a drag looks
      // like movement with the left button held.
      add_event(motion_event(x, y, static_cast<Uint8>(name == "drag" ? SDL_BUTTON(SDL_BUTTON_LEFT) : 0)));
    } else if (name == "quit") {
      arguments(words, 0, "");
      SDL_Event event{};
      event.quit.type = SDL_QUIT;
      add_event(event);
    } else if (name == "signal") {
      arguments(words, 1, "TERM or INT");
      step s = make(step_kind::raise_signal);
      if (words[1] == "TERM") {
        s.signal_number = SIGTERM;
      } else if (words[1] == "INT") {
        s.signal_number = SIGINT;
      } else {
        error("unknown signal '" + words[1] + "' (TERM or INT)");
      }
      steps_.push_back(s);
    } else if (name == "save") {
      if (rest.empty()) error("save needs a path");
      step s = make(step_kind::save);
      s.path = rest;
      steps_.push_back(s);
    } else if (name == "saveall") {
      if (rest.empty()) error("saveall needs a folder or 'off'");
      // The word "off" is reserved; a folder of that name has to be written another way, such as
      // "./off".
      step s = make(rest == "off" ? step_kind::saveall_off : step_kind::saveall_on);
      s.path = rest;
      steps_.push_back(s);
    } else if (name == "idle") {
      arguments(words, 1, "a number of empty polls");
      step s = make(step_kind::idle);
      if (!parse_long(words[1], 1, 1000000000L, s.polls)) error("bad number of polls '" + words[1] + "'");
      steps_.push_back(s);
    } else if (name == "fill") {
      arguments(words, 0, "");
      steps_.push_back(make(step_kind::fill));
    } else if (name == "exit") {
      arguments(words, 0, "");
      steps_.push_back(make(step_kind::expect_exit));
      // The step itself does nothing when it runs. Its effect is here, in refusing any later step;
      // a program that then lingers without presenting is caught by check_timeout().
      ended_ = true;
    } else {
      error("unknown step '" + name + "'");
    }
  }

  [[noreturn]] void error(const std::string& what) const { script_error(line_number_, what); }

  void arguments(const std::vector<std::string>& words, std::size_t count, const char* what) const {
    // words[0] is the step name itself, hence the extra one.
    if (words.size() == count + 1) return;
    if (count == 0) error(words[0] + " takes no arguments");
    error(words[0] + " needs " + what);
  }

  // Names are tried first, then a keysym number from 1 to SDLK_LAST - 1. The number is the keysym,
  // not the character on the key: "key 97" presses the a key, and "key 1" does not press the 1
  // key.
  SDLKey parse_key(const std::string& word) const {
    for (const key_name& k : key_names) {
      if (word == k.name) return k.key;
    }
    long number = 0;
    if (!parse_long(word, 1, SDLK_LAST - 1, number)) error("unknown key '" + word + "'");
    return static_cast<SDLKey>(number);
  }

  // The limits are exactly those of Uint16, so the cast loses nothing. Nothing here compares the
  // point with the size of the screen.
  Uint16 coordinate(const std::string& word) const {
    long value = 0;
    if (!parse_long(word, 0, 65535, value)) error("bad coordinate '" + word + "' (0 to 65535)");
    return static_cast<Uint16>(value);
  }

  // frame_ starts at 1, so steps written ahead of any "frame" line run once the first frame has
  // been presented.
  step make(step_kind kind) const {
    step s;
    s.frame = frame_;
    s.kind = kind;
    return s;
  }

  void add_event(const SDL_Event& event) {
    step s = make(step_kind::push);
    s.event = event;
    steps_.push_back(s);
  }

  std::vector<step> steps_;
  int line_number_ = 0;
  long frame_ = 1;
  bool ended_ = false;
};

// ---- saving the screen ----

Uint32 pixel_at(const SDL_Surface* screen, int x, int y) {
  const int bytes = screen->format->BytesPerPixel;
  // Rows are pitch bytes apart, which may be more than w * bytes when the surface pads them.
  const Uint8* p = static_cast<const Uint8*>(screen->pixels) + y * screen->pitch + x * bytes;
  switch (bytes) {
    case 1:
      return *p;
    case 2: {
      Uint16 value = 0;
      // Copied instead of read through a cast pointer, which avoids alignment and aliasing trouble
      // and keeps the machine's byte order, as SDL's pixel masks expect.
      std::memcpy(&value, p, sizeof value);
      return value;
    }
    case 3:
      return static_cast<Uint32>(p[0]) | static_cast<Uint32>(p[1]) << 8 | static_cast<Uint32>(p[2]) << 16;
    default: {
      Uint32 value = 0;
      std::memcpy(&value, p, sizeof value);
      return value;
    }
  }
}

// Writes the format load_frame() reads. Pixels go out unconverted, low byte first whatever the
// machine: 0xF81F becomes 1F F8. A 320 by 240 screen makes a 20-byte header and 153600 bytes of
// pixels.
bool write_raw(const std::string& path, const SDL_Surface* screen) {
  if (screen->format->BytesPerPixel != 2) fail(status_io_error, "raw frames need a 16-bit screen: " + path);
  std::string bytes = "SUBWAYFRAME " + std::to_string(screen->w) + " " + std::to_string(screen->h) + "\n";
  bytes.reserve(bytes.size() + static_cast<std::size_t>(screen->w) * static_cast<std::size_t>(screen->h) * 2);
  for (int y = 0; y < screen->h; ++y) {
    for (int x = 0; x < screen->w; ++x) {
      const Uint32 value = pixel_at(screen, x, y);
      bytes.push_back(static_cast<char>(value & 0xff));
      bytes.push_back(static_cast<char>((value >> 8) & 0xff));
    }
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose() comes first in the expression so that the file is closed even after a short write.
  // Its result counts as well, since buffered bytes may reach the disk only then.
  return std::fclose(file) == 0 && written;
}

// Works at any depth pixel_at() can read: SDL_GetRGB() widens each channel to 8 bits using the
// screen's format. Rows are packed without padding, so the stride passed to libpng is width * 3,
// or 960 for a width of 320.
bool write_png(const std::string& path, const SDL_Surface* screen) {
  const auto width = static_cast<std::size_t>(screen->w);
  std::vector<png_byte> rgb(width * static_cast<std::size_t>(screen->h) * 3);
  std::size_t at = 0;
  for (int y = 0; y < screen->h; ++y) {
    for (int x = 0; x < screen->w; ++x) {
      Uint8 r = 0, g = 0, b = 0;
      SDL_GetRGB(pixel_at(screen, x, y), screen->format, &r, &g, &b);
      rgb[at++] = r;
      rgb[at++] = g;
      rgb[at++] = b;
    }
  }
  png_image image;
  // libpng's simplified API needs the structure cleared and its version set before use; the opaque
  // pointer in particular must be null.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(screen->w);
  image.height = static_cast<png_uint_32>(screen->h);
  image.format = PNG_FORMAT_RGB;
  const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), static_cast<png_int_32>(width * 3),
                                         nullptr);
  png_image_free(&image);
  return ok != 0;
}

// Saves whatever the video surface holds now. Failure of any sort ends the process with
// status_io_error, so a test cannot go on with a missing picture.
void save_screen(const std::string& path) {
  SDL_Surface* const screen = SDL_GetVideoSurface();
  if (!screen || !screen->pixels) fail(status_io_error, "no screen to save to " + path);
  const std::filesystem::path target(path);
  if (target.has_parent_path()) {
    std::error_code ignored;  // a failure shows up when the file is opened
    std::filesystem::create_directories(target.parent_path(), ignored);
  }
  // Surfaces that need locking have valid pixels only between lock and unlock, so both writers run
  // inside that span.
  const bool locked = SDL_MUSTLOCK(screen);
  if (locked && SDL_LockSurface(screen) != 0) fail(status_io_error, "cannot lock the screen to save " + path);
  // The match is exact: "shot.png" is a PNG, while "shot.PNG" or any other ending gets the raw
  // format.
  const bool png = target.extension() == ".png";
  const bool written = png ? write_png(path, screen) : write_raw(path, screen);
  if (locked) SDL_UnlockSurface(screen);
  if (!written) fail(status_io_error, "cannot write " + path);
}

void save_numbered_frame() {
  harness_state& s = state();
  char name[32];
  // Padded to four digits so that names sort in frame order: frame 7 gives frame-0007.frame. From
  // 10000 on the names simply grow longer. The ending selects the raw format in save_screen().
  std::snprintf(name, sizeof name, "/frame-%04ld.frame", s.frames);
  save_screen(s.saveall_dir + name);
}

// ---- running the script ----

void run_step(const step& current) {
  harness_state& s = state();
  switch (current.kind) {
    case step_kind::push:
      break;  // handled by the caller, which must know whether it fitted
    case step_kind::raise_signal:
      // Directed at the process as a whole, as a signal from outside would be, and not at the
      // calling thread as raise() does.
      kill(getpid(), current.signal_number);
      break;
    case step_kind::save:
      save_screen(current.path);
      break;
    case step_kind::saveall_on:
      s.saveall_dir = current.path;
      // The frame that released this step passed the saveall check in frame_presented() before the
      // folder was set, so it is saved here. With saveall at frame 3 and off at frame 6, frames 3
      // to 6 are written, as frame 6 is saved before its own steps run.
      save_numbered_frame();
      break;
    case step_kind::saveall_off:
      s.saveall_dir.clear();
      break;
    case step_kind::idle:
    case step_kind::fill:
    case step_kind::expect_exit:
      break;  // idle and fill are run by the caller
  }
}

// Events of no meaning to the program, pushed by a fill step.
void fill_queue() {
  SDL_Event filler{};
  filler.user.type = SDL_USEREVENT;
  // Ends when SDL refuses an event because the queue is full. With 3 events already waiting, 124
  // fillers go in, and a push step right after it is held back until the program polls.
  while (SDL_PushEvent(&filler) == 0) {
  }
}

// Runs the steps released by the frames presented so far, in order; an event that does not fit in SDL's
// queue (127 at most) holds back every step after it until the program has polled some room free, and an
// idle step holds them back until the program has found the queue empty often enough (see SDL_PollEvent).
void run_ready_steps() {
  // Called after each counted frame, on a poll while blocked, and when an idle step ends. It can
  // be called at any time: steps not yet due, or held by an idle step, are left as they are.
  harness_state& s = state();
  s.blocked = false;
  bool progressed = false;
  while (s.next < s.steps.size() && s.steps[s.next].frame <= s.frames && s.idle_left == 0) {
    step& current = s.steps[s.next];
    if (current.kind == step_kind::push) {
      if (SDL_PushEvent(&current.event) != 0) {
        // next stays put, so the same event is tried again later and the script's order is kept.
        s.blocked = true;
        break;
      }
    } else if (current.kind == step_kind::idle) {
      // next stays on the idle step while it waits: check_timeout() reads the wanted count from
      // it, and SDL_PollEvent() moves past it at the end.
      s.idle_left = current.polls;
      progressed = true;
      break;  // the step is done when the last of its empty polls is
    } else if (current.kind == step_kind::fill) {
      fill_queue();
    } else {
      run_step(current);
    }
    ++s.next;
    progressed = true;
  }
  // A retry that still finds the queue full does not restart the clock, so a program whose queue
  // stays full runs into the timeout.
  if (progressed) s.last_progress = now_seconds();
}

void write_log(const std::string& line) {
  const int fd = state().log_fd;
  // Each line goes out in a single write() with no buffering, so the lines logged so far survive
  // if the program is killed. A short write counts as a failure.
  if (fd >= 0 && write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    fail(status_io_error, "cannot write the frame log");
  }
}

// The screen areas one present call updates, as SDL 1.2.15 hands them to the video driver: none for a
// surface that is not the screen, and none for an SDL_UpdateRect that reaches past the screen's edge.
using areas = std::vector<SDL_Rect>;

// Returns a copy, so the result stays valid whatever happens to rects afterwards.
areas screen_areas(SDL_Surface* surface, const SDL_Rect* rects, int count) {
  if (!surface || surface != SDL_GetVideoSurface() || count <= 0 || !rects) return areas();
  return areas(rects, rects + count);
}

// Follows SDL's rule that a zero width or height means the whole screen's. On a 320-wide screen, x
// = 300 with w = 40 reaches 340 and gives nothing; so does x = 10 with w = 0, which reaches 330.
areas update_rect_area(SDL_Surface* surface, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
  if (!surface) return areas();
  if (w == 0) w = static_cast<Uint32>(surface->w);
  if (h == 0) h = static_cast<Uint32>(surface->h);
  if (static_cast<int>(x + static_cast<Sint32>(w)) > surface->w) return areas();
  if (static_cast<int>(y + static_cast<Sint32>(h)) > surface->h) return areas();
  const SDL_Rect rect = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w),
                         static_cast<Uint16>(h)};
  return screen_areas(surface, &rect, 1);
}

// Runs once per outermost present, after the real call has returned. The log line goes first,
// because a step may end the process, then the saveall picture, then the steps this frame
// releases.
void frame_presented(const areas& updated) {
  harness_state& s = state();
  ++s.frames;
  if (s.log_fd >= 0) {
    std::string line = "frame " + std::to_string(s.frames) + " cursor " + std::to_string(SDL_ShowCursor(SDL_QUERY));
    for (const SDL_Rect& r : updated) {
      line += " update " + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) + " " +
              std::to_string(r.h);
    }
    write_log(line + "\n");
  }
  if (!s.scripted) return;
  s.last_progress = now_seconds();
  if (!s.saveall_dir.empty()) save_numbered_frame();
  run_ready_steps();
}

// Reached only from polling, so a program that stops calling SDL_PollEvent() is not stopped from
// here.
void check_timeout() {
  harness_state& s = state();
  if (now_seconds() - s.last_progress < s.timeout_seconds) return;
  // Tested first because next still points at the idle step, which would otherwise be reported as
  // a wait for a frame. With 5 polls wanted and 2 left, the message says "3 of 5".
  if (s.idle_left > 0) {
    const long wanted = s.steps[s.next].polls;
    fail(status_timeout, "timed out waiting for an empty queue (" + std::to_string(wanted - s.idle_left) + " of " +
                             std::to_string(wanted) + " empty polls)");
  }
  if (s.next < s.steps.size()) {
    // A step not yet due names its own frame; one already due but blocked names the next frame.
    // With 4 frames presented, a step for frame 7 reports 7 and a blocked one for frame 2 reports
    // 5.
    const long waiting = std::max(s.steps[s.next].frame, s.frames + 1);
    fail(status_timeout, "timed out waiting for frame " + std::to_string(waiting));
  }
  fail(status_timeout, "script ended, program still running");
}

std::string read_script(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(status_script_error, std::string("cannot read script ") + path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) fail(status_script_error, std::string("cannot read script ") + path);
  return text;
}

// Runs when the library is loaded, before main(), so a bad setting or script ends the process
// before the program does anything. It reads its set-up from the environment, and each variable is
// optional.
__attribute__((constructor)) void load_harness() {
  harness_state& s = state();
  // A pipe would make stdout fully buffered; tests that wait for a line need it as soon as it is printed.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const char* const log_path = std::getenv("SUBWAY_HARNESS_LOG");
  if (log_path && *log_path) {
    // Truncation drops the log of an earlier run, and O_CLOEXEC keeps the descriptor out of
    // programs this one executes.
    s.log_fd = open(log_path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (s.log_fd < 0) fail(status_script_error, std::string("cannot open frame log ") + log_path);
  }
  const char* const timeout = std::getenv("SUBWAY_HARNESS_TIMEOUT");
  if (timeout && *timeout) {
    char* end = nullptr;
    const double seconds = std::strtod(timeout, &end);
    // Trailing characters, as in "5s", are refused. Writing !(seconds > 0) also catches NaN, and
    // the upper limit catches infinity.
    if (*end != '\0' || !(seconds > 0) || seconds > 1e6) {
      fail(status_script_error, std::string("SUBWAY_HARNESS_TIMEOUT is not a number of seconds: ") + timeout);
    }
    s.timeout_seconds = seconds;
  }
  const char* const script = std::getenv("SUBWAY_HARNESS_SCRIPT");
  // Without a script, frames and texts are still logged, but no step runs, nothing is saved and no
  // timeout applies.
  if (!script || !*script) return;
  s.steps = script_parser().parse(read_script(script));
  s.scripted = true;
  s.last_progress = now_seconds();
}

template <typename function>
function* real_function(const char* name) {
  // RTLD_NEXT searches the libraries loaded after this one, so a wrapper finds SDL's function and
  // not itself. Each wrapper keeps the result in a static, so the lookup happens once.
  void* const symbol = dlsym(RTLD_NEXT, name);
  if (!symbol) fail(status_io_error, std::string("no ") + name + " in the libraries after the harness");
  return reinterpret_cast<function*>(symbol);
}

// Only the outermost present counts: SDL_Flip calls SDL_UpdateRect, which calls SDL_UpdateRects, and
// SDL_SetVideoMode may flip while it clears a new screen.
class present_scope {
 public:
  // True for the scope that finds the counter at 0. In an SDL_Flip() that ends in
  // SDL_UpdateRects(), the flip sees 0 and the inner calls see 1 or more, so one frame is counted.
  present_scope() : outermost_(state().presenting++ == 0) {}
  ~present_scope() { --state().presenting; }
  present_scope(const present_scope&) = delete;
  present_scope& operator=(const present_scope&) = delete;
  bool outermost() const { return outermost_; }

 private:
  bool outermost_;
};

// SUBWAY_HARNESS_REFUSE names start-up calls to fail, comma-separated, for tests of the
// viewer's start-up messages: SDL_SetVideoMode, TTF_Init.
bool refused(const char* name) {
  const char* const list = std::getenv("SUBWAY_HARNESS_REFUSE");
  if (!list) return false;
  // Commas on both sides make the search match whole names. Blanks count as part of a name, so the
  // list must have none after its commas.
  const std::string names = std::string(",") + list + ",";
  return names.find(std::string(",") + name + ",") != std::string::npos;
}

}  // namespace

extern "C" {

void SDL_UpdateRect(SDL_Surface* screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
  static auto* const real = real_function<decltype(SDL_UpdateRect)>("SDL_UpdateRect");
  bool counted = false;
  {
    const present_scope scope;
    real(screen, x, y, w, h);
    // Copied out because the scope ends first: by the time the frame is logged and its steps run,
    // the nesting is back to 0.
    counted = scope.outermost();
  }
  if (counted) frame_presented(update_rect_area(screen, x, y, w, h));
}

void SDL_UpdateRects(SDL_Surface* screen, int count, SDL_Rect* rects) {
  static auto* const real = real_function<decltype(SDL_UpdateRects)>("SDL_UpdateRects");
  bool counted = false;
  areas updated;
  {
    const present_scope scope;
    counted = scope.outermost();
    if (counted) updated = screen_areas(screen, rects, count);  // before the driver may move them
    real(screen, count, rects);
  }
  if (counted) frame_presented(updated);
}

int SDL_Flip(SDL_Surface* screen) {
  static auto* const real = real_function<decltype(SDL_Flip)>("SDL_Flip");
  bool counted = false;
  int result = 0;
  {
    const present_scope scope;
    result = real(screen);
    counted = scope.outermost();
  }
  // A flip shows the whole screen, by a hardware flip or by an update of all of it.
  if (counted) frame_presented(update_rect_area(screen, 0, 0, 0, 0));
  return result;
}

SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
  static auto* const real = real_function<decltype(SDL_SetVideoMode)>("SDL_SetVideoMode");
  if (refused("SDL_SetVideoMode")) {
    SDL_SetError("refused by the harness");
    return nullptr;
  }
  // Its outermost() is not consulted, so presents made while the mode is being set count as no
  // frame and release no steps.
  const present_scope scope;
  return real(width, height, bpp, flags);
}

int TTF_Init(void) {
  if (refused("TTF_Init")) {
    // SDL_ttf reports its errors through SDL's error string, so TTF_GetError() returns this text.
    SDL_SetError("refused by the harness");
    return -1;
  }
  static auto* const real = real_function<decltype(TTF_Init)>("TTF_Init");
  return real();
}

int SDL_PollEvent(SDL_Event* event) {
  static auto* const real = real_function<decltype(SDL_PollEvent)>("SDL_PollEvent");
  harness_state& s = state();
  if (s.scripted) {
    // The clock is read on every 256th poll only, so floods of polls stay cheap.
    if ((++s.polls & 255u) == 0) check_timeout();
    // Comes before the real poll, using room that earlier polls made. Polling a full queue, the
    // first call fails to push but takes one event out, and the second call can push.
    if (s.blocked) run_ready_steps();
  }
  const int got = real(event);
  // The steps after an idle step are pushed during its last empty poll, so the program sees them at its next.
  if (!got && s.idle_left > 0 && --s.idle_left == 0) {
    ++s.next;
    run_ready_steps();
  }
  return got;
}

// Every string the program renders, logged as "text ..." ahead of the frame that shows it.
void log_text(const char* text) {
  if (state().log_fd < 0) return;
  std::string line = "text ";
  // A null text is logged as an empty string.
  for (const char* p = text ? text : ""; *p; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    // Control bytes are escaped so that a string with a newline stays on one log line, and
    // backslashes so that a literal "\x0a" cannot be mistaken for an escape. Bytes of 0x80 and up
    // pass through, which keeps UTF-8 readable.
    if (byte < 0x20 || byte == 0x7f || byte == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      line += escaped;
    } else {
      line += *p;
    }
  }
  write_log(line + "\n");
}

// The viewer makes most of its lines from glyphs it keeps, and tells each one here.
__attribute__((visibility("default"))) void subway_text_rendered(const char* text) { log_text(text); }

SDL_Surface* TTF_RenderUTF8_Solid(TTF_Font* font, const char* text, SDL_Color fg) {
  static auto* const real = real_function<decltype(TTF_RenderUTF8_Solid)>("TTF_RenderUTF8_Solid");
  // Logged before the real call, so a string appears in the log even if rendering it fails.
  log_text(text);
  return real(font, text, fg);
}

SDL_Surface* TTF_RenderUTF8_Shaded(TTF_Font* font, const char* text, SDL_Color fg, SDL_Color bg) {
  static auto* const real = real_function<decltype(TTF_RenderUTF8_Shaded)>("TTF_RenderUTF8_Shaded");
  log_text(text);
  return real(font, text, fg, bg);
}

SDL_Surface* TTF_RenderUTF8_Blended(TTF_Font* font, const char* text, SDL_Color fg) {
  static auto* const real = real_function<decltype(TTF_RenderUTF8_Blended)>("TTF_RenderUTF8_Blended");
  log_text(text);
  return real(font, text, fg);
}

}  // extern "C"
