/*
 * Matches a source file's attributes and states to the user's destination file before an import,
 * so each source row is either paired with a user row or brought in new. Plan indexes both lists,
 * pairs the folders attribute and the two tree tops, then alternates two queues: states of paired
 * attributes are matched by name, and unpaired children are matched by name under paired parents.
 * Each pairing feeds both queues again. PlaceBrought then decides what is brought, where it hangs
 * and the write order. ParentToWrite, MapLink and NewCycle read that plan afterwards;
 * ForgetBrought clears the destination numbers recorded for brought rows.
 */
#include "store/item/AttributeMatch.h"

#include "platform/base/StableSort.h"
#include "platform/base/Strings.h"
#include "store/item/AttributeGraph.h"
#include "store/item/AttributeTree.h"
#include "store/item/Char.h"
#include "store/item/Item.h"

#include <algorithm>
#include <utility>

namespace {

// The favourites attribute: the same attribute in every file, its states the
// user's folders.
constexpr long kFoldersCID = 30;

// Names compare after trimming and passing through ItemNameKey, so " Red" and "Red" give one key.
std::u32string Key(const std::string& name) {
    return ItemNameKey(Trim(name));
}

}  // namespace

const CChar* CTreeMatch::Held(long cid) const {
    const auto found = m_held.find(cid);
    return found != m_held.end() ? found->second : nullptr;
}

// Plan may be called again on the same object: the assignment below resets every index, queue and
// lazily built table, including the m_childrenBuilt and m_heldByParentBuilt flags.
void CTreeMatch::Plan(const CCharList& source, const CCharList& dest, Bring bring) {
    *this = CTreeMatch();
    m_bring = bring;
    // Null rows are skipped, and of two destination rows with one CID only the first is kept.
    for (const CChar* held : dest)
        if (held != nullptr && m_held.emplace(held->m_CID, held).second)
            m_heldList.push_back(held);
    // The two tops, each file's by the tree's one rule.
    m_heldTop = TreeTop(dest);
    const CChar* sourceTop = TreeTop(source);
    for (const CChar* attribute : source) {
        const int index = static_cast<int>(m_attributes.size());
        // A repeated source CID keeps its first attribute, and a repeated CSID keeps its first
        // state, even across attributes. So each attribute's states form one contiguous run
        // [firstState, firstState + stateCount) of m_states.
        if (attribute == nullptr || !m_attributeIndex.emplace(attribute->m_CID, index).second)
            continue;
        Attribute placed;
        placed.row = attribute;
        placed.firstState = m_states.size();
        for (const CCharState* state : attribute->m_States)
            if (state != nullptr && m_stateIndex.emplace(state->m_CSID, static_cast<int>(m_states.size())).second) {
                State row;
                row.row = state;
                row.attribute = index;
                m_states.push_back(row);
            }
        placed.stateCount = m_states.size() - placed.firstState;
        m_attributes.push_back(placed);
    }
    if (sourceTop != nullptr)
        m_top = m_attributeIndex.at(sourceTop->m_CID);
    // Links are resolved to source indexes once here; a LinkChar naming an attribute the source
    // lacks leaves link at its default and is treated as leading nowhere.
    for (State& state : m_states)
        if (state.row->m_LinkChar != 0)
            if (const auto to = m_attributeIndex.find(state.row->m_LinkChar); to != m_attributeIndex.end())
                state.link = to->second;

    // The folders' attribute and the tops are each other's by what they are; the
    // rest is found from them, through the states first, then by parent.
    if (const auto folders = m_attributeIndex.find(kFoldersCID); folders != m_attributeIndex.end())
        if (const CChar* held = Held(kFoldersCID))
            Pair(folders->second, held);
    // (Unless one of them is the folders' attribute, paired already.)
    if (m_top >= 0 && m_heldTop != nullptr && m_attributes[static_cast<std::size_t>(m_top)].held == nullptr &&
        m_claimedAttributes.count(m_heldTop->m_CID) == 0)
        Pair(m_top, m_heldTop);
    // Pending state matches are always drained before the next parent match, so a pairing found
    // through a state's link wins over one found by name under a parent.
    for (;;) {
        if (m_walkAt < m_walk.size())
            MatchStates(m_walk[m_walkAt++]);
        else if (m_pairedAt < m_paired.size())
            MatchByParent(m_paired[m_pairedAt++]);
        else
            break;
    }
    PlaceBrought();
}

