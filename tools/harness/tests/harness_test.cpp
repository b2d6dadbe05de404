// End-to-end tests of the preload harness and its client library, driving the small SDL probe program.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "client.h"
#include "probe_pattern.h"

namespace {

namespace fs = std::filesystem;
using lines_type = std::vector<std::string>;

// Failure text for the status assertions. Stderr is shown in full, but stdout stops after 2000
// bytes, because the flood test prints over 5000 lines. The byte count is taken from the whole
// output, so a cut is visible.
std::string describe(const harness::run_result& result) {
  return "status " + std::to_string(result.status) + "\n--- stderr:\n" + result.err + "--- stdout (" +
         std::to_string(result.out.size()) + " bytes):\n" + result.out.substr(0, 2000);
}

::testing::AssertionResult has_probe_pattern(const harness::frame& saved, int key) {
  // The load and size checks come before the loops because at() throws std::out_of_range for a
  // coordinate outside the frame, which would end the test with an exception instead of a readable
  // failure.
  if (!saved.ok()) return ::testing::AssertionFailure() << "frame did not load";
  if (saved.w != probe::width || saved.h != probe::height) {
    return ::testing::AssertionFailure() << "frame is " << saved.w << "x" << saved.h;
  }
  int wrong = 0;
  std::string first;
  for (int y = 0; y < saved.h; ++y) {
    for (int x = 0; x < saved.w; ++x) {
      // The key is the keysym of the press that caused the repaint, or 0 for the frame painted at
      // start. It shifts every pixel: (0, 0) is 0 for key 0 and 276 * 7919 mod 65536 = 22956 for
      // key 276, so a frame saved too early or too late does not match.
      const std::uint16_t want = probe::pattern(x, y, key);
      if (saved.at(x, y) == want) continue;
      // All differing pixels are counted, but only the first is described. One wrong pixel and a
      // wholly shifted image can thus be told apart without printing up to 130560 lines.
      if (wrong++ == 0) {
        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(saved.at(x, y)) +
                ", not " + std::to_string(want);
      }
    }
  }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " pixels differ from key " << key << "'s pattern; first " << first;
}

// RGB565 widened to 8 bits per channel by repeating the top bits.
void expand_565(std::uint16_t value, int rgb[3]) {
  const int r = value >> 11;
  const int g = (value >> 5) & 0x3f;
  const int b = value & 0x1f;
  // Repeating the top bits maps 0 to 0 and the largest channel value to 255, which a plain shift
  // would not (31 << 3 is 248). For example 0x3abd has r 7, g 21 and b 29, which become 57, 85 and
  // 239.
  rgb[0] = (r << 3) | (r >> 2);
  rgb[1] = (g << 2) | (g >> 4);
  rgb[2] = (b << 3) | (b >> 2);
}

// Names parameterised cases after their "name" field.
struct name_of_case {
  template <typename param>
  std::string operator()(const ::testing::TestParamInfo<param>& case_info) const {
    // Google Test puts this into the test's name, so a "name" field may hold only letters, digits
    // and underscores and must be unique within its instantiation.
    return case_info.param.name;
  }
};

// Base of the tests that start a program. Each test gets its own folder for the script, the frame
// log and saved frames, so tests do not see each other's files.
class harness_run : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = harness::make_temp_dir("harness-test"); }

  void TearDown() override {
    // A failed ASSERT only leaves the test body, so this still runs after it. The folder is kept
    // on failure because the script and the log in it show what the harness was asked to do and
    // what it recorded.
    if (HasFailure()) {
      std::cout << "files kept in " << dir_ << "\n";
    } else {
      fs::remove_all(dir_);
    }
  }

  harness::run_options probe_options(const std::string& script) const {
    harness::run_options options;
    options.program = HARNESS_PROBE_PATH;
    options.dir = dir_;
    options.script = script;
    // The client's wall-clock limit is well above the harness's own 5 seconds set below. A stuck
    // script therefore ends with the harness's message and status 99, and the client's limit
    // remains the fallback.
    options.timeout_seconds = 20;
    // Tests that push_back to extra_env keep this timeout; tests that assign a new list drop it
    // and must bring their own if they need one.
    options.extra_env = {"SUBWAY_HARNESS_TIMEOUT=5"};
    return options;
  }

  std::string dir_;
};

// ---- events reach the program in script order, each batch only after its frame ----

struct present_variant {
  const char* name;
  // Entries of the form NAME=value, added to those of probe_options.
  std::vector<std::string> env;
};

// WithParamInterface is used instead of TestWithParam because harness_run already derives from
// Test, and a fixture may have only one such base.
class harness_present : public harness_run, public ::testing::WithParamInterface<present_variant> {};

