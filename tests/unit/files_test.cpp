// Catalogue and settings files, and the token readers under them.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include "catalogue/files.h"
#include "base/state.h"
#include "support/fixture.h"
#include "text/scan.h"

namespace {

// A stdio stream over bytes, for the readers.
struct memory_file {
    explicit memory_file(const std::string &bytes) : text(bytes)
    {
        // fmemopen refuses an empty buffer.
        f = text.empty() ? std::tmpfile() : fmemopen(&text[0], text.size(), "r");
    }
    ~memory_file()
    {
        if (f)
            std::fclose(f);
    }
    std::string text;
    std::FILE *f;
};

TEST(ReadToken, ReadsLongTokensWholeAndKeepsThePairing)
{
    std::string longer(300, 'x');
    memory_file in(" \t" + longer + "\n\r next\v\f last");
    char buf[8];
    std::size_t length = 0;
    ASSERT_TRUE(read_token(in.f, buf, sizeof buf, &length));
    EXPECT_EQ(length, 300u);
    EXPECT_STREQ(buf, "xxxxxxx");
    ASSERT_TRUE(read_token(in.f, buf, sizeof buf, &length));
    EXPECT_STREQ(buf, "next");
    ASSERT_TRUE(read_token(in.f, buf, sizeof buf, &length));
    EXPECT_STREQ(buf, "last");
    EXPECT_FALSE(read_token(in.f, buf, sizeof buf, &length));
}

// A token of the buffer's size or longer keeps size - 1 bytes and its NUL inside the buffer:
// guard bytes right after it show a write past its end in any build.
TEST(ReadToken, NeverWritesPastTheBuffer)
{
    struct token_case {
        std::size_t size;
        std::size_t length;
    };
    const token_case cases[] = {
        {256, 254}, {256, 255}, {256, 256}, {256, 257}, {256, 1000},
        {8, 7},     {8, 8},     {8, 9},     {1, 1},     {1, 2},     {0, 3},
    };
    constexpr unsigned char guard = 0xA5;
    for (const auto &c : cases) {
        SCOPED_TRACE("a " + std::to_string(c.length) + "-byte token, buffer of " +
                     std::to_string(c.size));
        std::string token(c.length, 'k');
        memory_file in(token + " next");
        std::vector<char> buf(c.size + 8, static_cast<char>(guard));
        std::size_t length = 0;
        ASSERT_TRUE(read_token(in.f, buf.data(), c.size, &length));
        EXPECT_EQ(length, c.length);
        for (std::size_t i = c.size; i < buf.size(); i++)
            EXPECT_EQ(static_cast<unsigned char>(buf[i]), guard) << "byte " << i;
        if (c.size == 0)
            continue;
        std::size_t kept = c.length < c.size ? c.length : c.size - 1;
        EXPECT_EQ(std::string(buf.data()), token.substr(0, kept));
        // The next token starts after the whole long one.
        ASSERT_TRUE(read_token(in.f, buf.data(), c.size, &length));
        EXPECT_EQ(length, 4u);
    }
}

struct decimal_case {
    const char *in;
    scan_result result;
    int value;
    int next;  // the byte left unread, or EOF
};

TEST(ReadDecimal, ReadsAsPercentDWouldAndClamps)
{
    const decimal_case cases[] = {
        {"  42 ", scan_result::ok, 42, ' '},
        {"-17x", scan_result::ok, -17, 'x'},
        {"+5", scan_result::ok, 5, EOF},
        {"12abc", scan_result::ok, 12, 'a'},
        {"abc", scan_result::not_a_number, 0, 'a'},
        {"- 5", scan_result::not_a_number, 0, ' '},
        {"   ", scan_result::end, 0, EOF},
        {"99999999999999999999", scan_result::ok, 2147483647, EOF},
        {"-99999999999999999999", scan_result::ok, -2147483647 - 1, EOF},
        {"2147483647", scan_result::ok, 2147483647, EOF},
        {"2147483648", scan_result::ok, 2147483647, EOF},
        {"-2147483648", scan_result::ok, -2147483647 - 1, EOF},
        {"-2147483649", scan_result::ok, -2147483647 - 1, EOF},
        {"+", scan_result::not_a_number, 0, EOF},
    };
    for (const auto &c : cases) {
        memory_file in(c.in);
        int v = 0;
        EXPECT_EQ(read_decimal(in.f, &v), c.result) << c.in;
        EXPECT_EQ(v, c.value) << c.in;
        EXPECT_EQ(std::getc(in.f), c.next) << c.in;
    }
}

class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override { fixture::reset_state(); }

