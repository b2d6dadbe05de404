// Helpers of the robustness tests: the fault library and the figures it writes.
#include "robust.h"

#include <cstdlib>
#include <sstream>

#include "support/fixture.h"

#ifndef SUBWAY_HEAP_LIMIT_PATH
#error "SUBWAY_HEAP_LIMIT_PATH names the heap budget library"
#endif
#ifndef SUBWAY_FAULTS_PATH
#error "SUBWAY_FAULTS_PATH names the fault library"
#endif

namespace robust {

bool sanitized() { return SUBWAY_SANITIZED != 0; }

bool emulated()
{
    const char *emulator = std::getenv("HARNESS_EMULATOR");
    // A variable that is set but empty counts as no emulator, the same as one that is unset.
    return emulator && *emulator;
}

harness::run_options with_faults(const e2e::data_folder &data, const std::string &script,
                                 const std::vector<std::string> &fault_env)
{
    harness::run_options o = data.options(script);
    o.extra_env.push_back("LD_PRELOAD=" + harness::library_path() + ":" SUBWAY_FAULTS_PATH);
    o.extra_env.insert(o.extra_env.end(), fault_env.begin(), fault_env.end());
    return o;
}

harness::run_options with_heap_limit(const e2e::data_folder &data, const std::string &script,
                                     const std::vector<std::string> &env)
{
    harness::run_options o = with_faults(data, script, env);
    // The entry that with_faults pushed is extended in place, so one LD_PRELOAD value names all
    // three libraries, the heap budget last.
    for (std::string &entry : o.extra_env)
        if (entry.rfind("LD_PRELOAD=", 0) == 0)
            entry += ":" SUBWAY_HEAP_LIMIT_PATH;
    return o;
}

long peak_field(const std::string &path, const std::string &name)
{
    std::istringstream in(fixture::read_file(path));
    std::string key;
    long value;
    // The file is read as strict pairs of a word and a whole number, and the first match wins. A
    // unit after a number would be taken as the next key, and the failed read that follows would
    // end the loop, hiding later fields behind -1.
    while (in >> key >> value)
        if (key == name)
            return value;
    return -1;
}

int count_lines(const harness::run_result &r, const std::string &line)
{
    int n = 0;
    // Whole lines are compared, so "480 272" does not count "1480 272"; each match adds 1.
    for (const auto &l : r.lines())
        n += l == line;
    return n;
}

}  // namespace robust