TEST_P(harness_present, batches_follow_their_frames_in_order) {
  // TAB makes the probe drain SDL's queue before presenting: a batch pushed one frame early would vanish there.
  harness::run_options options = probe_options(
      "# steps before any frame line follow frame 1\n"
      "key left\n"
      "tap 10 20\n"
      "frame 2\n"
      "motion 5 6\n"
      "drag 7 8   # button 1 held\n"
      "key tab\n"
      "\n"
      "frame 3\n"
      "down 1 2\n"
      "up 3 4\n"
      "keydown 13\n"
      "frame 4\n"
      "keyup 13\n"
      "key 32\n"
      "frame 5\n"
      "quit\n");
  for (const std::string& entry : GetParam().env) options.extra_env.push_back(entry);
  const harness::run_result result = harness::run(options);
  // 64 is what the probe returns after reading SDL_QUIT. It differs from the harness's own 98 and
  // 99, so it proves that the program left its loop by itself. The same check opens most tests
  // here.
  ASSERT_EQ(result.status, 64) << describe(result);
  // A press makes the probe present at once, so "frame 2" comes between the down and the up of key
  // 276. The batch for frame 2 is queued behind that key up. When TAB (9) is read, only its own
  // release is left in the queue, hence "drained 1"; a larger number would mean that the batch for
  // frame 3 came too soon.
  const lines_type expected = {
      "frame 1",         "key down 276",     "frame 2",     "key up 276",        "button down 10 20 1",
      "button up 10 20 1", "motion 5 6 state 0", "motion 7 8 state 1", "key down 9", "drained 1",
      "frame 3",         "button down 1 2 1", "button up 3 4 1", "key down 13",    "frame 4",
      "key up 13",       "key down 32",      "frame 5",     "key up 32",         "quit",
  };
  EXPECT_EQ(result.lines(), expected);
  // One frame at start and one for each of the four presses: 276, 9, 13 and 32.
  EXPECT_EQ(result.frames, 5);
  EXPECT_EQ(result.err, "");
}

// All variants must give the same lines and the same count of 5 frames. In the fullscreen ones SDL
// also flips inside SDL_SetVideoMode, before the probe has painted; counting that flip as a frame
// would move every batch forward by one.
INSTANTIATE_TEST_SUITE_P(
    presenters, harness_present,
    ::testing::Values(present_variant{"update_rect", {}},
                      present_variant{"update_rects", {"HARNESS_PROBE_PRESENT=rects"}},
                      present_variant{"flip", {"HARNESS_PROBE_PRESENT=flip"}},
                      present_variant{"flip_fullscreen", {"HARNESS_PROBE_PRESENT=flip", "HARNESS_PROBE_FULLSCREEN=1"}},
                      present_variant{"update_rect_fullscreen", {"HARNESS_PROBE_FULLSCREEN=1"}}),
    name_of_case());

TEST_F(harness_run, key_names_and_numbers) {
  // Key releases only: the probe repaints on presses, and TAB would drain the queue.
  const harness::run_result result = harness::run(probe_options(
      "keyup left\nkeyup right\nkeyup up\nkeyup down\nkeyup return\nkeyup tab\nkeyup escape\nkeyup space\n"
      "keyup 300\nquit\n"));
  ASSERT_EQ(result.status, 64) << describe(result);
  // The names stand for SDL 1.2 keysyms, and a plain number such as 300 is passed on unchanged. No
  // release repaints, so the whole script belongs to frame 1 and no other frame line appears.
  const lines_type expected = {"frame 1",   "key up 276", "key up 275", "key up 273", "key up 274", "key up 13",
                               "key up 9",  "key up 27",  "key up 32",  "key up 300", "quit"};
  EXPECT_EQ(result.lines(), expected);
}

// ---- flood: more events than SDL's queue holds ----

TEST_F(harness_run, flood_larger_than_the_queue_arrives_in_order) {
  std::string script;
  lines_type expected = {"frame 1"};
  for (int i = 0; i < 3000; ++i) {
    // The coordinates number the events: i = 2999 gives 119 6. No two are equal within this loop,
    // so a lost, doubled or swapped event changes the output.
    script += "motion " + std::to_string(i % 480) + " " + std::to_string(i / 480) + "\n";
    expected.push_back("motion " + std::to_string(i % 480) + " " + std::to_string(i / 480) + " state 0");
  }
  script += "key left\nframe 2\n";
  // The press and release sit at the end of the first batch. The drags wait for frame 2, which the
  // probe presents only after it has read all 3000 motions.
  expected.insert(expected.end(), {"key down 276", "frame 2", "key up 276"});
  for (int i = 0; i < 2000; ++i) {
    // Counting down from the bottom right corner keeps these in rows 271 to 267, apart from rows 0
    // to 6 of the first loop, so a mix-up of the two batches is visible too.
    script += "drag " + std::to_string(479 - i % 480) + " " + std::to_string(271 - i / 480) + "\n";
    expected.push_back("motion " + std::to_string(479 - i % 480) + " " + std::to_string(271 - i / 480) +
                       " state 1");
  }
  script += "quit\n";
  expected.push_back("quit");
  const harness::run_result result = harness::run(probe_options(script));
  ASSERT_EQ(result.status, 64) << describe(result);
  const lines_type got = result.lines();
  // The sizes must agree before std::mismatch runs: it is given no end for the second range and
  // would read past a shorter expected list.
  ASSERT_EQ(got.size(), expected.size()) << describe(result);
  const auto mismatch = std::mismatch(got.begin(), got.end(), expected.begin());
  // Google Test evaluates the streamed message only on failure, so the end iterator is not
  // dereferenced when everything matches.
  EXPECT_TRUE(mismatch.first == got.end())
      << "line " << (mismatch.first - got.begin()) << " is '" << *mismatch.first << "', not '" << *mismatch.second
      << "'";
  EXPECT_EQ(result.frames, 2);
}

// ---- idle: steps that wait until the program has found the queue empty ----

