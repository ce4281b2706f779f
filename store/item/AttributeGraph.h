// The attributes of an item database as a graph: an attribute leads to another
// through each of its states whose LinkChar names it. The attribute tree unfolds
// this graph from the top attribute; a graph with a cycle unfolds into a tree
// without end, which no program can show (they cut it, and the attribute-state tree
// calls the structure damaged). An import that would bring such a cycle into the
// user's file is refused before anything of it is written.
//
// Contract:
//  - FindNewAttributeCycle looks at the graph the destination would have after a
//    merge of the source's attributes and states (only attribute 30's states when
//    `userStatesOnly`), as the merge writes them: every source attribute the
//    destination lacks comes in; a source state takes the place of the
//    destination's state of its CSID when that belongs to the same attribute, is
//    passed over when it belongs to another, and otherwise comes in; a favourites
//    folder (attribute 30) always counts as coming in. It finds a cycle that runs
//    through a link the destination does not have yet (a cycle the destination has
//    on its own is the user's, and no import is refused for it) and describes it
//    in words; empty when there is none. Cost: linear in the attributes and
//    states, whatever the graph's shape (no walk recurses by its depth).
//  - RefuseEndlessAttributeTree: for an import, the check on the destination's
//    attributes as its file holds them now; when it finds a cycle, one box says so
//    (ending with `unchanged`) and the answer is true: nothing may be merged.
//  - CountAttributeRows reads the number of attribute and state rows of a file.
#pragma once

#include "platform/base/Types.h"

#include <string>

class CCharList;
class CDataSource;
class CItemDatabase;

std::string FindNewAttributeCycle(const CCharList& source, const CCharList& dest, bool userStatesOnly);
bool RefuseEndlessAttributeTree(CItemDatabase& source, CItemDatabase& dest, bool userStatesOnly,
                                const std::string& unchanged);

struct AttributeRowCount {
    long attributes = 0;
    long states = 0;
};
// S_OK with the counts, or the read's failure (not shown).
HRESULT CountAttributeRows(const CDataSource& file, AttributeRowCount& count);
