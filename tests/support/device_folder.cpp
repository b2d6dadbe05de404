// The tests' one builder of device data folders.
#include "support/device_folder.h"

#include <gtest/gtest.h>

#include "support/fixture.h"

namespace fs = std::filesystem;

namespace fixture {

namespace {

// Green, as the viewer's own made thumbnails are not: a test can tell the two apart.
constexpr std::uint32_t THUMB_RGB = 0x00FF00;
// It is used by map_pictures when no pattern is asked for; device() takes each map's colours from
// its device_map instead.
constexpr std::uint32_t MAP_RGB = 0x3080C0;

}  // namespace

fs::path font_copy()
{
    fs::path copy = scratch_root() / "font" / "gulim.ttf";
    // The copy is made on the first call and reused afterwards. It lies under scratch_root()
    // because a hard link cannot cross file systems, so folders made there can link to it.
    if (!fs::exists(copy)) {
        fs::create_directories(copy.parent_path());
        fs::copy_file(font_file(), copy);
    }
    return copy;
}

void device_folder::font()
{
    std::error_code ec;
    fs::create_directories(root, ec);
    // Making a hard link fails when the name is taken, so an earlier link goes first. Each call
    // overwrites ec, which leaves the link's own result for the check below; a root that could not
    // be made shows up there too.
    fs::remove(root / "gulim.ttf", ec);
    fs::create_hard_link(font_copy(), root / "gulim.ttf", ec);
    if (ec)
        ADD_FAILURE() << "linking the font into " << root << ": " << ec.message();
}

void device_folder::device(const std::vector<device_map> &maps)
{
    font();
    std::string list;
    for (const device_map &m : maps)
        list += m.name + " subway/" + m.id + "/\n";
    // This replaces the whole file and leaves the catalogue member alone, so a later
    // write_catalogue() would overwrite this list.
    text("subway/maps.txt", list);
    for (const device_map &m : maps) {
        const std::string folder = "subway/" + m.id + "/";
        if (m.w > 0)
            bmp(folder + "subway.bmp", m.w, m.h, m.map_rgb);
        if (m.thumb_w > 0)
            bmp(folder + "thumb.bmp", m.thumb_w, m.thumb_h, m.thumb_rgb);
        if (!m.stations.empty())
            text(folder + "stationlist.txt", m.stations);
        // Pages come last, so a page named stationlist.txt would replace the one written from
        // stations.
        for (const auto &page : m.pages)
            text(folder + page.first, page.second);
    }
}

void device_folder::page_pictures(std::uint32_t exit_rgb, bool scroll)
{
    bmp("subway/info_back.bmp", 480, 272);
    bmp("subway/exit.bmp", 20, 20, exit_rgb);
    if (scroll) {
        bmp("subway/scrolltop.bmp", 16, 16, 0x0000FF);
        bmp("subway/scrollbtm.bmp", 16, 16, 0x0000FF);
    }
}

void device_folder::map_pictures(const std::string &id, int w, int h, bool with_thumb,
                                 bool pattern)
{
    const std::string folder = "subway/" + id + "/";
    std::error_code ec;
    // The map's folder exists after this even when w is 0 and no thumbnail is wanted.
    fs::create_directories(root / folder, ec);
    if (w > 0 && pattern) {
        // write_pattern_bmp goes straight to write_file, past the removal that bytes() does, so a
        // link of that name has to be removed here or its target would be overwritten.
        fs::remove(root / folder / "subway.bmp", ec);
        write_pattern_bmp(at(folder + "subway.bmp"), w, h);
    } else if (w > 0) {
        bmp(folder + "subway.bmp", w, h, MAP_RGB);
    }
    if (with_thumb)
        bmp(folder + "thumb.bmp", 120, 50, THUMB_RGB);
}

void device_folder::add_map(const std::string &name_utf8, const std::string &id, int w, int h,
                            bool with_thumb, const std::string &stations)
{
    // This grows the list in memory alone; maps.txt changes when write_catalogue() is called after
    // the last map.
    catalogue += euckr(name_utf8) + " subway/" + id + "/\n";
    map_pictures(id, w, h, with_thumb, false);
    if (!stations.empty())
        bytes("subway/" + id + "/stationlist.txt", stations);
}

void device_folder::add_pattern_map(const std::string &name_utf8, const std::string &id, int w,
                                    int h, bool with_thumb, const std::string &stations)
{
    catalogue += euckr(name_utf8) + " subway/" + id + "/\n";
    map_pictures(id, w, h, with_thumb, true);
    if (!stations.empty())
        bytes("subway/" + id + "/stationlist.txt", stations);
}

// The names were converted as they were added, so the list goes out through bytes(); text() would
// convert it a second time.
void device_folder::write_catalogue() { bytes("subway/maps.txt", catalogue); }

void device_folder::text(const std::string &under, const std::string &utf8)
{
    bytes(under, euckr(utf8));
}

void device_folder::bytes(const std::string &under, const std::string &raw)
{
    std::error_code ec;
    fs::remove(root / under, ec);  // a link there is replaced, never written through
    write_file(at(under), raw);
}

void device_folder::bmp(const std::string &under, int w, int h, std::uint32_t rgb)
{
    bytes(under, bmp_bytes(w, h, [rgb](int, int) { return rgb; }));
}

void device_folder::remove(const std::string &under)
{
    std::error_code ec;
    fs::remove_all(root / under, ec);
}

void device_folder::append(const std::string &under, const std::string &utf8)
{
    // The old content is read in full before bytes() removes the file. It stays as stored, and
    // only the new text is converted. A missing file reads as empty, so appending creates it.
    bytes(under, read(under) + euckr(utf8));
}

std::string device_folder::read(const std::string &under) const { return read_file(at(under)); }

bool device_folder::exists(const std::string &under) const { return file_exists(at(under)); }

std::string device_folder::at(const std::string &under) const { return (root / under).string(); }

}  // namespace fixture
