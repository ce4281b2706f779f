/*
 * Checks that every quoted include in a source tree reaches only folders that the DEPS file
 * governing the including file allows. Checker first walks the whole tree, collecting source
 * paths, top-level folder names and each DEPS file's allowed folders, keyed by the folder holding
 * it. Only then does it read each source line by line, resolve every quoted include to a path from
 * the root, and test that path's folder against the governing Deps. Problems are "file:line: text"
 * strings, sorted so the report does not depend on directory order.
 */
#include "testing/layers/LayersCheck.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace layers {

namespace {

// Compared exactly, case included, so a file ending ".H" is not checked.
const char* const kSourceExtensions[] = {".h", ".hpp", ".cpp", ".c", ".inc", ".def"};

// Folders are kept as generic paths from the root without a trailing '/'; the
// root itself is "".
struct Deps {
    std::string folder;
    std::vector<std::string> allowed;
};

bool IsSource(const fs::path& file) {
    const std::string ext = file.extension().string();
    return std::find(std::begin(kSourceExtensions), std::end(kSourceExtensions), ext) !=
           std::end(kSourceExtensions);
}

std::string Trim(const std::string& s) {
    const auto begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    // "  a/b \r" becomes "a/b"; a line of blanks becomes "".
    return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

// A path from the root in its plain form ("a/b"), or nothing when it leaves the tree.
std::optional<std::string> Normal(const fs::path& path) {
    // "a/./b/../c/" becomes "a/c"; "." and "a/.." become "" (the root); "../x" and "/x" give
    // nothing.
    const fs::path normal = path.lexically_normal();
    std::string s = normal.generic_string();
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    if (s == ".")
        return std::string();
    if (normal.is_absolute() || s == ".." || s.starts_with("../"))
        return std::nullopt;
    return s;
}

std::string Parent(const std::string& path) {
    const auto slash = path.rfind('/');
    // "a/b/c.h" gives "a/b"; "c.h" gives "", the root.
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Name(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Within(const std::string& folder, const std::string& tree) {
    // An empty tree holds every folder; the '/' test keeps "platform2" out of "platform".
    return tree.empty() || folder == tree ||
           (folder.size() > tree.size() && folder.starts_with(tree) && folder[tree.size()] == '/');
}

std::string DepsFile(const std::string& folder) { return folder.empty() ? "DEPS" : folder + "/DEPS"; }

bool SkippedFolder(const fs::path& dir, bool atRoot) {
    const std::string name = dir.filename().string();
    std::error_code ec;
    // Hidden folders are skipped at any depth, "build…" folders only at the root, and any folder
    // holding CMakeCache.txt anywhere; an error from exists counts as no cache.
    return name.starts_with(".") || (atRoot && name.starts_with("build")) ||
           fs::exists(dir / "CMakeCache.txt", ec);
}

// The quoted include of a line, if it has one.
std::optional<std::string> QuotedInclude(const std::string& line) {
    // Blanks may stand before and after '#': `  #  include "a/b.h" // x` gives "a/b.h";
    // angle-bracket includes give nothing.
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#')
        return std::nullopt;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0)
        return std::nullopt;
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || line[i] != '"')
        return std::nullopt;
    const auto end = line.find('"', i + 1);
    if (end == std::string::npos)
        return std::nullopt;
    return line.substr(i + 1, end - i - 1);
}

class Checker {
public:
    explicit Checker(fs::path root) : m_root(std::move(root)) {}

    CheckResult Run() {
        // Walk has to finish first: Governing needs every DEPS in m_deps, and Resolve needs
        // m_topFolders.
        Walk();
        for (const std::string& file : m_sources)
            CheckFile(file);
        std::sort(m_result.problems.begin(), m_result.problems.end());
        return std::move(m_result);
    }

private:
    void Walk() {
        std::error_code ec;
        // Top folders are gathered apart from the visit so that Resolve can tell an include from
        // the root ("platform/x.h") from one relative to the file.
        for (const fs::directory_entry& top : fs::directory_iterator(m_root, ec)) {
            if (top.is_directory() && !SkippedFolder(top.path(), true))
                m_topFolders.insert(top.path().filename().string());
        }
        Visit(m_root, "");
    }

    void Visit(const fs::path& dir, const std::string& folder) {
        std::error_code ec;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
            const std::string name = entry.path().filename().string();
            const std::string path = folder.empty() ? name : folder + "/" + name;
            if (entry.is_directory(ec)) {
                // A link to a folder is not followed: it may lead out of the tree or round in a loop.
                if (!entry.is_symlink(ec) && !SkippedFolder(entry.path(), folder.empty()))
                    Visit(entry.path(), path);
            } else if (name == "DEPS") {
                ReadDeps(entry.path(), folder);
            } else if (IsSource(entry.path())) {
                m_sources.push_back(path);
            }
        }
    }

    void ReadDeps(const fs::path& file, const std::string& folder) {
        Deps& deps = m_deps[folder];
        deps.folder = folder;
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            line = Trim(line);
            if (line.empty() || line[0] == '#')
                continue;
            const std::optional<std::string> entry = Normal(line);
            // A line naming the root, leaving the tree, or holding blanks or backslashes is
            // reported with its number and skipped; the rest of the file is still read.
            if (!entry || entry->empty() || line.find_first_of(" \t\\") != std::string::npos) {
                Problem(DepsFile(folder), number, "\"" + line + "\" is not a folder path from the root");
                continue;
            }
            deps.allowed.push_back(*entry);
        }
    }