    std::string read(const std::string &bytes)
    {
        memory_file in(bytes);
        testing::internal::CaptureStdout();
        read_catalogue(in.f);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(CatalogueTest, TokensPairUpWhateverTheLines)
{
    std::string seoul = fixture::euckr("서울");
    EXPECT_EQ(read(seoul + " /a/ busan /b/\n"), "");
    ASSERT_EQ(map_number, 2);
    EXPECT_EQ(mapname[0], seoul);
    EXPECT_STREQ(paths[0], "/a/");
    EXPECT_STREQ(mapname[1], "busan");
    EXPECT_STREQ(paths[1], "/b/");

    read(seoul + "\n/a/\n\tbusan\n\n/b/");
    ASSERT_EQ(map_number, 2);
    EXPECT_EQ(mapname[0], seoul);
    EXPECT_STREQ(paths[1], "/b/");
}

TEST_F(CatalogueTest, ALastNameWithoutPrefixIsAnEntryWithAnEmptyPrefix)
{
    read("one /1/ two");
    ASSERT_EQ(map_number, 2);
    EXPECT_STREQ(mapname[1], "two");
    EXPECT_STREQ(paths[1], "");
}

TEST_F(CatalogueTest, EmptyFileHasNoEntry)
{
    read("  \n\t ");
    EXPECT_EQ(map_number, 0);
    read("");
    EXPECT_EQ(map_number, 0);
}

TEST_F(CatalogueTest, StopsAfter21EntriesWithALine)
{
    std::string text;
    for (int i = 0; i < 30; i++)
        text += "m" + std::to_string(i) + " /p" + std::to_string(i) + "/\n";
    EXPECT_EQ(read(text), "maps.txt: only the first 21 maps are read\n");
    EXPECT_EQ(map_number, 21);
    EXPECT_STREQ(mapname[20], "m20");
    EXPECT_STREQ(paths[20], "/p20/");

    std::string exactly;
    for (int i = 0; i < 21; i++)
        exactly += "m p/ ";
    EXPECT_EQ(read(exactly), "");
    EXPECT_EQ(map_number, 21);
}

TEST_F(CatalogueTest, LongNamesAreCutWithoutSplittingACharacter)
{
    std::string name = "a";
    for (int i = 0; i < 50; i++)
        name += "\xB0\xA1";  // 101 bytes: 1 + 39 pairs fit in 79
    read(name + " /p/ next /q/");
    ASSERT_EQ(map_number, 2);
    EXPECT_EQ(std::string(mapname[0]), name.substr(0, 79));
    name = "ab";
    for (int i = 0; i < 50; i++)
        name += "\xB0\xA1";  // 2 + 38 pairs = 78; the 39th pair would split at 79
    read(name + " /p/");
    EXPECT_EQ(std::string(mapname[0]), name.substr(0, 78));
    // The rest of the long token does not shift the pairing.
    EXPECT_STREQ(paths[0], "/p/");
}

TEST_F(CatalogueTest, PrefixLongerThan240BytesMakesTheEntryUnusable)
{
    std::string ok(240, 'p');
    std::string too_long(241, 'p');
    std::string huge(1000, 'q');
    std::string out = read("a " + ok + " b " + too_long + " c " + huge + " d /d/");
    EXPECT_EQ(out, "maps.txt: the folder of b is longer than 240 bytes\n"
                   "maps.txt: the folder of c is longer than 240 bytes\n");
    ASSERT_EQ(map_number, 4);
    EXPECT_FALSE(path_unusable[0]);
    EXPECT_EQ(std::string(paths[0]), ok);
    EXPECT_TRUE(path_unusable[1]);
    EXPECT_TRUE(path_unusable[2]);
    EXPECT_STREQ(paths[2], "");
    EXPECT_FALSE(path_unusable[3]);
    EXPECT_STREQ(paths[3], "/d/");
}

// The pure reader under read_catalogue: one pair at a time, with each token's whole length
// and where its reading began, as the data kit tells a finding's line.
TEST(CatalogueRecord, EachPairHasItsFateAndWhereItsTokensBegan)
{
    struct record_case {
        catalogue_fate fate;
        std::string name, prefix;
        std::size_t name_length, prefix_length;
        long name_at, prefix_at;  // prefix_at unused at the end
    };
    struct file_case {
        const char *what;
        std::string text;
        std::vector<record_case> records;  // before the end
    };
    std::string hangul_name = "a";
    for (int i = 0; i < 50; i++)
        hangul_name += "\xB0\xA1";
    const file_case cases[] = {
        {"pairs over lines", "a /a/\n  b /b/",
         {{catalogue_fate::stored, "a", "/a/", 1, 3, 0, 2},
          {catalogue_fate::stored, "b", "/b/", 1, 3, 6, 10}}},
        {"a last name alone", "one /1/ two",
         {{catalogue_fate::stored, "one", "/1/", 3, 3, 0, 4},
          {catalogue_fate::no_prefix, "two", "", 3, 0, 8, 11}}},
        {"a long name is cut, the pairing kept", std::string(85, 'i') + " p/ x y/",
         {{catalogue_fate::stored, std::string(79, 'i'), "p/", 85, 2, 0, 86},
          {catalogue_fate::stored, "x", "y/", 1, 2, 89, 91}}},
        {"a name cut between characters", hangul_name + " p/",
         {{catalogue_fate::stored, hangul_name.substr(0, 79), "p/", 101, 2, 0, 102}}},
        {"a token past any buffer", std::string(1000, 'q') + " p/",
         {{catalogue_fate::stored, std::string(79, 'q'), "p/", 1000, 2, 0, 1001}}},
        {"prefixes of 240 and 241 bytes",
         "a " + std::string(240, 'p') + " b " + std::string(241, 'p') + " c /c/",
         {{catalogue_fate::stored, "a", std::string(240, 'p'), 1, 240, 0, 2},
          {catalogue_fate::prefix_too_long, "b", "", 1, 241, 243, 245},
          {catalogue_fate::stored, "c", "/c/", 1, 3, 487, 489}}},
        {"blanks only", " \n\t\r ", {}},
        {"nothing", "", {}},
    };
    for (const file_case &c : cases) {
        SCOPED_TRACE(c.what);
        memory_file in(c.text);
        catalogue_record r;
        for (const record_case &want : c.records) {
            ASSERT_EQ(read_catalogue_record(in.f, &r), want.fate);
            EXPECT_EQ(std::string(r.name), want.name);
            EXPECT_EQ(std::string(r.prefix), want.prefix);
            EXPECT_EQ(r.name_length, want.name_length);
            EXPECT_EQ(r.prefix_length, want.prefix_length);
            EXPECT_EQ(r.name_at, want.name_at);
            EXPECT_EQ(r.prefix_at, want.prefix_at);
        }
        EXPECT_EQ(read_catalogue_record(in.f, &r), catalogue_fate::end);
        // And it stays at the end.
        EXPECT_EQ(read_catalogue_record(in.f, &r), catalogue_fate::end);
    }
}

// What start-up makes of the settings' text, field by field, without the viewer's tables.
TEST(SettingsOf, TellsEachStoredValueAndWhetherStartUpReplacesIt)
{
    struct values_case {
        const char *text;
        int maps;
        int stored_selector;
        float stored_ratio;
        int selector;
        float ratio;
        bool selector_reset, ratio_reset;
    };
    const values_case cases[] = {
        {"1 0.700000", 3, 1, 0.7f, 1, 0.7f, false, false},
        {"2 0.1", 3, 2, 0.1f, 2, 0.1f, false, false},
        {"0 1.0", 1, 0, 1.0f, 0, 1.0f, false, false},
        {"3 0.7", 3, 3, 0.7f, 0, 0.7f, true, false},
        {"-1 0.7", 3, -1, 0.7f, 0, 0.7f, true, false},
        {"99999999999 0.5", 3, -1, 0.5f, 0, 0.5f, true, false},
        {"1 1.5", 3, 1, 1.5f, 1, 1.0f, false, true},
        {"1 0.05", 3, 1, 0.05f, 1, 1.0f, false, true},
        {"1 -0.5", 3, 1, -0.5f, 1, 1.0f, false, true},
        {"2", 3, 2, 0.0f, 2, 1.0f, false, true},
        {"", 3, 0, 0.0f, 0, 1.0f, false, true},
        {"x 0.5", 3, 0, 0.0f, 0, 1.0f, false, true},
    };
    for (const values_case &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" with " + std::to_string(c.maps) + " maps");
        settings_values v = settings_of(c.text, c.maps);
        EXPECT_EQ(v.stored_selector, c.stored_selector);
        EXPECT_EQ(v.stored_ratio, c.stored_ratio);
        EXPECT_EQ(v.selector, c.selector);
        EXPECT_EQ(v.ratio, c.ratio);
        EXPECT_EQ(v.selector_reset, c.selector_reset);
        EXPECT_EQ(v.ratio_reset, c.ratio_reset);
    }
    settings_values nan = settings_of("1 nan", 3);
    EXPECT_TRUE(std::isnan(nan.stored_ratio));
    EXPECT_TRUE(nan.ratio_reset);
    EXPECT_EQ(nan.ratio, 1.0f);
}

struct parse_case {
    const char *text;
    int selector;
    float ratio;
};

TEST(ParseSettings, ReadsTwoFieldsAndKeepsWhatIsNotFound)
{
    const parse_case cases[] = {
        {"0 1.000000", 0, 1.0f},
        {"2 0.800000", 2, 0.8f},
        {"  3\n\t0.5", 3, 0.5f},
        {"5.7", 5, 0.7f},  // the blank of "%d %f" matches no blank too
        {"", -9, -9.0f},
        {"4", 4, -9.0f},
        {"x 0.5", -9, -9.0f},
        {"1 abc", 1, -9.0f},
        {"99999999999 0.5", -1, 0.5f},
        {"2147483647 0.5", 2147483647, 0.5f},
        {"2147483648 0.5", -1, 0.5f},
        {"-2147483648 0.5", -2147483647 - 1, 0.5f},
    };
    for (const auto &c : cases) {
        int selector = -9;
        float ratio = -9.0f;
        parse_settings(c.text, &selector, &ratio);
        EXPECT_EQ(selector, c.selector) << '"' << c.text << '"';
        EXPECT_EQ(ratio, c.ratio) << '"' << c.text << '"';
    }
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixture::reset_state();
        dir = fixture::temp_dir();
        path = dir + "sub_data.txt";
    }
    void TearDown() override { fixture::remove_tree(dir); }

