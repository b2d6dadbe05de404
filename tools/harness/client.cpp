// Starts a program under the preload harness, captures its output and waits for it within a time limit.
#include "client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#ifndef HARNESS_LIBRARY_PATH
#error "HARNESS_LIBRARY_PATH must name the built preload library"
#endif

namespace harness {

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

// Reads errno, so it has to be called right after the failing call, before another library call
// can change it. It returns the exception instead of throwing it, which lets a caller clean up
// first.
std::runtime_error system_failure(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// Environment as NAME=value entries; a later set() of the same name replaces the earlier one.
class environment {
 public:
  void set(const std::string& entry) {
    const auto equals = entry.find('=');
    const std::string name = entry.substr(0, equals);
    for (std::string& existing : entries_) {
      // The '=' is part of the comparison, so setting PATH replaces "PATH=/bin" but leaves
      // "PATHS=1" alone.
      if (existing.compare(0, name.size() + 1, name + "=") == 0) {
        existing = entry;
        return;
      }
    }
    entries_.push_back(entry);
  }
  void set(const std::string& name, const std::string& value) { set(name + "=" + value); }
  // A variable unset here stays unset in the child; one set to an empty value is passed on empty.
  void inherit(const char* name) {
    const char* const value = std::getenv(name);
    if (value) set(name, value);
  }
  const std::vector<std::string>& entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
};

// Starts from nothing, so the child sees just the variables named here and in extra_env, whatever
// else this process has set. Without preload, script_path and log_path go unused.
environment child_environment(const run_options& options, const std::string& script_path,
                              const std::string& log_path) {
  environment env;
  env.inherit("PATH");
  env.inherit("HOME");
  env.inherit("ASAN_OPTIONS");
  env.inherit("UBSAN_OPTIONS");
  env.inherit("LSAN_OPTIONS");
  env.inherit("SUBWAY_HARNESS_TIMEOUT");  // a slower machine or an emulator may give more time
  env.set("SDL_VIDEODRIVER", "dummy");
  env.set("SDL_AUDIODRIVER", "dummy");
  if (options.preload) {
    env.set("LD_PRELOAD", library_path());
    env.set("SUBWAY_HARNESS_LOG", log_path);
    // AddressSanitizer insists on being first in the library list, which a preloaded library breaks;
    // the harness defines no function the sanitizer intercepts, so its runtime still sees every allocation.
    const char* const asan = std::getenv("ASAN_OPTIONS");
    // Added after the caller's own options and replacing the copy inherited above:
    // "detect_leaks=0" becomes "detect_leaks=0:verify_asan_link_order=0".
    env.set("ASAN_OPTIONS", std::string(asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
    if (!script_path.empty()) env.set("SUBWAY_HARNESS_SCRIPT", script_path);
  }
  // Comes last, so that a run can override any variable set above, the drivers and the preload
  // included.
  for (const std::string& entry : options.extra_env) env.set(entry);
  return env;
}

// Owns one descriptor and closes it on destruction; copying is deleted because two owners would
// close the same number twice. -1 means none, which run_program also uses as the mark of a stream
// that has ended.
class file_descriptor {
 public:
  file_descriptor() = default;
  explicit file_descriptor(int fd) : fd_(fd) {}
  ~file_descriptor() { reset(); }
  file_descriptor(const file_descriptor&) = delete;
  file_descriptor& operator=(const file_descriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// A signal to send once the child has printed the given line (without its newline) on standard
// output, after the given delay.
struct signal_plan {
  std::string line;
  int signal_number = 0;
  int delay_microseconds = 0;
};

// True when out, from scanned on, holds a complete line equal to wanted; scanned moves past whole lines.
bool line_appeared(const std::string& out, std::size_t& scanned, const std::string& wanted) {
  for (;;) {
    // An unfinished last line is left for the next call. With wanted "ready" and out "a\nrea", the
    // first call moves scanned to 2 and returns false; once "dy\n" has arrived, the next compares
    // from 2, matches and leaves scanned at 8.
    const auto end = out.find('\n', scanned);
    if (end == std::string::npos) return false;
    const bool match = out.compare(scanned, end - scanned, wanted) == 0;
    scanned = end + 1;
    if (match) return true;
  }
}

// Upper-case digits give -1 too, so unescape leaves "\x4A" as it stands.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The harness writes \xNN for the bytes that would break a line; everything else stands for itself.
std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hex_digit(text[i + 2]) >= 0 &&
        hex_digit(text[i + 3]) >= 0) {
      // "\x0a" becomes 0 * 16 + 10, a newline. The loop's own ++i steps over the fourth character.
      out.push_back(static_cast<char>(hex_digit(text[i + 2]) * 16 + hex_digit(text[i + 3])));
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The ELF header's machine field of a file; 0 for a file that is missing or no ELF file.
unsigned elf_machine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char header[20] = {};
  // Twenty bytes reach just past the machine field at offsets 18 and 19; a shorter file fails the
  // read and counts as no ELF file.
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return 0;
  if (header[0] != 0x7f || header[1] != 'E' || header[2] != 'L' || header[3] != 'F') return 0;
  const unsigned first = header[18];
  const unsigned second = header[19];
  // The field is stored in the file's own byte order: bytes 0x28 0x00 in a little-endian file give
  // 0x0028, which is ARM.
  return header[5] == 2 ? first << 8 | second : second << 8 | first;  // EI_DATA 2: big-endian
}

// HARNESS_EMULATOR, when set, is a command (words separated by spaces, the first one a path) that programs
// built for this process's own machine are started through, as binfmt_misc would: qemu-user for a
// cross-built viewer where no binfmt handler is installed. Other programs, such as the build machine's own
// tools, and missing files are started directly. Unset or empty: every program is started directly.
std::vector<std::string> emulator_for(const std::string& program) {
  std::vector<std::string> words;
  const char* const command = std::getenv("HARNESS_EMULATOR");
  if (!command || !*command) return words;
  const unsigned machine = elf_machine(program);
  // The machine is compared with that of this process's own executable. The test for 0 keeps a
  // missing file or a shell script from being started through the emulator.
  if (machine == 0 || machine != elf_machine("/proc/self/exe")) return words;
  std::istringstream split(command);
  for (std::string word; split >> word;) words.push_back(word);
  return words;
}

// Follows the shell's convention: exit code 3 gives 3, death by SIGSEGV (11) gives 139.
int decode_status(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

// Prepares all that the child needs, forks, collects both output streams until they end or time
// runs out, reaps the child and then reads the frame log. Bad options and failed system calls in
// the parent throw; a program that cannot be started shows up as status 127 with a message in err.
run_result run_program(const run_options& options, const signal_plan* plan) {
  if (options.program.empty()) throw std::runtime_error("run_options::program is empty");
  if (options.dir.empty() || !fs::is_directory(options.dir)) {
    throw std::runtime_error("run_options::dir is not a folder: " + options.dir);
  }
  // The paths are made absolute because the child changes into dir before execve, where a relative
  // path would name another file. A bare program name is taken from the current folder, not
  // searched for in PATH.
  const std::string program = fs::absolute(options.program).string();
  const std::string dir = fs::absolute(options.dir).string();
  const std::string log_path = (fs::path(dir) / log_file_name).string();
  std::string script_path;
  if (!options.script.empty()) {
    script_path = (fs::path(dir) / script_file_name).string();
    write_file(script_path, options.script);
  }
  std::error_code ignored;
  // A log left by an earlier run in the same folder would otherwise be counted as this run's
  // frames if the program wrote none. A missing file is no error here.
  fs::remove(log_path, ignored);

  // envp and argv hold bare pointers into env, emulator, program and args, so these must stay
  // alive and unchanged until execve. They are built before the fork because allocating in the
  // child is not async-signal-safe.
  const environment env = child_environment(options, script_path, log_path);
  std::vector<char*> envp;
  for (const std::string& entry : env.entries()) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  std::vector<std::string> emulator = emulator_for(program);
  std::vector<char*> argv;
  for (std::string& word : emulator) argv.push_back(word.data());
  argv.push_back(const_cast<char*>(program.c_str()));
  std::vector<std::string> args = options.args;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The child's error messages are composed here for the same reason: after the fork it may only
  // write ready bytes.
  const std::string cannot_enter = "harness client: cannot enter " + dir + "\n";
  const std::string cannot_run = "harness client: cannot run " + program + "\n";

  int out_pipe[2];
  int err_pipe[2];
  // O_CLOEXEC closes the original pipe ends at execve, while the copies made by dup2 do not carry
  // the flag and stay open as the program's standard streams.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) throw system_failure("pipe");
  file_descriptor out_read(out_pipe[0]);
  file_descriptor out_write(out_pipe[1]);
  if (pipe2(err_pipe, O_CLOEXEC) != 0) throw system_failure("pipe");
  file_descriptor err_read(err_pipe[0]);
  file_descriptor err_write(err_pipe[1]);
  file_descriptor null_input(open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (null_input.get() < 0) throw system_failure("/dev/null");

  const pid_t pid = fork();
  if (pid < 0) throw system_failure("fork");
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    sigset_t none;
    sigemptyset(&none);
    // The signal mask and ignored signals survive execve, so without these resets the program
    // could start deaf to the very signal a test sends it.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    dup2(null_input.get(), STDIN_FILENO);
    dup2(out_write.get(), STDOUT_FILENO);
    dup2(err_write.get(), STDERR_FILENO);
    if (chdir(dir.c_str()) != 0) {
      if (write(STDERR_FILENO, cannot_enter.data(), cannot_enter.size()) < 0) _exit(127);
      _exit(127);
    }
    execve(argv[0], argv.data(), envp.data());
    if (write(STDERR_FILENO, cannot_run.data(), cannot_run.size()) < 0) _exit(127);
    // _exit rather than exit: the child must not flush stdio buffers or run exit handlers copied
    // from the parent.
    _exit(127);
  }
  // The parent must drop its own write ends, or the reads below would never see the end of the
  // output and each run would last until its deadline.
  out_write.reset();
  err_write.reset();
  null_input.reset();

  run_result result;
  // A negative limit becomes 0, which times out at once; the upper bound of 1e6 seconds keeps the
  // conversion to the clock's units from overflowing.
  const double limit_seconds = std::min(std::max(options.timeout_seconds, 0.0), 1e6);
  const auto deadline = clock_type::now() + std::chrono::duration_cast<clock_type::duration>(
                                                std::chrono::duration<double>(limit_seconds));
  bool timed_out = false;
  std::size_t scanned = 0;
  file_descriptor* const streams[2] = {&out_read, &err_read};
  std::string* const sinks[2] = {&result.out, &result.err};
  char buffer[65536];

  // Both streams are watched together: draining one first could leave the child blocked on the
  // other's full pipe.
  while (out_read.get() >= 0 || err_read.get() >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd fds[2];
    int which[2];
    nfds_t count = 0;
    for (int i = 0; i < 2; ++i) {
      // Ended streams are left out, so positions in fds and streams can differ; which maps them
      // back. With standard output closed, fds[0] is standard error and which[0] is 1.
      if (streams[i]->get() < 0) continue;
      fds[count] = pollfd{streams[i]->get(), POLLIN, 0};
      which[count] = i;
      ++count;
    }
    // The cast above cut off the fraction of a millisecond, so one is added to avoid waking just
    // short of the deadline. The cap of 1000 keeps the value within int, and a wait that runs out
    // merely goes round again.
    const int ready = poll(fds, count, static_cast<int>(std::min<long long>(left.count() + 1, 1000)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      // The message is built before kill and waitpid, which may change errno; the child is reaped
      // so that no zombie stays behind.
      const auto failure = system_failure("poll");
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      throw failure;
    }
    for (nfds_t i = 0; i < count; ++i) {
      // Any event leads to a read, a hang-up as well: leftover bytes are taken first, and a later
      // read of 0 closes the stream.
      if (fds[i].revents == 0) continue;
      const int stream = which[i];
      const ssize_t got = read(streams[stream]->get(), buffer, sizeof buffer);
      if (got > 0) {
        sinks[stream]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        streams[stream]->reset();
      }
    }
    // Sent at most once. The child has not been waited for yet, so pid still belongs to it even if
    // it has already exited.
    if (plan && !result.signal_sent && line_appeared(result.out, scanned, plan->line)) {
      std::this_thread::sleep_for(std::chrono::microseconds(plan->delay_microseconds));
      kill(pid, plan->signal_number);
      result.signal_sent = true;
    }
  }

  int wait_status = 0;
  if (timed_out) kill(pid, SIGKILL);
  for (;;) {
    // waitpid has no time limit of its own, so it is polled every millisecond until the deadline;
    // after a SIGKILL it can block.
    const pid_t done = waitpid(pid, &wait_status, timed_out ? 0 : WNOHANG);
    if (done == pid) break;
    if (done < 0) {
      if (errno == EINTR) continue;
      throw system_failure("waitpid");
    }
    // Still running with its output closed.
    if (clock_type::now() >= deadline) {
      timed_out = true;
      kill(pid, SIGKILL);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  result.status = timed_out ? -1 : decode_status(wait_status);
  if (options.preload) {
    // Read only after the child is reaped, when it can write no more. A log that was never made
    // reads as empty and gives 0 frames.
    std::ifstream log(log_path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    result.presented = parse_frame_log(bytes, &result.texts_after);
    result.frames = static_cast<int>(result.presented.size());
  }
  return result;
}

}  // namespace

std::vector<std::string> run_result::lines() const {
  std::vector<std::string> split;
  std::size_t start = 0;
  while (start < out.size()) {
    auto end = out.find('\n', start);
    // A last line without a newline still counts: "a\n\nb" gives "a", "" and "b", while "a\n"
    // gives just "a".
    if (end == std::string::npos) end = out.size();
    split.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return split;
}

// Text lines belong to the next frame line. "text A", "frame 1 update 0 0 320 240", "text B" gives
// one frame with the text A and that area, and B goes to texts_after, which may be null.
std::vector<presented_frame> parse_frame_log(const std::string& log, std::vector<std::string>* texts_after) {
  std::vector<presented_frame> frames;
  std::vector<std::string> texts;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, 5, "text ") == 0) {
      texts.push_back(unescape(line.substr(5)));
      continue;
    }
    if (line.compare(0, 6, "frame ") != 0) continue;
    presented_frame f;
    std::istringstream words(line.substr(6));
    long number = 0;
    // The number is read only to get past it; frames are kept in the order of the log.
    words >> number;
    for (std::string word; words >> word;) {
      if (word == "cursor") {
        words >> f.cursor;
      } else if (word == "update") {
        area a;
        words >> a.x >> a.y >> a.w >> a.h;
        f.updates.push_back(a);
      }
    }
    // f.texts is still empty, so the swap also clears texts for the next frame.
    f.texts.swap(texts);
    frames.push_back(f);
  }
  if (texts_after) *texts_after = texts;
  return frames;
}

run_result run(const run_options& options) { return run_program(options, nullptr); }

run_result run_and_signal(const run_options& options, const std::string& wait_for_line, int signal_number,
                          int delay_microseconds) {
  const signal_plan plan{wait_for_line, signal_number, delay_microseconds};
  return run_program(options, &plan);
}

std::string library_path() { return HARNESS_LIBRARY_PATH; }

std::uint16_t frame::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= w || y >= h) {
    throw std::out_of_range("frame::at(" + std::to_string(x) + ", " + std::to_string(y) + ") outside " +
                            std::to_string(w) + "x" + std::to_string(h));
  }
  return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
}

bool frame::ok() const {
  return w > 0 && h > 0 && pixels.size() == static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
}

namespace {

// Reads a decimal number of at most five digits ending at separator; advances at past the separator.
bool read_dimension(const std::string& bytes, std::size_t& at, char separator, int& value) {
  std::size_t digits = 0;
  int parsed = 0;
  // The limit of five digits keeps parsed at 99999 or less. A sixth digit is then found where the
  // separator should be, and the number is refused.
  while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && digits < 5) {
    parsed = parsed * 10 + (bytes[at] - '0');
    ++at;
    ++digits;
  }
  if (digits == 0 || at >= bytes.size() || bytes[at] != separator) return false;
  ++at;
  value = parsed;
  return true;
}

}  // namespace

// Expects "SUBWAYFRAME <w> <h>", a newline and two bytes a pixel, row by row. A missing or
// malformed file gives a default-constructed frame instead of an exception, unlike read_file.
frame load_frame(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return frame();
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string magic = "SUBWAYFRAME ";
  if (bytes.compare(0, magic.size(), magic) != 0) return frame();
  std::size_t at = magic.size();
  int w = 0;
  int h = 0;
  if (!read_dimension(bytes, at, ' ', w) || !read_dimension(bytes, at, '\n', h)) return frame();
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return frame();
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  // The size must match exactly, so the loop below cannot run past the end: 320x240 needs 153600
  // bytes after the header.
  if (bytes.size() - at != count * 2) return frame();
  frame loaded;
  loaded.w = w;
  loaded.h = h;
  loaded.pixels.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto low = static_cast<unsigned char>(bytes[at + 2 * i]);
    const auto high = static_cast<unsigned char>(bytes[at + 2 * i + 1]);
    // Low byte first, whatever this machine's own order: 0x34 0x12 gives 0x1234.
    loaded.pixels[i] = static_cast<std::uint16_t>(low | high << 8);
  }
  return loaded;
}

std::string make_temp_dir(const std::string& tag) {
  std::string safe_tag = tag;
  for (char& c : safe_tag) {
    // A slash would make the tag name a subfolder that need not exist, and mkdtemp creates only
    // the last part of a path.
    if (c == '/') c = '_';
  }
  std::string pattern = (fs::temp_directory_path() / ("subway-" + safe_tag + "-XXXXXX")).string();
  // mkdtemp writes the chosen name over the X's in place, so pattern is then the new folder's
  // path. Removing the folder is left to the caller.
  if (!mkdtemp(pattern.data())) throw system_failure("mkdtemp " + pattern);
  return pattern;
}

void write_file(const std::string& path, const std::string& bytes) {
  const fs::path target(path);
  if (target.has_parent_path()) {
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) throw std::runtime_error("cannot create " + target.parent_path().string() + ": " + error.message());
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the last buffered bytes, so the check comes after it to catch a write that
  // fails only then, as on a full disk.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  return bytes;
}

}  // namespace harness
