// The information page's line table, scroll clamp, thumb arithmetic and tap tests.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "info/lines.h"
#include "base/config.h"

namespace {

// "line 2\n" ... for lines first to last, both included.
std::vector<std::string> numbered_lines(int first, int last)
{
    // Both ends are included, so numbered_lines(1, 3) gives three strings and a last below first
    // gives none. Each string keeps its line feed, which is what the table is expected to store.
    std::vector<std::string> out;
    for (int i = first; i <= last; i++)
        out.push_back("line " + std::to_string(i) + "\n");
    return out;
}

// The two-byte character needs this helper, because the string constructor that fills with copies
// takes one char. A times of 0 gives an empty string.
std::string repeated(const std::string &piece, int times)
{
    std::string s;
    for (int i = 0; i < times; i++)
        s += piece;
    return s;
}

// Nothing is put between the pieces, since each already carries its own line feed.
std::string joined(const std::vector<std::string> &lines)
{
    std::string s;
    for (const auto &l : lines)
        s += l;
    return s;
}

// One input file and the table expected from it. The test asserts that count is entries.size() +
// 1, so a row that breaks this stops the run.
struct read_case {
    std::string name;
    std::string file;
    int count;                              // the result, lines read + 1
    std::vector<std::string> entries;       // entries 0 .. count - 2, as stored
};

// The limits in these rows follow from an entry holding 127 bytes of text. 300 bytes split into
// 127 + 127 + 46, and the line feed joins the last piece. A two-byte character is not split: after
// 126 bytes its second half would be byte 128, so the entry ends at 126 and the pair opens the
// next one. At exactly 127 bytes the line feed no longer fits and is dropped, not stored as a
// blank entry.
std::vector<read_case> read_cases()
{
    const std::string pair = "\xB0\xA1";   // one two-byte character
    // Literals such as "a\xB0" "b\n" are written in two parts because a hex escape takes in all
    // hex digits that follow it. Joined, the b would become part of the escape.
    std::vector<read_case> cases = {
        {"empty file", "", 1, {}},
        {"one line", "Title\n", 2, {"Title\n"}},
        {"last line without a line feed", "Title\nlast", 3, {"Title\n", "last"}},
        {"blank lines are entries", "T\n\n\nx\n", 5, {"T\n", "\n", "\n", "x\n"}},
        {"126 bytes keep their line feed", std::string(126, 'a') + "\nb\n", 3,
         {std::string(126, 'a') + "\n", "b\n"}},
        {"127 bytes fill the entry; the line feed adds no entry",
         std::string(127, 'a') + "\nnext\n", 3, {std::string(127, 'a'), "next\n"}},
        {"128 bytes carry one into the next entry", std::string(128, 'a') + "\n", 3,
         {std::string(127, 'a'), "a\n"}},
        {"300 bytes fill three entries", std::string(300, 'a') + "\n", 4,
         {std::string(127, 'a'), std::string(127, 'a'), std::string(46, 'a') + "\n"}},
        {"a pair across the boundary moves whole", std::string(126, 'a') + pair + "b\n", 3,
         {std::string(126, 'a'), pair + "b\n"}},
        {"a pair ending at byte 127 stays", std::string(125, 'a') + pair + "\nz\n", 3,
         {std::string(125, 'a') + pair, "z\n"}},
        // 64 characters, 128 bytes: 63 fit, the 64th goes on.
        {"a line of pairs only", repeated(pair, 64) + "\n", 3,
         {repeated(pair, 63), pair + "\n"}},
        {"an odd byte before the pairs", "a" + repeated(pair, 64) + "\n", 3,
         {"a" + repeated(pair, 63), pair + "\n"}},
        {"a carried rest ending at the end of the file", std::string(130, 'a'), 3,
         {std::string(127, 'a'), "aaa"}},
        // A high byte without a high byte after it is one byte; what follows it stays.
        {"a stray high byte keeps the next byte", "a\xB0" "b\nnext\n", 3,
         {"a\xB0" "b\n", "next\n"}},
        {"a stray high byte keeps the line feed", "a\xB0\nnext\n", 3, {"a\xB0\n", "next\n"}},
        {"a stray high byte at the end of the file", "a\xB0", 2, {"a\xB0"}},
        {"a stray high byte fills the entry", std::string(126, 'a') + "\xB0" "b\n", 3,
         {std::string(126, 'a') + "\xB0", "b\n"}},
        {"a stray high byte before a pair", "\xB0" "a" + pair + "\n", 2, {"\xB0" "a" + pair + "\n"}},
        {"carriage returns are kept", "Title\r\nbody\r\n", 3, {"Title\r\n", "body\r\n"}},
    };
    // 11 and 12 lines give counts 12 and 13, the two sides of the point where the page starts to
    // show a scroll bar. 1022 and 1023 lines approach and reach the most the table takes.
    for (int n : {11, 12, 30, 1022, 1023}) {
        // The same strings serve as file content and as expected entries, so the two cannot drift
        // apart.
        auto lines = numbered_lines(1, n);
        cases.push_back({std::to_string(n) + " lines", joined(lines), n + 1, lines});
    }
    // Beyond 1023 lines the rest is ignored and the last entry stays cleared.
    for (int n : {1024, 1500}) {
        cases.push_back({std::to_string(n) + " lines", joined(numbered_lines(1, n)),
                         INFO_LINES, numbered_lines(1, INFO_LINES - 1)});
    }
    return cases;
}

// The whole name array is checked, not just its first byte, so bytes left behind a terminator also
// count as dirty.
bool all_zero(const RUNDATA &entry)
{
    if (entry.bFolder != 0)
        return false;
    for (char c : entry.szFileName)
        if (c != '\0')
            return false;
    return true;
}

// Each case goes through a real temporary file into a fresh table. The entries before count - 1
// must match, and everything from there to the guard entry must still be zero.
TEST(InfoLines, FillsOneEntryPerLineAndCountsOneBeyond)
{
    for (const auto &c : read_cases()) {
        SCOPED_TRACE(c.name);
        // tmpfile opens in binary update mode, so carriage returns and line feeds reach the reader
        // unchanged, and the file disappears when it is closed.
        std::FILE *f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(c.file.data(), 1, c.file.size(), f), c.file.size());
        // A stream needs repositioning between writing and reading, and the reader has to start at
        // the first byte.
        std::rewind(f);
        // One guard entry past the table shows a write beyond its capacity.
        std::vector<RUNDATA> table(INFO_LINES + 1);
        // The capacity passed is one less than the table's real size, which keeps the guard entry
        // outside what the reader may touch.
        int count = read_info_lines(f, table.data(), INFO_LINES);
        std::fclose(f);

        EXPECT_EQ(count, c.count);
        // The loops below index by both sizes, so a row whose count and entries disagree has to
        // stop here.
        ASSERT_EQ(c.entries.size(), static_cast<std::size_t>(c.count - 1));
        int wrong = 0;
        for (std::size_t i = 0; i < c.entries.size(); i++) {
            std::string seen = table[i].szFileName;
            if (seen == c.entries[i] && table[i].bFolder == 0)
                continue;
            // Only the first mismatch is printed in full. The others are counted, which keeps a
            // shifted table of 1023 entries from flooding the log.
            if (wrong++ == 0)
                ADD_FAILURE() << "entry " << i << " holds \"" << seen << "\" instead of \""
                              << c.entries[i] << "\"";
        }
        EXPECT_EQ(wrong, 0) << "entries that differ";
        // For the empty file this is 0, so the whole table must be clear. For 1023 lines it is
        // 1023, which leaves the last entry and the guard to check.
        int cleared_from = c.count - 1;
        int dirty = 0;
        for (int i = cleared_from; i <= INFO_LINES; i++)
            if (!all_zero(table[static_cast<std::size_t>(i)]))
                dirty++;
        EXPECT_EQ(dirty, 0) << "entries from " << cleared_from << " on must stay cleared";
    }
}

