#include "store/item/AttributeGraph.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/Session.h"
#include "platform/ui/Prompter.h"
#include "store/item/Char.h"
#include "store/item/ItemDatabase.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The favourites folders: matched by name, a source folder takes a state of its own.
constexpr long kFolderCID = 30;

struct StateLink {
    long cid = 0;    // the state's attribute
    long link = 0;   // the attribute it leads to; 0 for none
    std::string name;
};

StateLink LinkOf(const CCharState& state) {
    return {state.m_CID, state.m_LinkChar, state.m_CharStateName};
}

std::string Quoted(const std::unordered_map<long, std::string>& names, long cid) {
    const auto found = names.find(cid);
    return "\"" + (found != names.end() ? found->second : StrFormat("#%ld", cid)) + "\"";
}

}  // namespace

std::string FindNewAttributeCycle(const CCharList& source, const CCharList& dest, bool userStatesOnly) {
    // The attributes after the merge: the destination's keep their names.
    std::unordered_map<long, std::string> names;
    for (const CChar* attribute : dest)
        if (attribute != nullptr)
            names.emplace(attribute->m_CID, attribute->m_CharName);
    for (const CChar* attribute : source)
        if (attribute != nullptr)
            names.emplace(attribute->m_CID, attribute->m_CharName);

    // The states after the merge, by CSID (in that order, so that the same files
    // are always told of the same cycle), and the links the destination has.
    std::map<long, StateLink> states;
    std::vector<StateLink> folders;
    std::set<std::pair<long, long>> held;
    for (const CChar* attribute : dest) {
        if (attribute == nullptr)
            continue;
        for (const CCharState* state : attribute->m_States) {
            if (state == nullptr)
                continue;
            states[state->m_CSID] = LinkOf(*state);
            held.emplace(state->m_CID, state->m_LinkChar);
        }
    }
    for (const CChar* attribute : source) {
        if (attribute == nullptr || (userStatesOnly && attribute->m_CID != kFolderCID))
            continue;
        for (const CCharState* state : attribute->m_States) {
            if (state == nullptr)
                continue;
            if (attribute->m_CID == kFolderCID) {
                folders.push_back(LinkOf(*state));
                continue;
            }
            const auto [at, added] = states.emplace(state->m_CSID, LinkOf(*state));
            if (!added && at->second.cid == state->m_CID)
                at->second = LinkOf(*state);
        }
    }

    // Where each attribute leads, and the links that would be new.
    std::unordered_map<long, std::vector<long>> next;
    std::vector<StateLink> fresh;
    const auto take = [&](const StateLink& state) {
        if (state.link == 0 || names.count(state.cid) == 0 || names.count(state.link) == 0)
            return;
        next[state.cid].push_back(state.link);
        if (held.count({state.cid, state.link}) == 0)
            fresh.push_back(state);
    };
    for (const auto& [csid, state] : states)
        take(state);
    for (const StateLink& folder : folders)
        take(folder);

    // A new link A -> B closes a cycle when B leads back to A.
    std::set<std::pair<long, long>> tried;
    for (const StateLink& link : fresh) {
        if (!tried.emplace(link.cid, link.link).second)
            continue;
        const std::string state = StrFormat("the state \"%s\" of the attribute %s", link.name.c_str(),
                                            Quoted(names, link.cid).c_str());
        if (link.link == link.cid)
            return state + " leads to its own attribute";
        std::unordered_map<long, long> cameFrom{{link.link, 0}};
        std::deque<long> queue{link.link};
        while (!queue.empty() && cameFrom.count(link.cid) == 0) {
            const long at = queue.front();
            queue.pop_front();
            for (const long to : next[at])
                if (cameFrom.emplace(to, at).second)
                    queue.push_back(to);
        }
        if (cameFrom.count(link.cid) == 0)
            continue;
        // The way back, from B to A, and the attributes it passes.
        std::vector<long> between;
        for (long at = cameFrom[link.cid]; at != link.link; at = cameFrom[at])
            between.push_back(at);
        std::reverse(between.begin(), between.end());
        std::string text = state + " leads to the attribute " + Quoted(names, link.link) + ", and " +
                           Quoted(names, link.link) + " leads back to " + Quoted(names, link.cid);
        for (std::size_t i = 0; i < between.size(); ++i)
            text += (i == 0 ? " through " : ", ") + Quoted(names, between[i]);
        return text;
    }
    return {};
}

bool RefuseEndlessAttributeTree(CItemDatabase& source, CItemDatabase& dest, bool userStatesOnly,
                                const std::string& unchanged) {
    // The destination as its file holds it now: another program may have changed
    // its attributes since they were read.
    CCharList held;
    const CCharList& current = SUCCEEDED(held.LoadList(&dest)) ? held : *dest.m_pCharList;
    const std::string cycle = FindNewAttributeCycle(*source.m_pCharList, current, userStatesOnly);
    if (cycle.empty())
        return false;
    AfxMessageBox(StrFormat("The attributes of \"%s\" cannot be imported: %s, so the attribute-state tree would "
                            "have no end.\n%s",
                            source.m_strPath.c_str(), cycle.c_str(), unchanged.c_str()),
                  MB_OK | MB_ICONERROR);
    return true;
}

HRESULT CountAttributeRows(const CDataSource& file, AttributeRowCount& count) {
    CSession session;
    CCommand command;
    HRESULT hr = session.Open(file);
    if (SUCCEEDED(hr))
        hr = command.Open(session, "SELECT (SELECT count(*) FROM tblCHAR), (SELECT count(*) FROM tblCS);");
    if (SUCCEEDED(hr))
        hr = command.MoveFirst();
    if (hr != S_OK)
        return FAILED(hr) ? hr : E_FAIL;
    std::int64_t attributes = 0;
    std::int64_t states = 0;
    command.GetInt64(1, attributes);
    command.GetInt64(2, states);
    count = {static_cast<long>(attributes), static_cast<long>(states)};
    return S_OK;
}