// Every pairing claims the user's CID and queues the attribute for both kinds of matching; an
// attribute is only paired while its held is null, so it enters each queue at most once.
void CTreeMatch::Pair(int attribute, const CChar* held) {
    Attribute& placed = m_attributes[static_cast<std::size_t>(attribute)];
    placed.held = held;
    placed.dest = held->m_CID;
    m_claimedAttributes.insert(held->m_CID);
    m_walk.push_back(attribute);
    m_paired.push_back(attribute);
}

// Scores a user state against a source state: 2 means they lead to the same place, 1 means exactly
// one of them leads nowhere, and 0 means they lead apart, so the pair is never chosen.
int CTreeMatch::Agreement(const State& state, const CCharState& held) const {
    // Both leading nowhere they agree; one leading nowhere, they do not lead apart.
    const bool sourceLeads = state.link >= 0;
    const bool heldLeads = held.m_LinkChar != 0;
    if (!sourceLeads || !heldLeads)
        return sourceLeads == heldLeads ? 2 : 1;
    const CChar* target = Held(held.m_LinkChar);
    if (target == nullptr)
        return 0;
    const Attribute& to = m_attributes[static_cast<std::size_t>(state.link)];
    // If the source's target is already paired, the user's target must be exactly that pairing.
    if (to.held != nullptr)
        return to.held == target ? 2 : 0;
    // Otherwise the user's target must be unclaimed, must be the folders attribute exactly when
    // the source's target is, and must carry the same name key.
    if (m_claimedAttributes.count(target->m_CID) != 0 ||
        (to.row->m_CID == kFoldersCID) != (target->m_CID == kFoldersCID))
        return 0;
    return Key(to.row->m_CharName) == Key(target->m_CharName) ? 2 : 0;
}

void CTreeMatch::MatchStates(int attribute) {
    const Attribute& placed = m_attributes[static_cast<std::size_t>(attribute)];
    std::unordered_map<std::u32string, std::vector<const CCharState*>> byName;
    for (const CCharState* held : placed.held->m_States)
        if (held != nullptr)
            byName[Key(held->m_CharStateName)].push_back(held);
    // A user attribute with no states gives nothing to match.
    if (byName.empty())
        return;
    for (std::size_t at = placed.firstState; at < placed.firstState + placed.stateCount; ++at) {
        State& state = m_states[at];
        const auto found = byName.find(Key(state.row->m_CharStateName));
        if (found == byName.end())
            continue;
        // Of the user's states of that name, the one that leads where the source's
        // does before one of them leading nowhere; of those the one of the same
        // number, then the first.
        const CCharState* chosen = nullptr;
        // With best starting at 0, a score of 0 is never chosen. Example: among user states "Red"
        // leading to X, to which the source's "Red" also leads (2), and "Red" leading nowhere (1),
        // the first is taken. On a tie at 2, a later state with the source's own CSID replaces an
        // earlier one.
        int best = 0;
        for (const CCharState* held : found->second) {
            if (m_claimedStates.count(held->m_CSID) != 0)
                continue;
            const int agreement = Agreement(state, *held);
            const bool sameNumber = held->m_CSID == state.row->m_CSID;
            if (agreement > best || (agreement == best && agreement > 0 && sameNumber)) {
                chosen = held;
                best = agreement;
            }
        }
        if (chosen == nullptr)
            continue;
        state.held = chosen;
        state.dest = chosen->m_CSID;
        m_claimedStates.insert(chosen->m_CSID);
        if (state.link < 0)
            continue;
        // A source link met by a user state leading nowhere is only tentative here; PlaceBrought
        // keeps or drops it.
        if (chosen->m_LinkChar == 0)
            state.gains = true;   // settled once it is known where the attribute it leads to goes
        else if (m_attributes[static_cast<std::size_t>(state.link)].held == nullptr)
            Pair(state.link, Held(chosen->m_LinkChar));
    }
}

