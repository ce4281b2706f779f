#include "store/item/AttributeGraph.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/ui/Prompter.h"
#include "store/item/AttributeMatch.h"
#include "store/item/Char.h"
#include "store/item/ItemDatabase.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

std::string Quoted(const std::unordered_map<long, std::string>& names, long cid) {
    const auto found = names.find(cid);
    return "\"" + (found != names.end() ? found->second : StrFormat("#%ld", cid)) + "\"";
}

// The strongly connected part of every vertex of a graph given by where each
// vertex leads: one depth-first pass (Tarjan's), its stack kept on the heap.
std::vector<int> StronglyConnectedParts(const std::vector<std::vector<int>>& next) {
    const std::size_t n = next.size();
    constexpr int kUnseen = -1;
    std::vector<int> order(n, kUnseen);
    std::vector<int> low(n, 0);
    std::vector<int> part(n, kUnseen);
    std::vector<int> open;   // vertices seen whose part is not known yet
    std::vector<bool> isOpen(n, false);
    struct Visit {
        int vertex;
        std::size_t edge;
    };
    std::vector<Visit> visits;
    int counter = 0;
    int parts = 0;
    const auto enter = [&](int v) {
        const auto at = static_cast<std::size_t>(v);
        order[at] = low[at] = counter++;
        open.push_back(v);
        isOpen[at] = true;
        visits.push_back({v, 0});
    };
    for (std::size_t start = 0; start < n; ++start) {
        if (order[start] != kUnseen)
            continue;
        enter(static_cast<int>(start));
        while (!visits.empty()) {
            Visit& visit = visits.back();
            const auto v = static_cast<std::size_t>(visit.vertex);
            if (visit.edge < next[v].size()) {
                const int w = next[v][visit.edge++];
                const auto to = static_cast<std::size_t>(w);
                if (order[to] == kUnseen)
                    enter(w);   // `visit` is not used after this
                else if (isOpen[to])
                    low[v] = std::min(low[v], order[to]);
                continue;
            }
            if (low[v] == order[v]) {
                int w = kUnseen;
                do {
                    w = open.back();
                    open.pop_back();
                    isOpen[static_cast<std::size_t>(w)] = false;
                    part[static_cast<std::size_t>(w)] = parts;
                } while (w != visit.vertex);
                ++parts;
            }
            visits.pop_back();
            if (!visits.empty()) {
                const auto parent = static_cast<std::size_t>(visits.back().vertex);
                low[parent] = std::min(low[parent], low[v]);
            }
        }
    }
    return part;
}

}  // namespace

std::string FindNewCycle(const std::unordered_map<long, std::string>& names, const std::vector<AttributeLink>& links) {
    // The attributes as the graph's vertices 0..n-1, where each leads, and the
    // links that would be new.
    std::unordered_map<long, int> vertexOf;
    std::vector<long> cidOf;
    for (const auto& [cid, name] : names) {
        vertexOf.emplace(cid, static_cast<int>(cidOf.size()));
        cidOf.push_back(cid);
    }
    std::vector<std::vector<int>> next(cidOf.size());
    std::set<std::pair<long, long>> held;   // what the user's file has on its own is no new link
    for (const AttributeLink& link : links)
        if (!link.fresh)
            held.emplace(link.from, link.to);
    std::vector<const AttributeLink*> fresh;
    for (const AttributeLink& link : links) {
        const auto from = vertexOf.find(link.from);
        const auto to = vertexOf.find(link.to);
        if (from == vertexOf.end() || to == vertexOf.end())
            continue;
        next[static_cast<std::size_t>(from->second)].push_back(to->second);
        if (link.fresh && held.count({link.from, link.to}) == 0)
            fresh.push_back(&link);
    }

    // A new link A -> B closes a cycle when B leads back to A: when A and B are in
    // one strongly connected part of the graph. The parts come from one depth-first
    // pass (Tarjan's), on a stack of its own, so the check costs what the rows
    // cost, however long a chain of attributes is.
    const std::vector<int> part = StronglyConnectedParts(next);
    std::set<std::pair<long, long>> tried;
    for (const AttributeLink* made : fresh) {
        const AttributeLink& link = *made;
        if (!tried.emplace(link.from, link.to).second)
            continue;
        const std::string state = StrFormat("the state \"%s\" of the attribute %s", link.state.c_str(),
                                            Quoted(names, link.from).c_str());
        if (link.to == link.from)
            return state + " leads to its own attribute";
        const int a = vertexOf.at(link.from);
        const int b = vertexOf.at(link.to);
        const int within = part[static_cast<std::size_t>(a)];
        if (part[static_cast<std::size_t>(b)] != within)
            continue;
        // The shortest way back from B to A, breadth first within their part.
        std::vector<int> cameFrom(cidOf.size(), -1);
        cameFrom[static_cast<std::size_t>(b)] = b;
        std::deque<int> queue{b};
        while (!queue.empty() && cameFrom[static_cast<std::size_t>(a)] < 0) {
            const int at = queue.front();
            queue.pop_front();
            for (const int to : next[static_cast<std::size_t>(at)])
                if (part[static_cast<std::size_t>(to)] == within && cameFrom[static_cast<std::size_t>(to)] < 0) {
                    cameFrom[static_cast<std::size_t>(to)] = at;
                    queue.push_back(to);
                }
        }
        // The attributes the way back passes between B and A.
        std::vector<long> between;
        for (int at = cameFrom[static_cast<std::size_t>(a)]; at != b; at = cameFrom[static_cast<std::size_t>(at)])
            between.push_back(cidOf[static_cast<std::size_t>(at)]);
        std::reverse(between.begin(), between.end());
        std::string text = state + " leads to the attribute " + Quoted(names, link.to) + ", and " +
                           Quoted(names, link.to) + " leads back to " + Quoted(names, link.from);
        for (std::size_t i = 0; i < between.size(); ++i)
            text += (i == 0 ? " through " : ", ") + Quoted(names, between[i]);
        return text;
    }
    return {};
}

std::string FindNewAttributeCycle(const CCharList& source, const CCharList& dest, bool userStatesOnly) {
    CTreeMatch match;
    match.Plan(source, dest, userStatesOnly ? CTreeMatch::Bring::Folders : CTreeMatch::Bring::Everything);
    return match.NewCycle();
}

std::string EndlessAttributeTreeText(const std::string& sourcePath, const std::string& cycle,
                                     const std::string& unchanged) {
    return StrFormat("The attributes of \"%s\" cannot be imported: %s, so the attribute-state tree would have no "
                     "end.\n%s",
                     sourcePath.c_str(), cycle.c_str(), unchanged.c_str());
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
    AfxMessageBox(EndlessAttributeTreeText(source.m_strPath, cycle, unchanged), MB_OK | MB_ICONERROR);
    return true;
}
