// The kit's bounded reading: what stands at a path, inside or outside the folder given.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kit/base/whole_file.h"
#include "kit/bounded.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

// One folder holding every kind of thing a data folder may have where a file should be, and
// a folder beside it that links lead into.
struct hostile_folder {
    // Must stay the first member: root and beside are built from it, and members are initialised
    // in the order they are declared.
    fs::path top = fixture::fresh_folder("bounded");
    fs::path root = top / "root";
    fs::path beside = top / "beside";

    hostile_folder()
    {
        fixture::write_file(root / "plain.txt", "12345");
        fixture::write_file(root / "empty.txt", "");
        fixture::write_file(root / "sub" / "inner.txt", "inner");
        fixture::write_file(beside / "secret.txt", "secret");
        // A relative target counts from the folder the link lies in, here root, so this one stays
        // inside.
        fs::create_symlink("sub/inner.txt", root / "link_in.txt");
        fs::create_symlink(beside / "secret.txt", root / "link_out.txt");
        fs::create_symlink("../beside", root / "folder_out");
        // A device that never runs out of bytes: a reader that followed this link without a limit
        // would not end.
        fs::create_symlink("/dev/zero", root / "zero");
        fs::create_symlink(root / "sub", root / "sub_absolute");
        fs::create_symlink(".", root / "sub" / "self");
        // From sub this goes up to root, into sub, through self back to sub, and up to root again.
        // Cancelling "self/.." as text would give sub/plain.txt, which does not exist.
        fs::create_symlink("../sub/self/../plain.txt", root / "sub" / "back_in.txt");
        fs::create_symlink("self/..", root / "sub" / "top");
        // self leads to sub, so the two steps up end in top, outside root. Cancelled as text, the
        // path would seem to stop at root.
        fs::create_symlink("self/../..", root / "sub" / "above_top");
        fs::create_symlink("loop_b", root / "loop_a");
        fs::create_symlink("loop_a", root / "loop_b");
        // Opening a FIFO for reading normally waits for a writer, and none comes here, so a plain
        // open would hang the test.
        EXPECT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string socket_path = (root / "socket").string();
        // sun_path is a short fixed array. The strict comparison keeps room for the closing zero,
        // which the zeroed address supplies because copy adds none.
        if (socket_path.size() < sizeof address.sun_path) {
            socket_path.copy(address.sun_path, socket_path.size());
            int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            // bind creates the socket's entry in the folder, and the entry stays after the
            // descriptor is closed.
            EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
            ::close(s);
        }
    }
};