// The tree top has no parent. A missing, self-referencing or unknown ParentChar puts the attribute
// under the top, which is -1 when the source has no top.
int CTreeMatch::SourceParent(int attribute) const {
    if (attribute == m_top)
        return -1;
    const CChar* row = m_attributes[static_cast<std::size_t>(attribute)].row;
    if (row->m_ParentChar != 0 && row->m_ParentChar != row->m_CID)
        if (const auto parent = m_attributeIndex.find(row->m_ParentChar); parent != m_attributeIndex.end())
            return parent->second;
    return m_top;   // top level, or under a parent the file lacks: under the top
}

// Built once per Plan, on first need, from SourceParent.
void CTreeMatch::BuildChildren() {
    if (m_childrenBuilt)
        return;
    m_children.assign(m_attributes.size(), {});
    for (int at = 0; at < static_cast<int>(m_attributes.size()); ++at)
        if (const int of = SourceParent(at); of >= 0)
            m_children[static_cast<std::size_t>(of)].push_back(at);
    m_childrenBuilt = true;
}

void CTreeMatch::MatchByParent(int parent) {
    BuildChildren();
    const std::vector<int>& children = m_children[static_cast<std::size_t>(parent)];
    // Nothing to do when every child is already paired; this also skips building the user's table
    // when it is never needed.
    if (std::none_of(children.begin(), children.end(),
                     [this](int child) { return m_attributes[static_cast<std::size_t>(child)].held == nullptr; }))
        return;
    // Built once and filed the same way SourceParent files the source; claims are checked when a
    // candidate is used, not when the table is built.
    if (!m_heldByParentBuilt) {
        // The user's attributes by parent and name, as the source's are taken.
        for (const CChar* held : m_heldList) {
            if (held == m_heldTop)
                continue;
            long of = held->m_ParentChar;
            // A user attribute whose parent is 0, itself or absent goes under the user's top, or
            // under 0 when the user has no top.
            if (of == 0 || of == held->m_CID || Held(of) == nullptr)
                of = m_heldTop != nullptr ? m_heldTop->m_CID : 0;
            m_heldByParent[of][Key(held->m_CharName)].push_back(held);
        }
        m_heldByParentBuilt = true;
    }
    const auto under = m_heldByParent.find(m_attributes[static_cast<std::size_t>(parent)].held->m_CID);
    if (under == m_heldByParent.end())
        return;
    for (const int child : children) {
        Attribute& placed = m_attributes[static_cast<std::size_t>(child)];
        if (placed.held != nullptr)
            continue;
        const auto found = under->second.find(Key(placed.row->m_CharName));
        if (found == under->second.end())
            continue;
        const CChar* chosen = nullptr;
        for (const CChar* held : found->second) {
            if (m_claimedAttributes.count(held->m_CID) != 0 ||
                (held->m_CID == kFoldersCID) != (placed.row->m_CID == kFoldersCID))
                continue;
            const bool sameNumber = held->m_CID == placed.row->m_CID;
            // The first unclaimed candidate is kept unless one with the source's own CID turns up,
            // which ends the search.
            if (chosen == nullptr || sameNumber)
                chosen = held;
            if (sameNumber)
                break;
        }
        if (chosen != nullptr)
            Pair(child, chosen);
    }
}

