// layers_check <root>: checks every include of the tree at root against its DEPS
// files (testing/layers/LayersCheck.h) and prints what breaks a layer.
#include "testing/layers/LayersCheck.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: layers_check <source tree>\n");
        return 2;
    }
    const layers::CheckResult result = layers::CheckTree(argv[1]);
    for (const std::string& problem : result.problems)
        std::printf("%s\n", problem.c_str());
    std::printf("%zu source files, %zu includes within the tree: %zu against the layers\n", result.files,
                result.includes, result.problems.size());
    if (result.files == 0) {
        std::fprintf(stderr, "no source files under %s\n", argv[1]);
        return 2;
    }
    return result.problems.empty() ? 0 : 1;
}
