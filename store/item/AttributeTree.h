// The shape of the attribute tree: one rule for every writer of an attribute or a
// state, and for every tree that shows them.
//
// An attribute hangs under its parent attribute (tblCHAR.ParentChar; 0 or NULL:
// under none), and a state leads to the attribute its LinkChar names (0: none);
// the trees unfold from the top attribute through the states' links. A file's
// tree is sound when
//  - one attribute hangs under none: the top;
//  - every other attribute hangs, parent by parent, under the top: none hangs
//    under itself (a circle of parents) or under an attribute the file lacks;
//  - no state leads, link by link, back to its own attribute (a circle of links,
//    which would unfold into a tree without end), nor to an attribute the file
//    lacks.
//
// Which attribute is the top: of the attributes under none, the one with the
// lowest CID. That is the first the file was given, since a new attribute always
// takes a number above every one the file holds; so an attribute another program
// adds under none stands beside the top (a fault the trees name) and never takes
// its place, whatever its name. A file with no attribute under none (a circle of
// parents) hangs its trees on the attribute with the lowest CID of all. The rule
// is written twice, for the database (ReadTreeTop) and for memory (TreeTop), and
// nowhere else; both read ParentChar as memory reads it, so that a value another
// program left that reads as no number (text, a number past 32 bits) is none in both.
//
// Contract:
//  - CheckAttributeParent and CheckStateLink read the file through the session,
//    in the write transaction the caller runs, so that another program's change
//    between a look and the write cannot slip through. The walk up the parents or
//    down the links is one recursive query of the database, which ends at an
//    attribute it met before: a circle the file has already ends it, and no walk
//    recurses by the data's depth.
//  - A new attribute asked to hang under none hangs under the top (the first
//    attribute of an empty file becomes the top); an attribute other than the top
//    is refused under none; the top is refused under any attribute; no attribute
//    may hang under itself or under one that hangs under it; no state may lead to
//    its own attribute or to one that leads back to it. A refusal comes back in
//    words that name the attributes, for the window where the row was typed.
//  - DescribeTreeFaults names in one text what is wrong with a file's tree: the
//    attributes beside the top, each circle of parents and of links once, with the
//    attributes along it, and the parents and links the file lacks; empty for a
//    sound tree. Its cost is linear in the attributes and states (its walks keep
//    their own lists).
//  - Nothing is shown but by TellTreeFaults; a failure of the file comes back as
//    its code with the thread's error records.
#pragma once

#include "platform/base/Result.h"
#include "platform/base/Types.h"

#include <string>
#include <vector>

class CChar;
class CCharList;
class CSession;

// The top of the attributes in memory; null when there are none.
CChar* TreeTop(const CCharList& attributes);

// The top of the file: its CID (0 when the file holds no attribute) and name.
struct TreeTopRow {
    long cid = 0;
    std::string name;
};
HRESULT ReadTreeTop(const CSession& session, TreeTopRow& top);

// The outcome of a check: `refusal` empty when the row may be written.
struct TreePlace {
    HRESULT hr = S_OK;      // a failure of the file (not shown)
    std::string refusal;    // the words the row is refused in
    long parent = 0;        // CheckAttributeParent: the parent to store
    bool Refused() const { return !refusal.empty(); }
};

// Attribute `cid` (0: a new one) asked to hang under `parent` (0: none). A parent
// the file lacks is not refused here (MissingParentOfAttribute says so); for a
// new attribute asked under none, `parent` of the outcome is the top.
TreePlace CheckAttributeParent(const CSession& session, long cid, long parent);
// A state named `state` of attribute `cid` asked to lead to `linkChar` (0: none).
// An attribute the file lacks is not refused here (MissingParentOfState says so).
TreePlace CheckStateLink(const CSession& session, long cid, long linkChar, const std::string& state);

// The rows that give the tree its shape.
struct AttributeTreeRows {
    struct Attribute {
        long cid = 0;
        long parent = 0;   // 0 for none
        std::string name;
    };
    struct State {
        long cid = 0;
        long csid = 0;
        long link = 0;     // 0 for none
        std::string name;
    };
    std::vector<Attribute> attributes;
    std::vector<State> states;
};
// As the file holds them (two reads, whatever the depth).
HRESULT ReadAttributeTreeRows(const CSession& session, AttributeTreeRows& rows);
// As memory holds them.
AttributeTreeRows AttributeTreeRowsOf(const CCharList& attributes);

// What is wrong with the tree, in one text for one box; empty when nothing is.
std::string DescribeTreeFaults(const AttributeTreeRows& rows);
// The same for the file the session reads (its failure, shown, gives no text).
std::string DescribeTreeFaults(const CSession& session);
// Shows the faults in one box (nothing for none); true when it showed one.
bool TellTreeFaults(const std::string& faults);