TEST_F(harness_run, idle_waits_for_that_many_empty_polls) {
  harness::run_options options = probe_options(
      "key left\n"
      "idle 50\n"
      "key right\n"
      "idle 1\n"
      "quit\n");
  // With this switch the probe prints, before each event, how many polls found nothing since the
  // previous one, and then starts again from 0.
  options.extra_env.push_back("HARNESS_PROBE_EMPTY=1");
  const harness::run_result result = harness::run(options);
  ASSERT_EQ(result.status, 64) << describe(result);
  // The empty polls are counted from the moment the queue runs dry: exactly as many as asked for.
  const lines_type expected = {"frame 1", "empty 0",  "key down 276", "frame 2", "empty 0",    "key up 276", "empty 50",
                               "key down 275", "frame 3", "empty 0", "key up 275", "empty 1", "quit"};
  EXPECT_EQ(result.lines(), expected);
  EXPECT_EQ(result.frames, 3);
}

// ---- fill: SDL's queue full at a chosen moment ----

TEST_F(harness_run, fill_leaves_the_queue_full_and_later_events_wait_for_room) {
  const harness::run_result result = harness::run(probe_options("frame 1\nfill\nkey left\nquit\n"));
  ASSERT_EQ(result.status, 64) << describe(result);
  lines_type expected = {"frame 1"};
  // SDL 1.2 keeps its queue in a ring of 128 slots with one left free, so 127 fillers make it
  // full. The probe prints each of them because HARNESS_PROBE_REPUSH is not set.
  for (int i = 0; i < 127; ++i) expected.push_back("other 24");  // SDL_USEREVENT
  // The key finds no room at first and must be neither lost nor moved ahead of the fillers.
  // Fillers do not repaint, so the second frame still belongs to the key press.
  expected.insert(expected.end(), {"key down 276", "frame 2", "key up 276", "quit"});
  EXPECT_EQ(result.lines(), expected);
}

// ---- the frame log: what each present updated, the pointer, the texts drawn ----

struct update_case {
  const char* name;
  std::vector<std::string> env;
  // An empty list means that the frame is counted but no rectangle was updated. The same list
  // holds for both frames because the probe reads its rectangle once and keeps it.
  std::vector<harness::area> updates;  // of every frame
};

class harness_updates : public harness_run, public ::testing::WithParamInterface<update_case> {};

TEST_P(harness_updates, are_logged_per_frame) {
  harness::run_options options = probe_options("key left\nframe 2\nquit\n");
  for (const std::string& entry : GetParam().env) options.extra_env.push_back(entry);
  const harness::run_result result = harness::run(options);
  ASSERT_EQ(result.status, 64) << describe(result);
  ASSERT_EQ(result.presented.size(), 2u);
  for (const harness::presented_frame& f : result.presented) {
    // The sizes must match before the loop indexes both lists with the same i.
    ASSERT_EQ(f.updates.size(), GetParam().updates.size());
    for (std::size_t i = 0; i < f.updates.size(); ++i) {
      const harness::area& got = f.updates[i];
      EXPECT_TRUE(got == GetParam().updates[i]) << got.x << " " << got.y << " " << got.w << " " << got.h;
    }
  }
}

// Also the expected result of SDL_UpdateRect(screen, 0, 0, 0, 0), where SDL reads a zero width or
// height as that of the whole screen.
const harness::area whole_screen = {0, 0, probe::width, probe::height};

// SDL_UpdateRect first replaces a zero size by the full one and then does nothing if the rectangle
// passes an edge. "479 0 1 0" becomes 1 by 272 and just fits, as 479 + 1 = 480. "479 1 1 0" and "0
// 1 0 0" reach row 1 + 272 = 273, one too far, so nothing is logged. SDL_UpdateRects has no such
// rule for zeros, which is why the probe passes the full size itself in that mode.
INSTANTIATE_TEST_SUITE_P(
    presenters, harness_updates,
    ::testing::Values(
        update_case{"update_rect_zeros", {}, {whole_screen}},
        update_case{"update_rect_part", {"HARNESS_PROBE_RECT=10 20 30 40"}, {{10, 20, 30, 40}}},
        update_case{"update_rect_width_only", {"HARNESS_PROBE_RECT=5 0 0 7"}, {}},  // 5 + 480 passes the edge
        update_case{"update_rect_last_column", {"HARNESS_PROBE_RECT=479 0 1 0"}, {{479, 0, 1, probe::height}}},
        update_case{"update_rect_zero_height_below_the_top", {"HARNESS_PROBE_RECT=479 1 1 0"}, {}},
        update_case{"update_rect_past_the_bottom", {"HARNESS_PROBE_RECT=0 1 0 0"}, {}},
        update_case{"update_rects", {"HARNESS_PROBE_PRESENT=rects"}, {whole_screen}},
        update_case{"update_rects_part", {"HARNESS_PROBE_PRESENT=rects", "HARNESS_PROBE_RECT=1 2 3 4"}, {{1, 2, 3, 4}}},
        update_case{"flip", {"HARNESS_PROBE_PRESENT=flip"}, {whole_screen}},
        update_case{"flip_fullscreen", {"HARNESS_PROBE_PRESENT=flip", "HARNESS_PROBE_FULLSCREEN=1"}, {whole_screen}}),
    name_of_case());

TEST_F(harness_run, the_pointer_state_is_logged_per_frame) {
  for (const char* hidden : {"", "0"}) {
    harness::run_options options = probe_options("key left\nframe 2\nquit\n");
    // The pass without a value leaves the variable unset, and SDL shows the pointer by default. In
    // the other pass the probe hides it before its first frame, so both frames must report 0.
    if (*hidden) options.extra_env.push_back(std::string("HARNESS_PROBE_CURSOR=") + hidden);
    const harness::run_result result = harness::run(options);
    ASSERT_EQ(result.status, 64) << describe(result);
    ASSERT_EQ(result.presented.size(), 2u);
    for (const harness::presented_frame& f : result.presented) EXPECT_EQ(f.cursor, *hidden ? 0 : 1) << hidden;
  }
}