    std::string dir, path;
};

struct range_case {
    const char *text;
    int maps;
    int selector;
    float ratio;
};

TEST_F(SettingsTest, ValuesOutOfRangeBecomeMapZeroAndFullSize)
{
    const range_case cases[] = {
        {"1 0.700000", 3, 1, 0.7f},
        {"5 0.700000", 3, 0, 0.7f},
        {"3 0.700000", 3, 0, 0.7f},
        {"-1 0.700000", 3, 0, 0.7f},
        {"", 3, 0, 1.0f},
        {"2", 3, 2, 1.0f},
        {"1 0.0", 3, 1, 1.0f},
        {"1 0.05", 3, 1, 1.0f},
        {"1 1.5", 3, 1, 1.0f},
        {"1 nan", 3, 1, 1.0f},
        {"1 inf", 3, 1, 1.0f},
        {"1 -0.5", 3, 1, 1.0f},
        {"1 0.1", 3, 1, 0.1f},
        {"1 0.200000", 3, 1, 0.2f},  // below a map's limit is kept
    };
    for (const auto &c : cases) {
        fixture::write_file(path, c.text);
        map_number = c.maps;
        map_selector = 0;  // the values before start-up reads the file
        map_ratio = 0.0f;
        read_settings(path.c_str());
        EXPECT_EQ(map_selector, c.selector) << c.text;
        EXPECT_EQ(map_ratio, c.ratio) << c.text;
    }
}

