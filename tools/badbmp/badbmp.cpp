// Writes the malformed bitmap corpus into a folder, one file a case, with an index of what each is.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "corpus.h"

namespace {

const char *verdict_name(badbmp::verdict v)
{
    switch (v) {
    case badbmp::verdict::loads: return "loads";
    case badbmp::verdict::refused: return "refused";
    default: return "either";
    }
}

const char usage[] = "usage: badbmp FOLDER [MUTANTS [SEED]]\n"
                     "writes the malformed bitmap corpus as FOLDER/<case>.bmp with FOLDER/index.txt,\n"
                     "and MUTANTS random variants of it (0 by default) drawn with SEED (1 by default)\n";

// A whole decimal number from 0 to max, nothing else.
bool read_count(const char *text, unsigned long max, unsigned long *value)
{
    if (!text || *text < '0' || *text > '9')
        return false;
    char *end = nullptr;
    errno = 0;
    unsigned long parsed = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed > max)
        return false;
    *value = parsed;
    return true;
}

bool write_bytes(const std::string &path, const std::string &bytes)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    unsigned long mutant_count = 0, seed = 1;
    // A folder that looks like an option is a mistyped option, not a folder to fill.
    if (argc < 2 || argc > 4 || argv[1][0] == '-' || argv[1][0] == '\0' ||
        (argc > 2 && !read_count(argv[2], 1000000, &mutant_count)) ||
        (argc > 3 && !read_count(argv[3], 0xFFFFFFFFul, &seed))) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::string folder = argv[1];
    mkdir(folder.c_str(), 0755);

    auto all = badbmp::crafted();
    for (auto &m : badbmp::mutants(static_cast<unsigned>(seed), static_cast<int>(mutant_count)))
        all.push_back(m);
    std::string index;
    for (const auto &p : all) {
        if (!write_bytes(folder + "/" + p.name + ".bmp", p.bytes)) {
            std::fprintf(stderr, "badbmp: cannot write %s/%s.bmp\n", folder.c_str(), p.name.c_str());
            return 1;
        }
        index += p.name + " " + verdict_name(p.expect) + " " + p.what + "\n";
    }
    if (!write_bytes(folder + "/index.txt", index)) {
        std::fprintf(stderr, "badbmp: cannot write %s/index.txt\n", folder.c_str());
        return 1;
    }
    std::printf("%zu pictures in %s\n", all.size(), folder.c_str());
    return 0;
}