struct clamp_case {
    int position;
    int count;
    int expected;
};

// The highest position is count - 11: 31 gives 20 and 13 gives 2. The page-down and page-up rows
// are steps of twelve, 15 + 12 = 27 and 5 - 12 = -7, and both land outside the range.
TEST(ScrollClamp, KeepsThePositionWithinOneAndCountLessEleven)
{
    const clamp_case cases[] = {
        {27, 31, 20},                       // page down from 15
        {-7, 31, 1},                        // page up from 5
        {0, 31, 1},                         // Up at 1
        {20, 31, 20},
        {21, 31, 20},                       // Down at the last position
        {19, 31, 19},
        {2, 13, 2},
        {3, 13, 2},
        {0, 13, 1},
        {1013, 1024, 1013},
        {1014, 1024, 1013},
        {1025, 1024, 1013},
    };
    for (const auto &c : cases)
        EXPECT_EQ(clamp_position(c.position, c.count), c.expected)
            << "position " << c.position << ", count " << c.count;
}

// At count 12 the upper limit is 12 - 11 = 1, so one position is left. Below that the limit falls
// under 1, down to -11 at count 0, and the lower bound has to win.
TEST(ScrollClamp, ShortTextAlwaysStaysAtOne)
{
    for (int count = 0; count <= 12; count++)
        for (int position = -12; position <= 24; position++)
            EXPECT_EQ(clamp_position(position, count), 1)
                << "position " << position << ", count " << count;
}

const char *tap_name(info_tap t)
{
    // There is no default branch, so compilers that check switches over enums can point out an
    // enumerator without a name. The "?" below is reached only by a value outside those listed.
    switch (t) {
    case info_tap::leave: return "leave";
    case info_tap::line_up: return "line_up";
    case info_tap::line_down: return "line_down";
    case info_tap::page_up: return "page_up";
    case info_tap::page_down: return "page_down";
    case info_tap::stay: return "stay";
    case info_tap::ignore: return "ignore";
    }
    return "?";
}