TEST_F(SettingsTest, LongFilesAreReadWithoutOverrunningTheReader)
{
    // Sizes around the 4 KiB the reader looks at; the two fields come first.
    for (std::size_t size : {4095u, 4096u, 4097u, 8192u, 100000u}) {
        std::string text = "2 0.500000";
        text += std::string(size - text.size(), ' ');
        fixture::write_file(path, text);
        map_number = 3;
        map_selector = 0;
        map_ratio = 0.0f;
        read_settings(path.c_str());
        EXPECT_EQ(map_selector, 2) << size << " bytes";
        EXPECT_EQ(map_ratio, 0.5f) << size << " bytes";
    }
}

TEST_F(SettingsTest, NoFileMeansMapZeroAtFullSize)
{
    map_selector = 7;
    map_ratio = 0.3f;
    read_settings(path.c_str());
    EXPECT_EQ(map_selector, 0);
    EXPECT_EQ(map_ratio, 1.0f);
}

std::vector<std::string> names_in(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

TEST_F(SettingsTest, SaveWritesTheTwoFieldsWithoutALineEnd)
{
    struct save_case {
        int selector;
        float ratio;
        const char *bytes;
    };
    const save_case cases[] = {
        {0, 1.0f, "0 1.000000"},
        {2, 0.79999995f, "2 0.800000"},
        {1, 0.19999993f, "1 0.200000"},
        {-3, 0.5f, "-3 0.500000"},
    };
    fixture::write_file(path, "old contents that are longer");
    for (const auto &c : cases) {
        map_selector = c.selector;
        map_ratio = c.ratio;
        EXPECT_TRUE(save_settings(path.c_str()));
        EXPECT_EQ(fixture::read_file(path), c.bytes);
    }
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"sub_data.txt"}) << "no temporary file left";

    // What was saved reads back as the nearest single-precision value.
    map_number = 3;
    map_ratio = 0.79999995f;
    save_settings(path.c_str());
    read_settings(path.c_str());
    EXPECT_EQ(map_ratio, 0.8f);
}

TEST_F(SettingsTest, SavedFileGetsTheUsualPermissions)
{
    map_ratio = 1.0f;
    mode_t old = umask(022);
    ASSERT_TRUE(save_settings(path.c_str()));
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(SettingsTest, WhenTheRenameFailsTheOldContentsStayAndNoTemporaryIsLeft)
{
    // A folder standing where the file belongs cannot be replaced by a rename.
    std::string blocked = dir + "blocked";
    fixture::write_file(blocked + "/keep", "x");
    map_ratio = 1.0f;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(save_settings(blocked.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to save sub_data.txt\n");
    EXPECT_EQ(fixture::read_file(blocked + "/keep"), "x");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"blocked"});
}

TEST_F(SettingsTest, AMissingFolderFailsWithALine)
{
    std::string missing = dir + "no/such/folder/sub_data.txt";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(save_settings(missing.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to save sub_data.txt\n");
}

}  // namespace
