// The attributes of an item database as a graph: an attribute leads to another
// through each of its states whose LinkChar names it. The attribute tree unfolds
// this graph from the top attribute; a graph with a cycle unfolds into a tree
// without end, which no program can show (they cut it, and the attribute-state tree
// calls the structure damaged). An import that would bring such a cycle into the
// user's file is refused before anything of it is written.
//
// Contract:
//  - FindNewCycle: given the attributes (by a number of the caller's, with their
//    names) and the links between them (each a state, `fresh` when the import
//    makes it), finds a cycle that runs through a link the user's file does not
//    have yet (a cycle the file has on its own is the user's, and no import is
//    refused for it) and describes it in words; empty when there is none. The
//    first fresh link in the order given that closes one is told. Cost: linear in
//    the attributes and links, whatever the graph's shape (no walk recurses by
//    its depth).
//  - FindNewAttributeCycle looks so at the graph the destination would have after
//    a merge of the source's attributes and states (only the folders, attribute
//    30's states, when `userStatesOnly`), as the merge writes them (the rows
//    matched and brought as AttributeMatch.h says).
//  - RefuseEndlessAttributeTree: for an import, the check on the destination's
//    attributes as its file holds them now; when it finds a cycle, one box says so
//    (EndlessAttributeTreeText, ending with `unchanged`) and the answer is true:
//    nothing may be merged.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

class CCharList;
class CItemDatabase;

struct AttributeLink {
    long from = 0;   // the state's attribute
    long to = 0;     // the attribute it leads to
    std::string state;
    bool fresh = false;
};
std::string FindNewCycle(const std::unordered_map<long, std::string>& names, const std::vector<AttributeLink>& links);
std::string FindNewAttributeCycle(const CCharList& source, const CCharList& dest, bool userStatesOnly);
bool RefuseEndlessAttributeTree(CItemDatabase& source, CItemDatabase& dest, bool userStatesOnly,
                                const std::string& unchanged);
std::string EndlessAttributeTreeText(const std::string& sourcePath, const std::string& cycle,
                                     const std::string& unchanged);
