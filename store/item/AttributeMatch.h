// Which attributes and states of another item file are the user's own. Two files
// number their rows each on its own, so a number says nothing across them: a row
// of the other file (the source) is the user's row only when it is the same thing,
// the same name (ItemNameKey of the trimmed name, as item names compare) in the
// same place of the tree. Every road that brings rows or links of another file
// goes by this one match: Import Items with or without the tree, the main
// program's Import Items, an export into a new file and Import Favorites.
//
// The rule, as the tree is built (the top attribute, its states, and below a state
// the states of the attribute it leads to, its LinkChar):
//  - The top of the source's tree is the user's top, whatever their names: the
//    two roots are one place, and the user's keeps its name. Each file's top is
//    the one its trees hang on (TreeTop, AttributeTree.h); another attribute
//    under none counts as under the top. The favourites attribute (30, whose
//    states are the user's folders) is the user's 30.
//  - A state of a matched attribute is the user's state of its name of that
//    attribute when the two do not lead apart: one of them leads nowhere, or they
//    lead to attributes of one name, which are then one attribute too. So an
//    attribute's parent is the state that leads to it.
//  - An attribute no matched state leads to the user's counterpart of is the
//    user's attribute of its name under the same parent attribute (ParentChar;
//    one under none or under a parent its file lacks counts as under the top).
//  - A user's row takes at most one source row; of several of one name the one of
//    the same number comes first, then the lists' order. Walks run on queues of
//    their own: a circle in either file ends where it was met.
//
// What the match brings (Bring): rows that match nothing come in beside the user's
// rows, each under a number of its own (Write, in ItemMerge.cpp, gives them the
// source's number when no row of the user's file holds it, else a new one), and
// their states, links and the states leading to them follow that number. A new
// attribute hangs under its source parent as matched or brought, and under the
// user's top when its parent is nowhere: no import makes a second top, and only a
// file without attributes gets the source's. The user's rows are never rewritten but
// in one way: a matched state of the user's that leads nowhere takes the Link
// Attribute of the source's state, when that leads to an attribute that is
// matched or comes in, so that the branch below it is in the tree.
//
// Cost: linear in the rows of both files (hash look-ups), whatever the shape.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CChar;
class CCharList;
class CCharState;

class CTreeMatch {
public:
    // What rows of the source may come in when they match nothing: none (the
    // items' links are mapped, no row is written), the folders (and the folders'
    // attribute when the user's file lacks it), or every row.
    enum class Bring { Nothing, Folders, Everything };

    // Matches the source's attributes against the user's as read (the file's rows
    // now). The lists must outlive the match.
    void Plan(const CCharList& source, const CCharList& dest, Bring bring);

    // A source attribute as the match placed it.
    struct Attribute {
        const CChar* row = nullptr;
        const CChar* held = nullptr;   // the user's attribute it is; null: none
        bool brought = false;          // comes in as a new row
        long dest = 0;                 // its CID in the user's file (0: not there)
        long parentCid = 0;            // brought: the user's parent attribute, when parentIndex is -1
        int parentIndex = -1;          // brought: the brought attribute it hangs under
        std::size_t firstState = 0;    // its states in States()
        std::size_t stateCount = 0;
    };
    // A source state as the match placed it.
    struct State {
        const CCharState* row = nullptr;
        int attribute = -1;               // its attribute in Attributes()
        int link = -1;                    // the source attribute it leads to; -1: none, or none of the file's
        const CCharState* held = nullptr; // the user's state it is; null: none
        bool brought = false;
        bool gains = false;               // `held` leads nowhere and takes this state's Link Attribute
        long dest = 0;                    // its CSID in the user's file (0: not there)
    };

    const std::vector<Attribute>& Attributes() const { return m_attributes; }
    const std::vector<State>& States() const { return m_states; }
    // The brought attributes in the order they are written: each after its parent.
    const std::vector<int>& AttributeOrder() const { return m_order; }
    // The user's CID to write as a brought attribute's parent: 0 for none (the
    // source's top in a file without one), -1 when its parent was not written.
    long ParentToWrite(int attribute) const;
    // Where a brought row went once written (or 0 when it was not).
    void SetAttributeDest(int attribute, long cid) { m_attributes[static_cast<std::size_t>(attribute)].dest = cid; }
    void SetStateDest(int state, long csid) { m_states[static_cast<std::size_t>(state)].dest = csid; }
    // The brought rows are not there after all (their writing was taken back).
    void ForgetBrought();

    // The user's state a source link to state `csid` of attribute `cid` goes to:
    // false when it goes nowhere (the source has no such state, or it is neither
    // matched nor written).
    bool MapLink(long cid, long csid, long& destCid, long& destCsid) const;

    // Whether a source state is the user's state `csid`.
    bool Matches(long csid) const { return m_claimedStates.count(csid) != 0; }

    // The rows of the source the match brought in scope and found in the user's
    // file: every row when everything may come, the folders when they may.
    int MatchedAttributes() const { return m_matchedAttributes; }
    int MatchedStates() const { return m_matchedStates; }

    // A cycle of attributes (each leading to the next through a state) that the
    // rows the match would write close, in words; empty when there is none. A
    // cycle the user's file has on its own is not the import's.
    std::string NewCycle() const;

private:
    const CChar* Held(long cid) const;
    void Pair(int attribute, const CChar* held);
    void MatchStates(int attribute);
    // How well a source state and a user's state of one name agree on where they
    // lead: 2 alike, 1 one of them nowhere, 0 apart.
    int Agreement(const State& state, const CCharState& held) const;
    void MatchByParent(int parent);
    void PlaceBrought();
    int SourceParent(int attribute) const;
    // The source's attributes by their parent (SourceParent), once.
    void BuildChildren();

    Bring m_bring = Bring::Nothing;
    std::vector<Attribute> m_attributes;
    std::vector<State> m_states;
    std::vector<int> m_order;
    std::unordered_map<long, int> m_attributeIndex;   // source CID -> Attributes()
    std::unordered_map<long, int> m_stateIndex;       // source CSID -> States()
    std::unordered_map<long, const CChar*> m_held;    // the user's attributes by CID
    std::vector<const CChar*> m_heldList;             // the same, in the list's order
    std::unordered_set<long> m_claimedStates;         // the user's states a source state took
    std::unordered_set<long> m_claimedAttributes;
    const CChar* m_heldTop = nullptr;   // the user's top, the source's is
    int m_top = -1;                     // the source's top in Attributes()
    std::vector<int> m_walk;     // paired attributes, their states to be matched from m_walkAt on
    std::size_t m_walkAt = 0;
    std::vector<int> m_paired;   // paired attributes, their children by parent to be matched from m_pairedAt on
    std::size_t m_pairedAt = 0;
    std::vector<std::vector<int>> m_children;   // BuildChildren
    bool m_childrenBuilt = false;
    std::unordered_map<long, std::unordered_map<std::u32string, std::vector<const CChar*>>> m_heldByParent;
    bool m_heldByParentBuilt = false;
    int m_matchedAttributes = 0;
    int m_matchedStates = 0;
};
