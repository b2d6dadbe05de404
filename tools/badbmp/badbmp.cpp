// Writes the malformed bitmap corpus into a folder, one file a case, with an index of what each is.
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
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: badbmp FOLDER [MUTANTS [SEED]]\n"
                             "writes FOLDER/<case>.bmp and FOLDER/index.txt\n");
        return 2;
    }
    std::string folder = argv[1];
    int mutant_count = argc > 2 ? std::atoi(argv[2]) : 0;
    unsigned seed = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 1;
    mkdir(folder.c_str(), 0755);

    auto all = badbmp::crafted();
    for (auto &m : badbmp::mutants(seed, mutant_count))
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