TEST_F(harness_run, rendered_texts_are_logged_before_their_frame) {
  harness::run_options options = probe_options("key left\nframe 2\nquit\n");
  options.extra_env.push_back(std::string("HARNESS_PROBE_FONT=") + HARNESS_TEST_FONT);
  const harness::run_result result = harness::run(options);
  ASSERT_EQ(result.status, 64) << describe(result);
  ASSERT_EQ(result.presented.size(), 2u);
  // The probe renders its text just before it presents, so each text belongs to the next frame in
  // the log and none is left over at the end. The client has already turned the escapes back into
  // the original bytes here.
  EXPECT_EQ(result.presented[0].texts, lines_type{"probe\t\\\xc3\xa9\n"});
  EXPECT_EQ(result.presented[1].texts, lines_type{"frame 2"});
  EXPECT_TRUE(result.texts_after.empty());
  // In the log itself every line is whole: the tab, the backslash and the line feed are escaped.
  const std::string log = harness::read_file(dir_ + "/" + harness::log_file_name);
  // The two UTF-8 bytes of the accented letter go into the log unchanged. The backslash has to be
  // escaped as well, or a text that really contains the characters \x09 would be read back as a
  // tab.
  EXPECT_NE(log.find("text probe\\x09\\x5c\xc3\xa9\\x0a\n"), std::string::npos) << log;
}

// Feeds the parser a log by hand. Text lines collect until a frame line takes them, so "x" goes to
// frame 3 and frame 2 has none, while "tail" has no frame after it and ends up in the separate
// list.
TEST(client_frame_log, parses_frames_areas_pointer_and_texts) {
  std::vector<std::string> after;
  const std::vector<harness::presented_frame> frames = harness::parse_frame_log(
      "text a\\x5cb\\x0a\nframe 1 cursor 0 update 0 0 480 272\nframe 2 cursor 1\n"
      "text x\ntext \\x7f\\x5\nframe 3 cursor 0 update 1 2 3 4 update 5 6 7 8\ntext tail\n",
      &after);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].cursor, 0);
  ASSERT_EQ(frames[0].updates.size(), 1u);
  // The inner parentheses are needed: the preprocessor does not treat braces as grouping and would
  // split the initializer at its commas into several macro arguments.
  EXPECT_TRUE(frames[0].updates[0] == (harness::area{0, 0, 480, 272}));
  EXPECT_EQ(frames[0].texts, lines_type{"a\\b\n"});
  EXPECT_EQ(frames[1].cursor, 1);
  EXPECT_TRUE(frames[1].updates.empty());
  EXPECT_TRUE(frames[1].texts.empty());
  ASSERT_EQ(frames[2].updates.size(), 2u);
  EXPECT_TRUE(frames[2].updates[1] == (harness::area{5, 6, 7, 8}));
  // \x7f is complete and becomes one byte. \x5 has a single hex digit before the line ends, so its
  // three characters are kept as they are.
  EXPECT_EQ(frames[2].texts, (lines_type{"x", "\x7f\\x5"})) << "a cut escape stands for itself";
  EXPECT_EQ(after, lines_type{"tail"});
}

TEST_F(harness_run, arguments_reach_the_program) {
  harness::run_options options;
  options.program = "/bin/echo";
  options.args = {"two words", "--help"};
  options.dir = dir_;
  // Without the preload the harness takes no part in the run, and the status is echo's own.
  options.preload = false;
  const harness::run_result result = harness::run(options);
  ASSERT_EQ(result.status, 0) << describe(result);
  EXPECT_EQ(result.out, "two words --help\n");
}

// ---- saved screens ----

TEST_F(harness_run, saved_frames_hold_the_painted_pixels) {
  // An absolute path is used as given, while relative ones are resolved against the run's folder.
  // This one also points into that folder, so TearDown removes it.
  const std::string absolute = (fs::path(dir_) / "absolute.frame").string();
  const harness::run_result result = harness::run(probe_options(
      "save first.frame\n"
      "save " + absolute + "\n"
      "key left\n"
      "frame 2\n"
      "save sub/dir/second.frame\n"
      "saveall all\n"
      "key right\n"
      "frame 3\n"
      "saveall off\n"
      "key up\n"
      "frame 4\n"
      "quit\n"));
  ASSERT_EQ(result.status, 64) << describe(result);
  EXPECT_EQ(result.frames, 4);
  EXPECT_TRUE(has_probe_pattern(harness::load_frame(dir_ + "/first.frame"), 0));
  EXPECT_TRUE(has_probe_pattern(harness::load_frame(absolute), 0));
  EXPECT_TRUE(has_probe_pattern(harness::load_frame(dir_ + "/sub/dir/second.frame"), 276));
  // saveall covers the frame it is keyed to and every later one until it is turned off.
  EXPECT_TRUE(has_probe_pattern(harness::load_frame(dir_ + "/all/frame-0002.frame"), 276));
  // "saveall off" stands under "frame 3" and takes effect only after that frame is written, so
  // frame 4 is the first one left out.
  EXPECT_TRUE(has_probe_pattern(harness::load_frame(dir_ + "/all/frame-0003.frame"), 275));
  EXPECT_FALSE(fs::exists(dir_ + "/all/frame-0001.frame"));
  EXPECT_FALSE(fs::exists(dir_ + "/all/frame-0004.frame"));
  // The header is exactly 20 bytes: the magic word, a space, 480, a space, 272 and a line feed.
  // The pixel bytes follow directly.
  const std::string header = harness::read_file(dir_ + "/first.frame").substr(0, 20);
  EXPECT_EQ(header, "SUBWAYFRAME 480 272\n");
}