struct tap_case {
    const char *name;
    int x, y;
    int exit_h;                             // the exit area is x > 456, y < 4 + exit_h
    int body_y, body_h;                     // the thumb's inner body
    info_tap expected;
};

// The exit area is decided first, even where it overlaps the column. Within columns 460..476, rows
// 27..43 are the up arrow, 44..251 the track and 252..268 the down arrow. On the track a tap at or
// above the body's first row pages up, and one at body_y + body_h or lower pages down. With a body
// at 137 of height 78, row 137 pages up, 138..214 stay and 215 pages down.
TEST(InfoTap, ClassifiesByTheEdgesOfEachArea)
{
    // With 30 lines: the body at position 1 is rows 44..121, at position 15 rows 137..214.
    const tap_case cases[] = {
        {"exit, left edge is strict", 457, 0, 20, 44, 78, info_tap::leave},
        {"exit column 456 is not the exit", 456, 0, 20, 44, 78, info_tap::ignore},
        {"exit right of the scroll column", 478, 2, 20, 44, 78, info_tap::leave},
        {"exit, last row", 470, 23, 20, 44, 78, info_tap::leave},
        {"below the exit, right of the column", 479, 24, 20, 44, 78, info_tap::ignore},
        {"below the exit, above the up arrow", 470, 24, 20, 44, 78, info_tap::stay},
        {"row above the up arrow", 470, 26, 20, 44, 78, info_tap::stay},
        {"up arrow, first row", 470, 27, 20, 44, 78, info_tap::line_up},
        {"up arrow, row 43 is not the track", 470, 43, 20, 44, 78, info_tap::line_up},
        {"up arrow, left column", 460, 30, 20, 44, 78, info_tap::line_up},
        {"up arrow, right column", 476, 30, 20, 44, 78, info_tap::line_up},
        {"left of the column", 459, 30, 20, 44, 78, info_tap::ignore},
        {"right of the column", 477, 30, 20, 44, 78, info_tap::ignore},
        {"down arrow, first row", 470, 252, 20, 44, 78, info_tap::line_down},
        {"down arrow, last row", 470, 268, 20, 44, 78, info_tap::line_down},
        {"down arrow, left column", 460, 260, 20, 44, 78, info_tap::line_down},
        {"down arrow, right column", 476, 260, 20, 44, 78, info_tap::line_down},
        {"down arrow row, left of the column", 459, 260, 20, 44, 78, info_tap::ignore},
        {"row below the down arrow", 470, 269, 20, 44, 78, info_tap::stay},
        {"track, last row", 470, 251, 20, 44, 78, info_tap::page_down},
        {"track, first row below the arrow", 470, 44, 20, 137, 78, info_tap::page_up},
        {"thumb's top outline row", 470, 136, 20, 137, 78, info_tap::page_up},
        {"thumb body, first row", 470, 137, 20, 137, 78, info_tap::page_up},
        {"thumb body, second row", 470, 138, 20, 137, 78, info_tap::stay},
        {"thumb body, last row", 470, 214, 20, 137, 78, info_tap::stay},
        {"thumb's bottom outline row", 470, 215, 20, 137, 78, info_tap::page_down},
        {"thumb at the top: body start pages up", 470, 44, 20, 44, 78, info_tap::page_up},
        {"thumb at the top: just below the body", 470, 122, 20, 44, 78, info_tap::page_down},
        {"body of height 0: its row pages up", 470, 44, 20, 44, 0, info_tap::page_up},
        {"body of height 0: the next row pages down", 470, 45, 20, 44, 0, info_tap::page_down},
        {"no scroll bar drawn yet", 470, 100, 20, 0, 0, info_tap::page_down},
        {"middle of the page", 300, 150, 20, 44, 78, info_tap::ignore},
        {"top-left corner", 0, 0, 20, 44, 78, info_tap::ignore},
        // The 24 x 24 area of a missing exit icon.
        {"fallback exit, last row", 479, 27, 24, 44, 78, info_tap::leave},
        {"fallback exit, left edge", 457, 27, 24, 44, 78, info_tap::leave},
        {"fallback exit over the up arrow's first row", 470, 27, 24, 44, 78, info_tap::leave},
        {"below the fallback exit", 470, 28, 24, 44, 78, info_tap::line_up},
        {"below the fallback exit, left of the column", 457, 28, 24, 44, 78, info_tap::ignore},
        // A tall icon takes the tap first.
        {"tall exit icon over row 43", 470, 43, 40, 44, 78, info_tap::leave},
    };
    for (const auto &c : cases) {
        info_tap seen =
            classify_info_tap(c.x, c.y, EXIT_X, EXIT_Y, c.exit_h, c.body_y, c.body_h);
        EXPECT_EQ(seen, c.expected) << c.name << " (" << c.x << ", " << c.y << "): "
                                    << tap_name(seen) << " instead of "
                                    << tap_name(c.expected);
    }
}

}  // namespace
