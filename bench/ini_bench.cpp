// Listing the names of an ini file: one listing of 40,000 section names against ten
// listings of 4,000, the same names in all. A listing that checked its names pair by
// pair took seconds at 40,000; one pass over them keeps the ratio near 1.
#include "BenchSupport.h"

#include "platform/profile/PrivateProfile.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

const int kMany = bench::Size(40000, 4000);
const int kFew = bench::Size(4000, 400);
constexpr double kAim = 1.5;

// An ini file of `count` sections at `path`.
bool WriteSections(const std::string& path, int count) {
    std::ofstream out(path);
    for (int i = 0; i < count; ++i)
        out << "[Section" << i << "]\n";
    return static_cast<bool>(out);
}

// Lists the file's section names `times` times; false when a listing came back empty.
bool List(const std::string& path, int count, int times) {
    std::string buffer(static_cast<std::size_t>(count) * 16, '\0');
    for (int i = 0; i < times; ++i)
        if (GetPrivateProfileString(nullptr, nullptr, "", buffer.data(), static_cast<DWORD>(buffer.size()),
                                    path.c_str()) == 0)
            return false;
    return true;
}

}  // namespace

int main() {
    bench::ScratchFolder folder("ini-bench");
    const std::string many = folder.File("many.ini");
    const std::string few = folder.File("few.ini");
    if (!folder.Ok() || !WriteSections(many, kMany) || !WriteSections(few, kFew)) {
        std::fprintf(stderr, "could not write the ini files\n");
        return 1;
    }
    const bench::Comparison c = bench::RunAlternately({{}, [&] { return List(many, kMany, 1); }, {}},
                                                      {{}, [&] { return List(few, kFew, kMany / kFew); }, {}}, 3);
    std::printf("\nSection names of an ini file (time per name stays flat as the names grow):\n");
    bench::PrintComparison("one listing of 40,000 names", c, kAim, "ten of 4,000");
    return c.ok ? 0 : 1;
}