    // The DEPS that governs files of the folder, and whether `testing` comes with it
    // because the folder is (inside) a tests or fuzz folder without a DEPS of its own.
    const Deps* Governing(const std::string& folder, bool& forTests) const {
        forTests = false;
        std::string at = folder;
        for (;;) {
            const auto found = m_deps.find(at);
            if (found != m_deps.end())
                return &found->second;
            if (at.empty())
                return nullptr;
            // The flag is set only for folders passed before a DEPS is found: for "app/tests/unit"
            // with a DEPS only in "app", passing "tests" sets it; if "app/tests" had its own DEPS,
            // the search stops there and the flag stays false.
            const std::string name = Name(at);
            if (name == "tests" || name == "fuzz")
                forTests = true;
            at = Parent(at);
        }
    }

    void CheckFile(const std::string& file) {
        ++m_result.files;
        const std::string folder = Parent(file);
        bool forTests = false;
        const Deps* deps = Governing(folder, forTests);
        if (!deps) {
            Problem(file, 0, "no DEPS governs this file: add one to its folder or a folder above it");
            return;
        }
        std::ifstream in(m_root / file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::optional<std::string> include = QuotedInclude(line);
            if (!include)
                continue;
            const std::optional<std::string> target = Resolve(folder, *include);
            // Quoted includes that resolve to no file in the tree are neither counted nor checked.
            if (!target)
                continue;
            ++m_result.includes;
            const std::string reached = Parent(*target);
            if (Allowed(*deps, forTests, reached))
                continue;
            std::string governed = DepsFile(deps->folder);
            if (forTests)
                governed += " (plus testing, for tests)";
            Problem(file, number,
                    "#include \"" + *include + "\" reaches " + (reached.empty() ? "the root" : reached) +
                        ", which " + governed + " does not allow");
        }
    }

    std::optional<std::string> Resolve(const std::string& folder, const std::string& include) const {
        const std::string first = include.substr(0, include.find('/'));
        // Taken from the root without checking that the file exists. Otherwise, for "Foo.h" in
        // "testing", the result is "testing/Foo.h" only if that file exists.
        if (include.find('/') != std::string::npos && m_topFolders.count(first))
            return Normal(include);
        const std::optional<std::string> target = Normal(fs::path(folder) / include);
        std::error_code ec;
        if (!target || !fs::is_regular_file(m_root / *target, ec))
            return std::nullopt;
        return target;
    }

    static bool Allowed(const Deps& deps, bool forTests, const std::string& reached) {
        // A file may always include from its governing DEPS folder and everything below it.
        if (Within(reached, deps.folder) || (forTests && Within(reached, "testing")))
            return true;
        return std::any_of(deps.allowed.begin(), deps.allowed.end(),
                           [&](const std::string& allowed) { return Within(reached, allowed); });
    }

    void Problem(const std::string& file, int line, const std::string& text) {
        std::ostringstream out;
        out << file;
        if (line > 0)
            out << ':' << line;
        out << ": " << text;
        m_result.problems.push_back(out.str());
    }

    fs::path m_root;
    std::set<std::string> m_topFolders;
    // Keyed by folder path from the root; "" is the root's DEPS.
    std::map<std::string, Deps> m_deps;
    std::vector<std::string> m_sources;
    CheckResult m_result;
};

}  // namespace

// A fresh Checker per call, so nothing carries over between trees.
CheckResult CheckTree(const fs::path& root) { return Checker(root).Run(); }

}  // namespace layers
