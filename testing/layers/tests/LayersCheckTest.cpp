/*
 * Builds small trees on disk and runs CheckTree over each, comparing the problems it reports with
 * the case's expected list, exactly and in order. Every tree is the shared `low` bottom layer plus
 * the case's own files, written into a fresh temporary folder, so no case sees another's files.
 * Each case covers one rule: allowed includes, an upward include, relative includes, tests and
 * fuzz folders, ungoverned files with build and hidden folders, and malformed DEPS lines.
 * SCOPED_TRACE puts the case's description on any failure.
 */
#include "testing/layers/LayersCheck.h"

#include "testing/TestEnvironment.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// Every case is a small tree: a bottom layer `low` that includes nothing, and the
// problems the check reports on it, exactly.
TEST(LayersCheck, ReportsEveryIncludeAgainstTheLayers) {
    // The `low` DEPS holds only a comment line, so `low` may include from its own subtree alone;
    // every case gets this layer so that `low` is a governed folder it can include or break.
    const Files bottom = {{"low/DEPS", "# The bottom: includes nothing.\n"}, {"low/Low.h", ""}};
    struct Case {
        const char* what;
        Files files;
        std::vector<std::string> problems;
    } const cases[] = {
        {"an include of a listed folder, or of the file's own subtree, passes",
         {{"high/DEPS", "# Above low.\n\nlow\n"},
          {"high/High.cpp", "#include \"low/Low.h\"\n#  include \"high/sub/Own.h\"\n#include <vector>\n"},
          {"high/sub/Own.h", ""}},
         {}},
        {"an upward include fails, naming file, line, include and DEPS",
         {{"high/DEPS", "low\n"}, {"high/High.h", ""}, {"low/Low.cpp", "// low\n#include \"high/High.h\"\n"}},
         {"low/Low.cpp:2: #include \"high/High.h\" reaches high, which low/DEPS does not allow"}},
        {"a relative include is resolved against the file's folder, and ignored when no file is there",
         {{"high/DEPS", ""},
          {"high/a/B.h", ""},
          {"high/sub/C.h", ""},
          {"high/a/A.cpp",
           "#include \"B.h\"\n#include \"../../low/Low.h\"\n#include \"ui_A.h\"\n#include \"../sub/C.h\"\n"}},
         {"high/a/A.cpp:2: #include \"../../low/Low.h\" reaches low, which high/DEPS does not allow"}},
        {"tests and fuzz folders add testing to their parent's DEPS; one with a DEPS of its own does not",
         {{"testing/DEPS", ""},
          {"testing/Fixture.h", ""},
          {"high/DEPS", "low\n"},
          {"high/High.cpp", "#include \"testing/Fixture.h\"\n"},
          {"high/tests/HighTest.cpp", "#include \"testing/Fixture.h\"\n#include \"low/Low.h\"\n"},
          {"high/fuzz/inputs/Fuzz.cpp", "#include \"testing/Fixture.h\"\n#include \"../../High.h\"\n"},
          {"high/High.h", ""},
          {"mid/DEPS", "low\n"},
          {"mid/tests/DEPS", "mid\nlow\n"},
          {"mid/tests/MidTest.cpp", "#include \"low/Low.h\"\n#include \"testing/Fixture.h\"\n"}},
         {"high/High.cpp:1: #include \"testing/Fixture.h\" reaches testing, which high/DEPS does not allow",
          "mid/tests/MidTest.cpp:2: #include \"testing/Fixture.h\" reaches testing, which mid/tests/DEPS does "
          "not allow"}},
        {"a source file no DEPS governs fails; build and hidden folders are not read",
         {{"loose/Loose.cpp", ""},
          {"loose/notes.txt", ""},
          {"build/gen/Gen.cpp", ""},
          {"build-asan/Gen.h", ""},
          {"elsewhere/CMakeCache.txt", ""},
          {"elsewhere/Gen.cpp", ""},
          {".git/hook.c", ""}},
         {"loose/Loose.cpp: no DEPS governs this file: add one to its folder or a folder above it"}},
        {"a DEPS line must name a folder from the root",
         {{"high/DEPS", "../low\n/low\n"}},
         {"high/DEPS:1: \"../low\" is not a folder path from the root",
          "high/DEPS:2: \"/low\" is not a folder path from the root"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new temporary folder for each case keeps the trees apart; the folder is handed to
        // CheckTree as the root.
        tovtest::TempDir tree;
        // The bottom files go in first and the case's files are appended after them, so both
        // layers are written into the same tree.
        Files files = bottom;
        files.insert(files.end(), c.files.begin(), c.files.end());
        for (const auto& [name, content] : files) {
            const fs::path path = fs::path(tree.Path()) / name;
            // Names nest several folders deep, for example "high/fuzz/inputs/Fuzz.cpp", so the
            // folders must exist before the file is written.
            fs::create_directories(path.parent_path());
            tovtest::WriteFile(path.string(), content);
        }
        const layers::CheckResult result = layers::CheckTree(tree.Path());
        // Comparing whole vectors checks the count, the text and the file-then-line order at once;
        // an empty expected list means the tree passes.
        EXPECT_EQ(result.problems, c.problems);
    }
}

}  // namespace