TEST_F(harness_run, png_is_the_screen_widened_to_rgb) {
  const harness::run_result result =
      harness::run(probe_options("key right\nframe 2\nsave shots/screen.png\nquit\n"));
  ASSERT_EQ(result.status, 64) << describe(result);
  const std::string path = dir_ + "/shots/screen.png";
  png_image image;
  std::memset(&image, 0, sizeof image);
  // libpng's simplified API needs a zeroed structure with the version set before the first call,
  // otherwise it refuses to read.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << image.message;
  EXPECT_EQ(image.width, 480u);
  EXPECT_EQ(image.height, 272u);
  // This must be checked before the next assignment: up to here the field describes the file,
  // afterwards it tells libpng which layout to deliver.
  EXPECT_EQ(image.format, static_cast<png_uint_32>(PNG_FORMAT_RGB)) << "not 8-bit RGB without alpha";
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
  // A row stride of 0 means tightly packed rows, which matches the buffer of 480 * 272 * 3 =
  // 391680 bytes and the index computed below.
  ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0) << image.message;
  // The earlier width check only records a failure. This one stops the test, because the index
  // below assumes rows of 480 pixels.
  ASSERT_EQ(image.width, 480u);
  int wrong = 0;
  for (int y = 0; y < probe::height; ++y) {
    for (int x = 0; x < probe::width; ++x) {
      int want[3];
      expand_565(probe::pattern(x, y, 275), want);
      // Three bytes per pixel, row after row: pixel (1, 1) starts at byte (480 + 1) * 3 = 1443.
      const png_byte* got = &rgb[(static_cast<std::size_t>(y) * probe::width + static_cast<std::size_t>(x)) * 3];
      if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// ---- timeouts ----

struct timeout_case {
  const char* name;
  const char* script;
  // The complete stderr of the run, including the final line feed.
  const char* message;
};

class harness_timeout : public harness_run, public ::testing::WithParamInterface<timeout_case> {};

TEST_P(harness_timeout, stops_a_stuck_program) {
  harness::run_options options = probe_options(GetParam().script);
  // Replaces the list from probe_options, so the limit is 0.3 seconds instead of 5. The second
  // switch matters only to the script with "fill", since the other scripts create no
  // SDL_USEREVENT.
  options.extra_env = {"SUBWAY_HARNESS_TIMEOUT=0.3", "HARNESS_PROBE_REPUSH=1"};
  const auto start = std::chrono::steady_clock::now();
  const harness::run_result result = harness::run(options);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.status, 99) << describe(result);
  EXPECT_EQ(result.err, GetParam().message);
  // The lower bound shows that the harness waited its full time. The upper one shows that it was
  // the harness that stopped the program, not the client's 20-second limit.
  EXPECT_GE(took.count(), 0.3);
  EXPECT_LT(took.count(), 5.0);
  // What the program printed before the harness stopped it is kept.
  ASSERT_FALSE(result.lines().empty());
  EXPECT_EQ(result.lines().front(), "frame 1");
}

// "key left" leads to frame 2 and nothing more, so frame 5 cannot come. The next three scripts run
// out of steps while the probe, which got no quit, keeps polling; "exit" only waits for the
// program to end by itself. In the last case no poll finds the queue empty, so the count stays at
// 0 of 3.
INSTANTIATE_TEST_SUITE_P(
    cases, harness_timeout,
    ::testing::Values(
        timeout_case{"frame_never_comes", "key left\nframe 5\nkey right\n",
                     "harness: timed out waiting for frame 5\n"},
        timeout_case{"steps_done", "key left\n", "harness: script ended, program still running\n"},
        timeout_case{"no_steps", "# nothing to do\n", "harness: script ended, program still running\n"},
        timeout_case{"exit_expected", "key left\nexit\n", "harness: script ended, program still running\n"},
        // The probe pushes back every filler it reads: the queue is never empty.
        timeout_case{"queue_never_empty", "fill\nidle 3\nkey left\n",
                     "harness: timed out waiting for an empty queue (0 of 3 empty polls)\n"}),
    name_of_case());

// ---- malformed scripts and settings are refused before the program starts ----

struct bad_script_case {
  const char* script;
  const char* message;
};

class harness_bad_script : public harness_run, public ::testing::WithParamInterface<bad_script_case> {};

TEST_P(harness_bad_script, is_reported_with_its_line) {
  const harness::run_result result = harness::run(probe_options(GetParam().script));
  // 98 is the harness's status for a script or setting it refuses, as opposed to 99 for a timeout.
  EXPECT_EQ(result.status, 98) << describe(result);
  EXPECT_EQ(result.err, std::string("harness: ") + GetParam().message + "\n");
  // The probe prints "frame 1" before it reads any event, so empty output shows that the script
  // was checked in full before the program began.
  EXPECT_EQ(result.out, "") << "the program ran";
}

INSTANTIATE_TEST_SUITE_P(
    cases, harness_bad_script,
    ::testing::Values(bad_script_case{"key left\nfrob 1\n", "line 2: unknown step 'frob'"},
                      bad_script_case{"Key left\n", "line 1: unknown step 'Key'"},
                      bad_script_case{"frame 3\n\nframe 2\n", "line 3: frame 2 comes after frame 3"},
                      bad_script_case{"frame 0\n", "line 1: bad frame number '0'"},
                      bad_script_case{"frame 2x\n", "line 1: bad frame number '2x'"},
                      bad_script_case{"frame\n", "line 1: frame needs a frame number"},
                      bad_script_case{"tap 10\n", "line 1: tap needs X and Y"},
                      bad_script_case{"tap 10 20 30\n", "line 1: tap needs X and Y"},
                      bad_script_case{"motion -1 5\n", "line 1: bad coordinate '-1' (0 to 65535)"},
                      bad_script_case{"drag 5 65536\n", "line 1: bad coordinate '65536' (0 to 65535)"},
                      bad_script_case{"key nosuch\n", "line 1: unknown key 'nosuch'"},
                      bad_script_case{"key 0\n", "line 1: unknown key '0'"},
                      bad_script_case{"keydown\n", "line 1: keydown needs a key name or number"},
                      bad_script_case{"signal KILL\n", "line 1: unknown signal 'KILL' (TERM or INT)"},
                      bad_script_case{"save\n", "line 1: save needs a path"},
                      bad_script_case{"saveall   # where?\n", "line 1: saveall needs a folder or 'off'"},
                      bad_script_case{"quit now\n", "line 1: quit takes no arguments"},
                      bad_script_case{"idle\n", "line 1: idle needs a number of empty polls"},
                      bad_script_case{"idle 0\n", "line 1: bad number of polls '0'"},
                      bad_script_case{"idle 5ms\n", "line 1: bad number of polls '5ms'"},
                      bad_script_case{"fill 3\n", "line 1: fill takes no arguments"},
                      bad_script_case{"# c\n\nkey left\nexit\nkey right\n", "line 5: nothing may follow exit"}));

struct bad_setting_case {
  const char* env;
  const char* message;
};

class harness_bad_setting : public harness_run, public ::testing::WithParamInterface<bad_setting_case> {};

TEST_P(harness_bad_setting, is_refused) {
  harness::run_options options = probe_options("quit\n");
  // An entry here wins over the value the client sets itself: SUBWAY_HARNESS_SCRIPT normally names
  // the script file in the run's folder.
  options.extra_env = {GetParam().env};
  const harness::run_result result = harness::run(options);
  EXPECT_EQ(result.status, 98) << describe(result);
  EXPECT_EQ(result.err, std::string("harness: ") + GetParam().message + "\n");
  EXPECT_EQ(result.out, "");
}

// Zero and negative timeouts are refused like text that is no number, so none of them can silently
// mean "no limit".
INSTANTIATE_TEST_SUITE_P(
    cases, harness_bad_setting,
    ::testing::Values(
        bad_setting_case{"SUBWAY_HARNESS_SCRIPT=/nonexistent/script.txt",
                         "cannot read script /nonexistent/script.txt"},
        bad_setting_case{"SUBWAY_HARNESS_TIMEOUT=abc", "SUBWAY_HARNESS_TIMEOUT is not a number of seconds: abc"},
        bad_setting_case{"SUBWAY_HARNESS_TIMEOUT=0", "SUBWAY_HARNESS_TIMEOUT is not a number of seconds: 0"},
        bad_setting_case{"SUBWAY_HARNESS_TIMEOUT=-2", "SUBWAY_HARNESS_TIMEOUT is not a number of seconds: -2"},
        bad_setting_case{"SUBWAY_HARNESS_LOG=/nonexistent/frames.log",
                         "cannot open frame log /nonexistent/frames.log"}));

// ---- signals ----

class harness_signal : public harness_run, public ::testing::WithParamInterface<const char*> {};

TEST_P(harness_signal, reaches_the_program_after_its_frame) {
  // The probe, like the viewer, turns the signal into SDL_QUIT behind what is already queued.
  const harness::run_result result =
      harness::run(probe_options(std::string("key left\nframe 2\nsignal ") + GetParam() + "\n"));
  EXPECT_EQ(result.status, 64) << describe(result);
  // The release of 276 is already queued when the signal comes after frame 2. The probe's handler
  // only sets a flag, and its loop then pushes SDL_QUIT to the end of the queue, so the release is
  // still printed first.
  const lines_type expected = {"frame 1", "key down 276", "frame 2", "key up 276", "quit"};
  EXPECT_EQ(result.lines(), expected);
}

INSTANTIATE_TEST_SUITE_P(names, harness_signal, ::testing::Values("TERM", "INT"));

// ---- the client: run_and_signal, the wall-clock limit, the child's environment ----

struct signal_run_case {
  const char* name;
  const char* script;  // "": none
  bool preload;
  // Must equal a whole line of stdout before the signal is sent.
  const char* wait_for;
  int signal_number;
  double wall_seconds;
  // The program's own exit status, 128 plus the signal number if a signal killed it, or -1 if the
  // wall-clock limit ended the run.
  int status;
  // Whether the awaited line was seen and the signal sent.
  bool sent;
  lines_type lines;
  std::vector<std::string> env;
};

class client_signal : public harness_run, public ::testing::WithParamInterface<signal_run_case> {};

TEST_P(client_signal, signals_after_the_line) {
  const signal_run_case& c = GetParam();
  harness::run_options options = probe_options(c.script);
  options.preload = c.preload;
  options.timeout_seconds = c.wall_seconds;
  // Without a script the harness only logs frames, so its own timeout must not fire during the delay.
  options.extra_env = {"SUBWAY_HARNESS_TIMEOUT=0.1"};
  for (const std::string& entry : c.env) options.extra_env.push_back(entry);
  const auto start = std::chrono::steady_clock::now();
  // The last argument is the delay between the line and the signal in microseconds, the 0.3
  // seconds checked below. It is longer than the harness timeout of 0.1 set above, so a timeout
  // that ran without a script would show up as status 99.
  const harness::run_result result = harness::run_and_signal(options, c.wait_for, c.signal_number, 300000);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.status, c.status) << describe(result);
  EXPECT_EQ(result.signal_sent, c.sent);
  EXPECT_EQ(result.lines(), c.lines);
  EXPECT_EQ(result.err, "");
  // No key is pressed, so there is only the frame painted at start. Without the preload no frame
  // log exists, which the client reports as -1 rather than 0.
  EXPECT_EQ(result.frames, c.preload ? 1 : -1);
  if (c.sent) {
    EXPECT_GE(took.count(), 0.3);
  } else if (c.status == -1) {
    // The client may give up only once the limit has passed. The two seconds of slack below leave
    // time for starting and collecting the process.
    EXPECT_GE(took.count(), c.wall_seconds);
  }
  EXPECT_LT(took.count(), c.wall_seconds + 2.0);
}