void CTreeMatch::PlaceBrought() {
    const bool everything = m_bring == Bring::Everything;
    const auto mayBring = [&](const CChar& attribute) {
        return everything || (m_bring == Bring::Folders && attribute.m_CID == kFoldersCID);
    };
    // With Bring::Folders only the attribute with CID 30 and its states may come in; an attribute
    // is brought only when nothing paired it.
    for (Attribute& attribute : m_attributes)
        attribute.brought = attribute.held == nullptr && mayBring(*attribute.row);
    // A new state needs its attribute to exist after the import, either paired or brought.
    for (State& state : m_states) {
        const Attribute& of = m_attributes[static_cast<std::size_t>(state.attribute)];
        state.brought = state.held == nullptr && (of.held != nullptr || of.brought) && mayBring(*of.row);
    }
    // A matched state of the user's that leads nowhere leads to where the source's
    // goes, when that attribute is there after the import; a folder stays as the
    // user keeps it.
    for (State& state : m_states) {
        if (!state.gains)
            continue;
        const Attribute& to = m_attributes[static_cast<std::size_t>(state.link)];
        // A tentative link holds only when everything is brought, the user's state is not a
        // folder, and the target attribute will exist.
        state.gains = everything && state.held->m_CID != kFoldersCID && (to.held != nullptr || to.brought);
    }

    // Where each brought attribute hangs, and the order that writes each after its
    // parent: outward from the attributes the user has, by the source's parents.
    BuildChildren();
    // placed marks attributes reached by any walk, so each is visited once even when the source's
    // parents form a circle.
    std::vector<char> placed(m_attributes.size(), 0);
    std::vector<int> queue;
    int madeTop = -1;   // in a file without a top, the brought attribute that is its top
    // With a user top, a brought attribute hangs under its CID. Without one, the first attribute
    // sent here becomes the new top (parent 0) and later ones hang under it by index.
    const auto underTop = [&](int index) {
        Attribute& attribute = m_attributes[static_cast<std::size_t>(index)];
        if (m_heldTop != nullptr) {
            attribute.parentCid = m_heldTop->m_CID;
        } else if (madeTop >= 0) {
            attribute.parentIndex = madeTop;
        } else {
            madeTop = index;
            attribute.parentCid = 0;
        }
        m_order.push_back(index);
    };
    // Breadth first from `from`. A brought child is written after its parent: under the paired
    // parent's CID, under the brought parent's index, or under the top when the parent is neither.
    const auto spread = [&](int from) {
        queue.assign(1, from);
        for (std::size_t at = 0; at < queue.size(); ++at) {
            const int parent = queue[at];
            const Attribute& of = m_attributes[static_cast<std::size_t>(parent)];
            for (const int child : m_children[static_cast<std::size_t>(parent)]) {
                if (placed[static_cast<std::size_t>(child)] != 0)
                    continue;
                placed[static_cast<std::size_t>(child)] = 1;
                queue.push_back(child);
                Attribute& attribute = m_attributes[static_cast<std::size_t>(child)];
                if (!attribute.brought)
                    continue;
                if (of.held != nullptr) {
                    attribute.parentCid = of.held->m_CID;
                    m_order.push_back(child);
                } else if (of.brought) {
                    attribute.parentIndex = parent;
                    m_order.push_back(child);
                } else {
                    underTop(child);
                }
            }
        }
    };
    // The source top goes first when brought, so that in a file without a top it becomes the made
    // top.
    if (m_top >= 0 && m_attributes[static_cast<std::size_t>(m_top)].brought) {
        placed[static_cast<std::size_t>(m_top)] = 1;
        underTop(m_top);
        spread(m_top);
    }
    // Then walks outward from each paired attribute the top's walk did not reach.
    for (int at = 0; at < static_cast<int>(m_attributes.size()); ++at)
        if (m_attributes[static_cast<std::size_t>(at)].held != nullptr && placed[static_cast<std::size_t>(at)] == 0) {
            placed[static_cast<std::size_t>(at)] = 1;
            spread(at);
        }
    // What no parent reached (a circle of parents in the source): under the top.
    for (int at = 0; at < static_cast<int>(m_attributes.size()); ++at)
        if (placed[static_cast<std::size_t>(at)] == 0) {
            // An unplaced attribute here has no parent chain from the top or from any pair; it
            // starts its own walk.
            placed[static_cast<std::size_t>(at)] = 1;
            if (m_attributes[static_cast<std::size_t>(at)].brought)
                underTop(at);
            spread(at);
        }

    // Paired rows are counted as matched only for what the mode brings; under Folders only states
    // of attribute 30 count.
    for (const Attribute& attribute : m_attributes)
        if (attribute.held != nullptr && everything)
            ++m_matchedAttributes;
    for (const State& state : m_states)
        if (state.held != nullptr &&
            (everything || (m_bring == Bring::Folders && state.held->m_CID == kFoldersCID)))
            ++m_matchedStates;
}

