// The settings save interrupted or failing at each of its steps, and a folder it cannot write in:
// the file always holds the old or the new two fields, and a failure is said and leaves no trace.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e.h"
#include "robust.h"
#include "support/fixture.h"

namespace {

const std::string old_settings = "1 0.800000";
const std::string new_settings = "1 0.700000";  // one zoom step further
const char *const zoom_and_leave = "frame 1\nkey return\nframe 2\nkey tab\n";

// The steps of the save in order, as the fault library counts them.
const std::vector<std::string> save_steps = {
    "mkstemp", "umask",  "umask",       "fchmod",       "fdopen",      "fprintf",     "fflush",
    "fsync file", "fclose", "rename", "open folder", "fsync folder", "close folder"};
constexpr int RENAME_STEP = 10;

class SaveFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        data.add_map("a", "a", 600, 300);
        data.add_map("b", "b", 1000, 500);
        data.write_catalogue();
    }

    harness::run_result run_with(const std::vector<std::string> &env)
    {
        data.bytes("subway/sub_data.txt", old_settings);
        return harness::run(robust::with_faults(data, zoom_and_leave, env));
    }

    // Files the save left in subway/ besides the settings themselves.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> out;
        DIR *d = opendir((data.at("subway")).c_str());
        if (!d)
            return out;
        while (dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name.rfind("sub_data.txt.", 0) == 0)
                out.push_back(name);
        }
        closedir(d);
        return out;
    }

    void remove_leftovers()
    {
        for (const auto &name : leftovers())
            data.remove("subway/" + name);
    }

    e2e::data_folder data;
};

TEST_F(SaveFaults, TheSaveHasTheStepsThatAreCounted)
{
    std::string trace = data.at("trace");
    harness::run_result r = run_with({"SUBWAY_FAULT_TRACE=" + trace});
    EXPECT_EQ(r.status, 64) << r.err;
    std::vector<std::string> seen;
    for (const auto &line : fixture::lines_of(data.read("trace")))
        seen.push_back(line.substr(line.find(' ') + 1));
    EXPECT_EQ(seen, save_steps);
    EXPECT_EQ(data.read("subway/sub_data.txt"), new_settings);
    EXPECT_TRUE(leftovers().empty());
}

// Killed before each step, and after the last: the old contents up to the rename, the new after.
// The next start reads what survived and saves again.
TEST_F(SaveFaults, AKillAtAnyStepLeavesTheOldOrTheNewFields)
{
    for (int step = 1; step <= static_cast<int>(save_steps.size()) + 1; step++) {
        harness::run_result r = run_with(
            {"SUBWAY_FAULT_SAVE_STEP=" + std::to_string(step), "SUBWAY_FAULT_SAVE_ACTION=kill"});
        bool after_last = step > static_cast<int>(save_steps.size());
        EXPECT_EQ(r.status, after_last ? 64 : 128 + SIGKILL) << "step " << step;
        std::string expected = step <= RENAME_STEP ? old_settings : new_settings;
        EXPECT_EQ(data.read("subway/sub_data.txt"), expected) << "killed before step " << step;
        if (step == 1 || step > RENAME_STEP) {
            EXPECT_TRUE(leftovers().empty()) << "step " << step;
        }

        harness::run_result next = data.run("frame 1\nkey tab\n");
        EXPECT_EQ(next.status, 64) << "the start after step " << step;
        EXPECT_EQ(data.read("subway/sub_data.txt"), expected) << "saved again after step " << step;
        remove_leftovers();
    }
}

TEST_F(SaveFaults, AKillHalfWayThroughTheWriteLeavesTheOldFields)
{
    int fflush_step = 7;
    ASSERT_EQ(save_steps[fflush_step - 1], "fflush");
    harness::run_result r = run_with({"SUBWAY_FAULT_SAVE_STEP=" + std::to_string(fflush_step),
                                      "SUBWAY_FAULT_SAVE_ACTION=partial"});
    EXPECT_EQ(r.status, 128 + SIGKILL);
    EXPECT_EQ(data.read("subway/sub_data.txt"), old_settings);
    std::vector<std::string> temp = leftovers();
    ASSERT_EQ(temp.size(), 1u) << "the half-written temporary file";
    EXPECT_EQ(data.read("subway/" + temp[0]), new_settings.substr(0, new_settings.size() / 2));
}

// A step that fails up to the rename: one line, status 64, the old fields, no temporary file.
// A failure after it (the folder's sync) cannot undo the save and is not reported.
TEST_F(SaveFaults, AFailureAtAnyStepIsSaidAndLeavesNoTrace)
{
    for (int step = 1; step <= static_cast<int>(save_steps.size()); step++) {
        harness::run_result r = run_with(
            {"SUBWAY_FAULT_SAVE_STEP=" + std::to_string(step), "SUBWAY_FAULT_SAVE_ACTION=fail"});
        const std::string &call = save_steps[step - 1];
        // umask cannot fail, and a failed fchmod only leaves the file private: the save goes on.
        bool reported = step <= RENAME_STEP && call != "umask" && call != "fchmod";
        EXPECT_EQ(r.status, 64) << call;
        ASSERT_FALSE(r.lines().empty()) << call;
        EXPECT_EQ(r.lines().back() == "Unable to save sub_data.txt", reported) << call;
        EXPECT_EQ(data.read("subway/sub_data.txt"), reported ? old_settings : new_settings) << call;
        EXPECT_TRUE(leftovers().empty()) << call;
    }
}

// A folder whose permissions forbid the temporary file. Root ignores permissions, so as root the
// viewer runs as nobody.
TEST_F(SaveFaults, AFolderThatCannotBeWrittenInIsSaidAndTheStatusIs64)
{
    data.bytes("subway/sub_data.txt", old_settings);
    ASSERT_EQ(chmod(data.root.c_str(), 0777), 0);
    ASSERT_EQ(chmod((data.at("subway")).c_str(), 0555), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(10);
        harness::run_result r = data.run(zoom_and_leave);
        bool said = !r.lines().empty() && r.lines().back() == "Unable to save sub_data.txt";
        std::fprintf(stderr, "status %d, out:\n%s\nerr:\n%s\n", r.status, r.out.c_str(),
                     r.err.c_str());
        _exit(r.status != 64 ? 11 : !said ? 12 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    chmod((data.at("subway")).c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: cannot become nobody, 11: status, 12: no line";
    EXPECT_EQ(data.read("subway/sub_data.txt"), old_settings);
    EXPECT_TRUE(leftovers().empty());
}

}  // namespace
