// The layers of the tree, held by per-folder dependency files. A file named DEPS
// in a folder says which folders (paths from the repository root) the source files
// of that folder and its subfolders may include from, down to the next subfolder
// with a DEPS of its own; a file may always include from its governing folder's
// own subtree. A `tests` or `fuzz` folder without a DEPS of its own is governed by
// its parent's DEPS plus `testing`. Only quoted includes are checked: one whose
// first component is a top-level folder of the tree is a path from the root, any
// other is resolved against the including file's folder and ignored when no such
// file exists there (a system or generated header). Every source file must be
// governed by some DEPS; build folders (build*, a folder holding a CMakeCache.txt)
// and hidden folders are not part of the tree.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace layers {

struct CheckResult {
    std::vector<std::string> problems;   // one line each, sorted by file and line
    std::size_t files = 0;               // source files read
    std::size_t includes = 0;            // quoted includes that reach a file of the tree
};

// Checks every source file below root against the DEPS files there.
CheckResult CheckTree(const std::filesystem::path& root);

}  // namespace layers