// SIGTERM lets the probe print "quit" and return 64. SIGKILL cannot be caught, so the output ends
// at "frame 1" and the status is 128 + 9 = 137. In the last case the line stays in the probe's
// buffer, the client never sees it, sends no signal and gives up after 0.5 seconds.
INSTANTIATE_TEST_SUITE_P(
    cases, client_signal,
    ::testing::Values(
        signal_run_case{"term_preloaded", "", true, "frame 1", SIGTERM, 10, 64, true, {"frame 1", "quit"}, {}},
        signal_run_case{"term_plain", "", false, "frame 1", SIGTERM, 10, 64, true, {"frame 1", "quit"}, {}},
        // The harness line-buffers stdout, so a program that never flushes is still seen line by line.
        signal_run_case{"term_buffered_output", "", true, "frame 1", SIGTERM, 10, 64, true, {"frame 1", "quit"},
                        {"HARNESS_PROBE_BUFFERED=1"}},
        signal_run_case{"kill", "", true, "frame 1", SIGKILL, 10, 128 + SIGKILL, true, {"frame 1"}, {}},
        // A partial line does not count: "frame" alone never appears as a whole line, and the program, which
        // quits by itself after its first frame, is never signalled, however slow the machine.
        signal_run_case{"line_never_comes", "quit\n", true, "frame", SIGTERM, 10, 64, false, {"frame 1", "quit"},
                        {}},
        // Without the harness, output sitting in the program's buffer is lost when it is killed.
        signal_run_case{"buffered_output_without_harness", "", false, "frame 1", SIGTERM, 0.5, -1, false, {},
                        {"HARNESS_PROBE_BUFFERED=1"}}),
    name_of_case());

