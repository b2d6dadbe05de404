// Every malformed bitmap of the corpus as the map picture, the thumbnail and each page picture of
// the built viewer: its lines, the placeholder or the fallback, a page that opens and closes.
#include <string>

#include <gtest/gtest.h>

#include "corpus.h"
#include "e2e.h"
#include "picture/bmp.h"
#include "robust.h"

namespace {

class PictureRoles : public ::testing::TestWithParam<badbmp::picture> {};

// The station sits at the centre of the picture the view shows, so a tap at the screen's centre
// reaches it whether the picture loaded or the 480 x 272 placeholder stands in.
void centre_of_shown_picture(const badbmp::picture &p, int *x, int *y)
{
    bmp_header h = {};
    bool loads = p.expect == badbmp::verdict::loads &&
                 parse_bmp_header(reinterpret_cast<const unsigned char *>(p.bytes.data()),
                                  p.bytes.size(), &h);
    *x = loads ? h.width / 2 : 240;
    *y = loads ? (h.height < 0 ? -h.height : h.height) / 2 : 136;
}

TEST_P(PictureRoles, TheViewerSaysSoAndKeepsWorking)
{
    const badbmp::picture &p = GetParam();
    e2e::data_folder data;
    int sx, sy;
    centre_of_shown_picture(p, &sx, &sy);
    data.add_map("m", "m", 0, 0, false,
                 "s " + std::to_string(sx) + " " + std::to_string(sy) + " s.txt\n");
    data.write_catalogue();
    for (const char *role : {"subway/m/subway.bmp", "subway/m/thumb.bmp", "subway/info_back.bmp",
                             "subway/exit.bmp", "subway/scrolltop.bmp", "subway/scrollbtm.bmp"})
        data.bytes(role, p.bytes);
    std::string page = "title\n";
    for (int i = 0; i < 30; i++)
        page += "line " + std::to_string(i) + "\n";
    data.bytes("subway/m/s.txt", page);

    harness::run_result r =
        data.run("frame 1\ntap 240 136\nframe 2\ntap 479 0\nframe 3\nkey tab\n", 30);
    EXPECT_EQ(r.status, 64) << p.what << "\n" << r.err;
    EXPECT_EQ(r.err, "") << p.what;
    EXPECT_EQ(r.frames, 3) << p.what << ": the view, the page, the view again";
    bool refused = p.expect == badbmp::verdict::refused;
    EXPECT_EQ(robust::count_lines(r, "Unable to load subway.bmp"), refused ? 1 : 0) << p.what;
    EXPECT_EQ(robust::count_lines(r, "Unable to load thumb.bmp"), refused ? 1 : 0) << p.what;
    if (refused) {
        // The placeholder and a thumbnail made from it.
        EXPECT_EQ(robust::count_lines(r, "480 272"), 2) << p.what;
        EXPECT_EQ(robust::count_lines(r, "115 65"), 1) << p.what;
    }
    EXPECT_EQ(robust::count_lines(r, "k=0, filename=subway/m/s.txt"), 1) << p.what;
    EXPECT_EQ(data.read("subway/sub_data.txt"), "0 1.000000") << p.what;
}

std::string case_name(const ::testing::TestParamInfo<badbmp::picture> &info)
{
    std::string name;
    for (char c : info.param.name)
        name += c == '-' ? '_' : c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Crafted, PictureRoles, ::testing::ValuesIn(badbmp::crafted()), case_name);

}  // namespace

namespace badbmp {

void PrintTo(const picture &p, std::ostream *os) { *os << p.name << " (" << p.what << ")"; }

}  // namespace badbmp
