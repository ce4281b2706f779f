// zrtlive_typelib <file>: writes the readable dump of the server's type library.
// A build tool; it runs at build time and is not shipped.
#include <cstdio>
#include <fstream>
#include <string>

std::string ZRTTypeLibraryText();

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: zrtlive_typelib <file>\n");
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << ZRTTypeLibraryText();
    out.close();
    if (!out) {
        std::fprintf(stderr, "zrtlive_typelib: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