TEST_F(harness_run, child_gets_a_clean_environment) {
  // Set in the test's own process to show that the child does not simply inherit its environment.
  ASSERT_EQ(setenv("HARNESS_TEST_SHOULD_NOT_LEAK", "1", 1), 0);
  harness::run_options options;
  options.program = "/usr/bin/env";
  options.dir = dir_;
  options.script = "exit\n";
  options.extra_env = {"EXTRA=1", "SDL_AUDIODRIVER=disk"};
  const harness::run_result result = harness::run(options);
  // Removed before the first assertion, because a failing ASSERT returns at once and would leave
  // the variable set for later tests.
  unsetenv("HARNESS_TEST_SHOULD_NOT_LEAK");
  ASSERT_EQ(result.status, 0) << describe(result);
  lines_type got = result.lines();
  // env prints variables in the order it received them, which is not part of the contract, so both
  // lists are sorted before the comparison.
  std::sort(got.begin(), got.end());
  lines_type expected = {
      "EXTRA=1",
      "LD_PRELOAD=" + harness::library_path(),
      "SDL_AUDIODRIVER=disk",
      "SDL_VIDEODRIVER=dummy",
      "SUBWAY_HARNESS_LOG=" + (fs::path(dir_) / harness::log_file_name).string(),
      "SUBWAY_HARNESS_SCRIPT=" + (fs::path(dir_) / harness::script_file_name).string(),
  };
  const char* const asan = std::getenv("ASAN_OPTIONS");
  // The caller's options are kept and the new one is appended after a colon: "a=1" becomes
  // "a=1:verify_asan_link_order=0". AddressSanitizer otherwise stops a program when its runtime is
  // not first in the library list, which a preloaded library can cause.
  expected.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
                     "verify_asan_link_order=0");
  // These are passed on only if the test process has them, so the expected list depends on the
  // machine it runs on.
  for (const char* name : {"PATH", "HOME", "UBSAN_OPTIONS", "LSAN_OPTIONS", "SUBWAY_HARNESS_TIMEOUT"}) {
    if (const char* value = std::getenv(name)) expected.push_back(std::string(name) + "=" + value);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(harness::read_file(dir_ + "/" + harness::script_file_name), "exit\n");
  // Zero, not -1: the harness was loaded and kept a log, but env presents nothing.
  EXPECT_EQ(result.frames, 0);
}

TEST_F(harness_run, missing_program_or_folder) {
  harness::run_options options = probe_options("");
  options.program = dir_ + "/no-such-program";
  const harness::run_result result = harness::run(options);
  // A program that cannot be started is reported like a shell does it, as status 127 with a
  // message on stderr. A missing folder, below, is an exception instead.
  EXPECT_EQ(result.status, 127);
  EXPECT_NE(result.err.find("cannot run " + options.program), std::string::npos) << result.err;
  options.program = HARNESS_PROBE_PATH;
  options.dir = dir_ + "/no-such-folder";
  EXPECT_THROW(harness::run(options), std::runtime_error);
}

