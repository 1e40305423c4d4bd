// Writes the script API reference (docs/script-api/) from the descriptions in the binding
// tables, or checks that the pages there are current:
//
//     scriptdoc <folder>            writes every page into the folder
//     scriptdoc --check <folder>    exit code 1 when a page differs or a row has no description
//
// Rows whose description is missing or does not read are listed on standard error.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tools/scriptdoc/nScriptAPIDoc.h"

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv)
{
    const bool check = argc == 3 && !strcmp(argv[1], "--check");
    if (argc != 2 && !check) {
        fprintf(stderr, "usage: scriptdoc [--check] <docs/script-api folder>\n");
        return 2;
    }
    const std::string folder = argv[argc - 1];
    std::vector<std::string> problems;
    const std::map<std::string, std::string> pages = ScriptDocWrite(problems);
    for (const std::string& p : problems) fprintf(stderr, "%s\n", p.c_str());

    int stale = 0;
    for (const auto& page : pages) {
        const std::string path = folder + "/" + page.first;
        if (check) {
            if (ReadFile(path) != page.second) {
                fprintf(stderr, "%s is not current\n", path.c_str());
                ++stale;
            }
            continue;
        }
        std::ofstream out(path, std::ios::binary);
        out << page.second;
        if (!out) {
            fprintf(stderr, "could not write %s\n", path.c_str());
            return 1;
        }
    }
    if (!problems.empty()) fprintf(stderr, "%zu rows without a description that reads\n", problems.size());
    if (check && (stale || !problems.empty())) {
        fprintf(stderr, "rewrite the pages with: ninja -C <build> script-api-docs\n");
        return 1;
    }
    return 0;
}