TEST(BoundedRead, WhatStandsAtEachPath)
{
    hostile_folder f;
    // The limit is inclusive: the 5 bytes of plain.txt are read at limit 5 and too large at 4. A
    // null data means that no bytes may come back; a null text leaves the message unchecked.
    struct row {
        const char *under;
        std::size_t limit;
        file_state state;
        const char *data;  // when regular
        const char *text;  // file_state_text
    } rows[] = {
        {"plain.txt", 100, file_state::regular, "12345", nullptr},
        {"plain.txt", 5, file_state::regular, "12345", nullptr},
        {"plain.txt", 4, file_state::too_large, nullptr, "is larger than 4 bytes"},
        {"empty.txt", 0, file_state::regular, "", nullptr},
        {"link_in.txt", 100, file_state::regular, "inner", nullptr},
        {"sub/../plain.txt", 100, file_state::regular, "12345", nullptr},
        {"nothing.txt", 100, file_state::missing, nullptr, "is missing"},
        {"sub/nothing/deeper.txt", 100, file_state::missing, nullptr, "is missing"},
        {"plain.txt/below", 100, file_state::missing, nullptr, "is missing"},
        {"link_out.txt", 100, file_state::outside, nullptr, "leads outside the folder"},
        {"folder_out/secret.txt", 100, file_state::outside, nullptr, nullptr},
        {"folder_out/missing.txt", 100, file_state::outside, nullptr, nullptr},
        {"../beside/secret.txt", 100, file_state::outside, nullptr, nullptr},
        {"sub/../../beside/missing.txt", 100, file_state::outside, nullptr, nullptr},
        {"zero", 1 << 20, file_state::outside, nullptr, nullptr},
        {"fifo", 100, file_state::not_a_file, nullptr, "is a FIFO, not a file"},
        {"sub", 100, file_state::not_a_file, nullptr, "is a folder, not a file"},
        {"socket", 100, file_state::not_a_file, nullptr, "is a socket, not a file"},
        {"loop_a", 100, file_state::unreadable, nullptr, nullptr},
        // Each link on the way walked by itself: from where it lies, or from the top when
        // absolute, never past the top.
        {"sub_absolute/inner.txt", 100, file_state::regular, "inner", nullptr},
        {"sub/self/self/inner.txt", 100, file_state::regular, "inner", nullptr},
        {"sub/back_in.txt", 100, file_state::regular, "12345", nullptr},
        {"sub/top/plain.txt", 100, file_state::regular, "12345", nullptr},
        {"sub/above_top/beside/secret.txt", 100, file_state::outside, nullptr, nullptr},
        {"sub/above_top", 100, file_state::outside, nullptr, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.under);
        // symlink_status looks at the entry itself without following it. Only the socket row may
        // be skipped; the other absent names are cases of their own.
        if (!fs::exists(fs::symlink_status(f.root / r.under)) && std::string(r.under) == "socket")
            continue;  // a temporary folder too deep for a socket's name
        file_bytes got = read_within(f.root.string(), (f.root / r.under).string(), r.limit);
        // Being outside comes before being missing: folder_out/missing.txt is reported as outside
        // although nothing stands there.
        EXPECT_EQ(got.state, r.state);
        if (r.data) {
            EXPECT_EQ(got.data, r.data);
        } else {
            EXPECT_TRUE(got.data.empty());
        }
        if (r.text) {
            // The limit is passed again because the too_large message names it.
            EXPECT_EQ(file_state_text(got, r.limit), r.text);
        }
        // leads_outside has to agree with the read on every row, so it is false for missing files,
        // FIFOs and link loops as well.
        EXPECT_EQ(leads_outside(f.root.string(), (f.root / r.under).string()),
                  r.state == file_state::outside);
    }
}

TEST(BoundedRead, AFileNamedOnItsOwnHasNoFolderToStayIn)
{
    hostile_folder f;
    // An empty folder name sets no boundary, so the link that is refused under root is followed
    // here.
    EXPECT_EQ(read_within("", (f.root / "link_out.txt").string(), 100).data, "secret");
    EXPECT_EQ(read_within("", (f.root / "fifo").string(), 100).state, file_state::not_a_file);
    // A device stays refused even where leaving the folder is allowed, so it is never read.
    EXPECT_EQ(read_within("", "/dev/zero", 1 << 20).state, file_state::not_a_file);
}

TEST(BoundedRead, AFolderGivenThroughALinkHoldsWhatTheLinkLeadsTo)
{
    hostile_folder f;
    fs::create_symlink(f.root, f.top / "root_link");
    std::string root_link = (f.top / "root_link").string();
    EXPECT_EQ(read_within(root_link, root_link + "/plain.txt", 100).data, "12345");
    EXPECT_EQ(read_within(root_link, root_link + "/link_out.txt", 100).state,
              file_state::outside);
    // The file is named by its real path, which does not begin with root_link's text. It still
    // counts as inside, so the folders are compared after the link is resolved.
    EXPECT_EQ(read_within(root_link, (f.root / "plain.txt").string(), 100).data, "12345");
}

TEST(BoundedRead, OpenWithinGivesABlockingDescriptorOfTheFile)
{
    hostile_folder f;
    file_bytes state;
    // The descriptor is the caller's to close; the size arrives through state.
    int fd = open_within(f.root.string(), (f.root / "plain.txt").string(), &state);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(state.size, 5);
    // The flag must be clear on return, so that callers can read the descriptor in the ordinary
    // blocking way.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    char buffer[8] = {};
    EXPECT_EQ(::read(fd, buffer, sizeof buffer), 5);
    ::close(fd);
    // On refusal the result is -1 and state says why. The same state object is reused, so the
    // earlier success must be overwritten.
    EXPECT_EQ(open_within(f.root.string(), (f.root / "fifo").string(), &state), -1);
    EXPECT_EQ(state.state, file_state::not_a_file);
}

