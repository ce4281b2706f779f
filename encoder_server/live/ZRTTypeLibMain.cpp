// zrtlive_typelib <dump> [<client header>]: writes the readable dump of the
// server's type library and, when asked, the readable client header. A build
// tool; it runs at build time and is not shipped.
#include <cstdio>
#include <fstream>
#include <string>

std::string ZRTTypeLibraryText();
std::string ZRTClientHeaderText();

namespace {

bool Write(const char* path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "zrtlive_typelib: cannot write %s\n", path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "Usage: zrtlive_typelib <dump> [<client header>]\n");
        return 1;
    }
    if (!Write(argv[1], ZRTTypeLibraryText()))
        return 1;
    if (argc == 3 && !Write(argv[2], ZRTClientHeaderText()))
        return 1;
    return 0;
}