// Returns the parent's CID to write. A parent that is brought and still has dest 0 gives -1, and a
// top made in a file without one gives 0.
long CTreeMatch::ParentToWrite(int attribute) const {
    const Attribute& placed = m_attributes[static_cast<std::size_t>(attribute)];
    if (placed.parentIndex < 0)
        return placed.parentCid;
    const long parent = m_attributes[static_cast<std::size_t>(placed.parentIndex)].dest;
    return parent != 0 ? parent : -1;
}

// Clears the destination numbers of brought rows only; paired rows keep the user's numbers.
void CTreeMatch::ForgetBrought() {
    for (Attribute& attribute : m_attributes)
        if (attribute.brought)
            attribute.dest = 0;
    for (State& state : m_states)
        if (state.brought)
            state.dest = 0;
}

// Maps a source (CID, CSID) to its destination pair. It fails when the CSID is unknown, belongs to
// another attribute, or the state or its attribute has no destination number.
bool CTreeMatch::MapLink(long cid, long csid, long& destCid, long& destCsid) const {
    const auto found = m_stateIndex.find(csid);
    if (found == m_stateIndex.end())
        return false;
    const State& state = m_states[static_cast<std::size_t>(found->second)];
    if (state.row->m_CID != cid || state.dest == 0)
        return false;
    const long attribute = m_attributes[static_cast<std::size_t>(state.attribute)].dest;
    if (attribute == 0)
        return false;
    destCid = attribute;
    destCsid = state.dest;
    return true;
}

std::string CTreeMatch::NewCycle() const {
    // The attributes after the import: the user's by CID, the brought ones below 0.
    const auto vertex = [this](int index) -> long {
        const Attribute& attribute = m_attributes[static_cast<std::size_t>(index)];
        // The user's attributes keep their CIDs; brought attribute index 4 becomes -5. 0 marks an
        // attribute absent after the import, and links to it are left out.
        return attribute.held != nullptr ? attribute.held->m_CID : attribute.brought ? -(index + 1L) : 0;
    };
    std::unordered_map<long, std::string> names;
    for (const CChar* held : m_heldList)
        names.emplace(held->m_CID, held->m_CharName);
    for (int at = 0; at < static_cast<int>(m_attributes.size()); ++at)
        if (m_attributes[static_cast<std::size_t>(at)].brought)
            names.emplace(vertex(at), m_attributes[static_cast<std::size_t>(at)].row->m_CharName);

    // The links the import makes, in the order of the source's states (so that the
    // same files are always told of the same cycle), after the user's own.
    std::vector<std::pair<long, AttributeLink>> made;
    // A user state whose tentative link held is left out of the user's own links below and enters
    // as a fresh link instead.
    std::unordered_map<long, long> gained;   // the user's state -> where it leads after the import
    for (const State& state : m_states) {
        if (state.gains) {
            gained.emplace(state.held->m_CSID, vertex(state.link));
            made.emplace_back(state.row->m_CSID,
                              AttributeLink{state.held->m_CID, vertex(state.link), state.held->m_CharStateName, true});
        } else if (state.brought && state.link >= 0 && vertex(state.link) != 0) {
            made.emplace_back(state.row->m_CSID, AttributeLink{vertex(state.attribute), vertex(state.link),
                                                               state.row->m_CharStateName, true});
        }
    }
    // StableSort keeps equal CSIDs in m_states order, so the same files always yield the same
    // fresh link first.
    StableSort(made.begin(), made.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<AttributeLink> links;
    // The user's existing links go in unfresh, so FindNewCycle ignores cycles that use none of the
    // fresh links.
    for (const CChar* held : m_heldList)
        for (const CCharState* state : held->m_States)
            if (state != nullptr && state->m_LinkChar != 0 && gained.count(state->m_CSID) == 0)
                links.push_back({held->m_CID, state->m_LinkChar, state->m_CharStateName, false});
    for (auto& [csid, link] : made)
        links.push_back(std::move(link));
    return FindNewCycle(names, links);
}
