// The kit's test helpers.
#include "support.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include "support/fixture.h"

namespace kit {

fs::path scratch_root()
{
    static const fs::path root =
        fs::temp_directory_path() / ("kit_tests_" + std::to_string(getpid()));
    return root;
}

fs::path fresh_folder(const std::string &name)
{
    fs::path p = scratch_root() / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const fs::path &p, const std::string &bytes)
{
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.good()) << p;
}

std::string euckr(const std::string &utf8) { return fixture::euckr(utf8); }

std::vector<std::string> lines_of(const std::string &text) { return fixture::lines_of(text); }

run_result run(const std::vector<std::string> &args)
{
    fs::create_directories(scratch_root());
    static int runs = 0;
    std::string tag = std::to_string(runs++);
    fs::path out_log = scratch_root() / ("stdout-" + tag + ".log");
    fs::path err_log = scratch_root() / ("stderr-" + tag + ".log");
    std::vector<std::vector<char>> storage;
    auto add = [&storage](const std::string &s) { storage.emplace_back(s.c_str(), s.c_str() + s.size() + 1); };
    // A cross-built kit runs through the emulator the test itself runs under (tools/cross/emulate).
    if (const char *emulator = std::getenv("HARNESS_EMULATOR")) {
        std::istringstream words(emulator);
        for (std::string w; words >> w;)
            add(w);
    }
    add(KIT_EXE);
    for (const std::string &a : args)
        add(a);
    std::vector<char *> argv;
    for (std::vector<char> &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    run_result r;
    pid_t pid = fork();
    if (pid == 0) {
        int o = open(out_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0)
        return r;
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    r.out = slurp(out_log);
    r.err = slurp(err_log);
    fs::remove(out_log);
    fs::remove(err_log);
    return r;
}

namespace {

class environment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(SDL_Init(0), 0); }
    void TearDown() override
    {
        SDL_Quit();
        std::error_code ec;
        fs::remove_all(scratch_root(), ec);
    }
};
const ::testing::Environment *const env = ::testing::AddGlobalTestEnvironment(new environment);

}  // namespace

}  // namespace kit
