// Tests of subway-data itself: its verbs, their help, and wrong or hostile input to each.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

namespace {

namespace fs = std::filesystem;

TEST(verbs, usage_and_help)
{
    struct call {
        std::vector<std::string> args;
        int status;
        const char *out, *err;  // parts of what each stream shows, or null for nothing
    };
    for (const call &c : {
             call{{}, 2, nullptr, "usage: subway-data VERB [OPTIONS] ARGS..."},
             call{{"--help"}, 0, "subway-data check [--device-root DIR] [--budget MIB] ROOT", nullptr},
             call{{"frobnicate"}, 2, nullptr, "subway-data: unknown verb 'frobnicate'"},
             call{{"check", "--help"}, 0, "usage: subway-data check", nullptr},
             call{{"preview", "--help"}, 0, "usage: subway-data preview", nullptr},
             call{{"draw", "--help"}, 0, "usage: subway-data draw", nullptr},
         }) {
        kit::run_result r = kit::run(c.args);
        std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.status, c.status) << what;
        if (c.out)
            EXPECT_NE(r.out.find(c.out), std::string::npos) << what << ": " << r.out;
        else
            EXPECT_EQ(r.out, "") << what;
        if (c.err)
            EXPECT_NE(r.err.find(c.err), std::string::npos) << what << ": " << r.err;
        else
            EXPECT_EQ(r.err, "") << what;
    }
}

// Every file of a data folder replaced by noise or cut short: check and preview report, and
// never crash.
TEST(verbs, noise_in_every_file_is_reported_not_a_crash)
{
    std::mt19937 random(20240611);
    const std::vector<std::string> files = {
        "subway/maps.txt", "subway/sub_data.txt", "subway/a/subway.bmp", "subway/a/thumb.bmp",
        "subway/a/stationlist.txt", "subway/a/a.txt", "subway/info_back.bmp", "subway/exit.bmp"};
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE(round);
        kit::folder f{kit::fresh_folder("noise")};
        fs::create_hard_link(kit::font_copy(), f.root / "gulim.ttf");
        f.text("subway/maps.txt", "가노선 subway/a/\n");
        f.bmp("subway/a/subway.bmp", 500, 300);
        f.bmp("subway/a/thumb.bmp", 100, 60);
        f.text("subway/a/stationlist.txt", "가역 100 100 a.txt\n나역 200 100 a.txt\n");
        f.text("subway/a/a.txt", "가역\n본문\n");
        f.bmp("subway/info_back.bmp", 480, 272);
        f.bmp("subway/exit.bmp", 20, 20);
        for (const std::string &file : files) {
            std::string bytes = kit::slurp(f.root / file);
            switch (random() % 3) {
            case 0:  // cut short
                bytes.resize(bytes.empty() ? 0 : random() % bytes.size());
                break;
            case 1:  // bytes changed here and there
                for (int i = 0; i < 8 && !bytes.empty(); i++)
                    bytes[random() % bytes.size()] = static_cast<char>(random() & 0xFF);
                break;
            default:  // noise
                bytes.assign(random() % 300, '\0');
                for (char &b : bytes)
                    b = static_cast<char>(random() & 0xFF);
            }
            f.bytes(file, bytes);
        }
        kit::run_result r = kit::run({"check", f.root.string()});
        EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err;
        std::vector<std::string> lines = kit::lines_of(r.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind(f.root.string() + ": ", 0), 0u) << r.out;
        EXPECT_NE(lines.back().find(" checked: "), std::string::npos) << r.out;
        fs::path png = f.root.parent_path() / "noise.png";
        fs::remove(png);
        r = kit::run({"preview", f.root.string(), "0", png.string()});
        EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err;
        EXPECT_EQ(r.status == 0, fs::exists(png)) << r.err;
    }
}

}  // namespace
