// Runs the viewer (or any program) under the preload harness for end-to-end tests and collects what it did.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace harness {

// Files run() keeps in run_options::dir.
inline constexpr const char* script_file_name = "harness-script.txt";
inline constexpr const char* log_file_name = "harness-frames.log";

// A screen area an update handed to the video driver.
struct area {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const area& other) const {
    return x == other.x && y == other.y && w == other.w && h == other.h;
  }
};

// One presented frame as the harness logged it.
struct presented_frame {
  int cursor = -1;                  // SDL_ShowCursor(SDL_QUERY) right after it: 1 shown, 0 hidden
  std::vector<area> updates;        // what the present call updated; empty when it updated nothing
  std::vector<std::string> texts;   // the strings rendered (TTF_RenderUTF8_*) since the frame before
};

struct run_result {
  int status = -1;  // exit status; 128 + signal if killed by one; -1 if stopped at the wall-clock limit
  std::string out;  // everything written on stdout
  std::string err;  // everything written on stderr
  int frames = -1;  // "frame N" lines in the harness's frame log; -1 when the harness was not preloaded
  std::vector<presented_frame> presented;  // those frames, in order; presented[0] is frame 1
  std::vector<std::string> texts_after;    // strings rendered after the last frame
  bool signal_sent = false;  // run_and_signal only: the awaited line appeared and the signal went out

  // out split at '\n'; a final '\n' does not make an empty last line.
  std::vector<std::string> lines() const;
};

struct run_options {
  std::string program;  // path of the executable
  std::vector<std::string> args;  // its arguments
  std::string dir;      // working directory of the program
  std::string script;   // harness script text, written to dir/script_file_name; empty: no script
  bool preload = true;  // LD_PRELOAD the harness library (and keep a frame log in dir/log_file_name)
  double timeout_seconds = 20;          // wall-clock limit; past it the program gets SIGKILL
  std::vector<std::string> extra_env;   // "NAME=value", replacing any variable of that name set here
};

// Runs the program with a clean environment: SDL_VIDEODRIVER=dummy, SDL_AUDIODRIVER=dummy, PATH and HOME from
// this process, and with preload LD_PRELOAD, SUBWAY_HARNESS_LOG, SUBWAY_HARNESS_SCRIPT (if a script is given)
// and verify_asan_link_order=0 added to this process's ASAN_OPTIONS, so that programs built with
// AddressSanitizer accept the harness ahead of their sanitizer runtime. ASAN_OPTIONS, UBSAN_OPTIONS and
// LSAN_OPTIONS pass through. Throws std::runtime_error when the run cannot be set up.
run_result run(const run_options& options);

// As run(), but once a full stdout line equal to wait_for_line has appeared, sleeps delay_microseconds and
// sends signal_number to the program. If the line never comes, no signal is sent (see signal_sent).
run_result run_and_signal(const run_options& options, const std::string& wait_for_line, int signal_number,
                          int delay_microseconds);

// The frame log the harness writes: "frame N cursor C" with " update X Y W H" per area, and "text T" (bytes
// below 0x20, 0x7f and backslashes as \xNN) for each string rendered. Frames without the log give none.
std::vector<presented_frame> parse_frame_log(const std::string& log, std::vector<std::string>* texts_after);

// The library run() preloads.
std::string library_path();

// A raw frame as the harness saves it: "SUBWAYFRAME <w> <h>\n", then w*h little-endian 16-bit pixels.
struct frame {
  int w = 0;
  int h = 0;
  std::vector<std::uint16_t> pixels;  // row by row

  std::uint16_t at(int x, int y) const;  // throws std::out_of_range outside the frame
  bool ok() const;                       // false for a missing, short or malformed file
};

frame load_frame(const std::string& path);

// A new, empty folder under the system's temporary folder, named after tag.
std::string make_temp_dir(const std::string& tag);

// Writes bytes to path, creating its parent folders; throws std::runtime_error on failure.
void write_file(const std::string& path, const std::string& bytes);

// The whole file; throws std::runtime_error if it cannot be read.
std::string read_file(const std::string& path);

}  // namespace harness