// ---- client helpers ----

struct frame_file_case {
  const char* name;
  // A std::string and not a char pointer, because pixel data may contain zero bytes.
  std::string bytes;
};

class client_bad_frame : public ::testing::TestWithParam<frame_file_case> {};

TEST_P(client_bad_frame, does_not_load) {
  const std::string dir = harness::make_temp_dir("frame-test");
  const std::string path = dir + "/f.frame";
  harness::write_file(path, GetParam().bytes);
  const harness::frame loaded = harness::load_frame(path);
  // Only EXPECT is used from here on, so a failure does not skip the removal of the folder below.
  EXPECT_FALSE(loaded.ok());
  EXPECT_TRUE(loaded.pixels.empty());
  fs::remove_all(dir);
}

// The length is given because the last byte is zero; without it the string would end after three
// bytes. Little-endian, the pixels are 0x1234 and 0x00ff.
const std::string two_pixels = std::string("\x34\x12\xff\x00", 4);

// A 2 by 1 frame needs exactly 4 bytes after the header, so 3 and 5 both fail. "zero_width" has
// the right amount of data, none, and is still refused. "huge" would need about 20 GB and must be
// rejected by its numbers. "000002" has the value 2 but too many digits.
INSTANTIATE_TEST_SUITE_P(
    cases, client_bad_frame,
    ::testing::Values(frame_file_case{"empty", ""}, frame_file_case{"short", "SUBWAYFRAME 2 1\n" + two_pixels.substr(0, 3)},
                      frame_file_case{"long", "SUBWAYFRAME 2 1\n" + two_pixels + "x"},
                      frame_file_case{"magic", "SUBWAYFRAMX 2 1\n" + two_pixels},
                      frame_file_case{"space_before_newline", "SUBWAYFRAME 2 1 \n" + two_pixels},
                      frame_file_case{"no_height", "SUBWAYFRAME 2\n" + two_pixels},
                      frame_file_case{"negative", "SUBWAYFRAME -2 1\n" + two_pixels},
                      frame_file_case{"zero_width", "SUBWAYFRAME 0 1\n"},
                      frame_file_case{"huge", "SUBWAYFRAME 99999 99999\n" + two_pixels},
                      frame_file_case{"six_digits", "SUBWAYFRAME 000002 1\n" + two_pixels}),
    name_of_case());

TEST(client_frame, loads_little_endian_pixels_row_by_row) {
  const std::string dir = harness::make_temp_dir("frame-test");
  harness::write_file(dir + "/f.frame", "SUBWAYFRAME 2 2\n" + two_pixels + std::string("\x01\x80\x00\x00", 4));
  const harness::frame loaded = harness::load_frame(dir + "/f.frame");
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.w, 2);
  EXPECT_EQ(loaded.h, 2);
  EXPECT_EQ(loaded.at(0, 0), 0x1234);
  EXPECT_EQ(loaded.at(1, 0), 0x00ff);
  EXPECT_EQ(loaded.at(0, 1), 0x8001);
  EXPECT_EQ(loaded.at(1, 1), 0x0000);
  // Each coordinate is checked by itself. The plain index 0 * 2 + 2 = 2 lies inside the four
  // pixels and would return (0, 1), the first pixel of the next row.
  EXPECT_THROW(loaded.at(2, 0), std::out_of_range);
  EXPECT_THROW(loaded.at(0, 2), std::out_of_range);
  EXPECT_THROW(loaded.at(-1, 0), std::out_of_range);
  // A missing file gives a frame that is not ok, whereas read_file throws for one.
  EXPECT_FALSE(harness::load_frame(dir + "/missing.frame").ok());
  fs::remove_all(dir);
}

TEST(client_lines, split_at_newlines) {
  // A newline ends a line and does not begin another, so "a\nb\n" has two lines and a single "\n"
  // is one empty line. A last line without a newline still counts, which keeps the output of a
  // program that was stopped in the middle of one.
  const std::vector<std::pair<std::string, lines_type>> cases = {
      {"", {}},
      {"\n", {""}},
      {"a\nb\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
  };
  for (const auto& c : cases) {
    harness::run_result result;
    result.out = c.first;
    EXPECT_EQ(result.lines(), c.second) << "out: '" << c.first << "'";
  }
}

TEST(client_files, write_creates_folders_and_read_returns_the_bytes) {
  const std::string dir = harness::make_temp_dir("files-test");
  const std::string other = harness::make_temp_dir("files-test");
  // The same prefix must give a different folder each time, or tests running side by side would
  // share files.
  EXPECT_NE(dir, other);
  EXPECT_TRUE(fs::is_empty(dir));
  // The explicit length keeps the zero byte and what follows it, so the round trip shows that
  // neither function treats the data as text.
  const std::string bytes("a\0b\nc", 5);
  harness::write_file(dir + "/x/y/z.bin", bytes);
  EXPECT_EQ(harness::read_file(dir + "/x/y/z.bin"), bytes);
  // The second content differs in length as well as in bytes, and must replace the old file rather
  // than be added to it.
  harness::write_file(dir + "/x/y/z.bin", "short");
  EXPECT_EQ(harness::read_file(dir + "/x/y/z.bin"), "short");
  EXPECT_THROW(harness::read_file(dir + "/missing"), std::runtime_error);
  fs::remove_all(dir);
  fs::remove_all(other);
}

}  // namespace