TEST(BoundedRead, ReadStartWithinGivesTheFirstBytesOfAnyLength)
{
    hostile_folder f;
    // Unlike read_within, a longer file is cut and not refused: plain.txt at limit 3 gives "123"
    // and stays regular. Limit 0 still reports what stands at the path, with no bytes.
    struct row {
        const char *under;
        std::size_t limit;
        file_state state;
        const char *data;
    } rows[] = {
        {"plain.txt", 3, file_state::regular, "123"},
        {"plain.txt", 5, file_state::regular, "12345"},
        {"plain.txt", 100, file_state::regular, "12345"},
        {"plain.txt", 0, file_state::regular, ""},
        {"empty.txt", 10, file_state::regular, ""},
        {"fifo", 10, file_state::not_a_file, ""},
        {"zero", 10, file_state::outside, ""},
        {"link_out.txt", 10, file_state::outside, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.under) + " within " + std::to_string(r.limit));
        file_bytes got = read_start_within(f.root.string(), (f.root / r.under).string(), r.limit);
        EXPECT_EQ(got.state, r.state);
        EXPECT_EQ(got.data, r.data);
    }
}

TEST(BoundedRead, MemoryStreamReadsTheBytesThenEnds)
{
    // An empty string must still give a stream, one that ends at once. The last string needs its
    // length spelled out, since a plain literal would stop at the zero byte.
    for (std::string bytes : {std::string(), std::string("a\nb"), std::string("x\0y", 3)}) {
        file_ptr f = memory_stream(bytes);
        ASSERT_TRUE(f);
        std::string back;
        // c is an int so that EOF stays distinct from every byte value.
        for (int c; (c = std::fgetc(f.get())) != EOF;)
            back += static_cast<char>(c);
        EXPECT_EQ(back, bytes);
    }
}

}  // namespace

// The whole-file writer: the new bytes or the old ones at the path, nothing beside it.
namespace {

std::vector<std::string> names_beside(const std::filesystem::path &folder)
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // directory_iterator gives its entries in no set order, so they are sorted to compare with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(WholeFile, WritesAllOrNothingAndReplacesALinkRatherThanFollowingIt)
{
    namespace fs = std::filesystem;
    fs::path top = fixture::fresh_folder("whole_file");
    fixture::write_file(top / "target.txt", "kept");
    fs::create_symlink("target.txt", top / "link.txt");
    fixture::write_file(top / "old.txt", "old bytes, longer than the new");
    fs::create_directory(top / "folder");
    fixture::write_file(top / "folder" / "inside.txt", "x");
    // The odd length leaves a partial last piece for a writer that works in blocks of any even
    // size.
    const std::string big(3 * 1024 * 1024 + 7, 'b');
    const struct {
        const char *name;
        std::string bytes;
        bool ok;
        std::string after;  // the bytes at name afterwards ("" for a folder or nothing)
    } cases[] = {
        {"new.txt", "fresh\n", true, "fresh\n"},
        {"empty.txt", "", true, ""},
        {"old.txt", "new", true, "new"},
        {"big.bin", big, true, big},
        {"link.txt", "instead of the link", true, "instead of the link"},
        {"folder", "over a folder", false, ""},
        {"missing/file.txt", "no folder for it", false, ""},
    };
    ::umask(022);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(write_whole_file((top / c.name).string(), c.bytes, &error), c.ok);
        // The error text is filled exactly when the write fails; a success must leave it empty.
        EXPECT_EQ(error.empty(), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(fixture::read_file(top / c.name), c.after);
            EXPECT_FALSE(fs::is_symlink(top / c.name));
            // The usual 0666 less the umask of 022 gives 0644. A file left with the tighter mode
            // of a private temporary, such as 0600, would fail here.
            EXPECT_EQ(fs::status(top / c.name).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                          fs::perms::others_read);
        }
    }
    // Writing to link.txt must not have reached the file it pointed to.
    EXPECT_EQ(fixture::read_file(top / "target.txt"), "kept");
    EXPECT_TRUE(fs::is_directory(top / "folder"));
    // Nothing left beside the files: no temporary of a failed or a finished write.
    EXPECT_EQ(names_beside(top), (std::vector<std::string>{"big.bin", "empty.txt", "folder", "link.txt",
                                                           "new.txt", "old.txt", "target.txt"}));
}
