#include "store/item/AttributeTree.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/Session.h"
#include "platform/ui/Prompter.h"
#include "store/core/OleDbErrors.h"
#include "store/item/Char.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <unordered_map>

namespace {

// The attributes whose ParentChar may read as none, in CID order: all but those
// holding a number the reading takes as a parent (another program may leave text,
// a fraction or a number too large). Which of them reads as none is told by the
// same reading memory takes, so the file and memory agree on the top.
constexpr const char* kTopCandidatesSql =
    "SELECT CID, ParentChar, CharName FROM tblCHAR WHERE NOT (typeof(ParentChar) = 'integer' AND ParentChar <> 0 "
    "AND ParentChar BETWEEN -2147483648 AND 2147483647) ORDER BY CID;";
// With none under none (a circle of parents), the lowest CID of all.
constexpr const char* kLowestAttributeSql = "SELECT CID, CharName FROM tblCHAR ORDER BY CID LIMIT 1;";

// Whether attribute (cid, parent) stands before (otherCid, otherParent) as the
// top: the one under none, then the lower CID - ReadTreeTop's order.
bool BeforeAsTop(long cid, long parent, long otherCid, long otherParent) {
    if ((parent == 0) != (otherParent == 0))
        return parent == 0;
    return cid < otherCid;
}

// The ancestors of attribute `from`, `from` included, as the database walks them
// up: each once, so a circle above ends the walk.
constexpr const char* kAncestorsSql =
    "WITH RECURSIVE up(cid) AS (SELECT ? UNION SELECT c.ParentChar FROM tblCHAR c JOIN up ON c.CID = up.cid "
    "WHERE ifnull(c.ParentChar, 0) <> 0) "
    "SELECT c.CID, c.ParentChar FROM tblCHAR c JOIN up ON c.CID = up.cid;";
// Whether attribute `to` (second) is reached from `from` (first) through the
// states' links, as the database walks them down, each attribute once.
constexpr const char* kLinksReachSql =
    "WITH RECURSIVE down(cid) AS (SELECT ? UNION SELECT s.LinkChar FROM tblCS s JOIN down ON s.CID = down.cid "
    "WHERE ifnull(s.LinkChar, 0) <> 0) "
    "SELECT 1 FROM down WHERE cid = ? LIMIT 1;";
// The links of the attributes reached from `from`, for the words of a refusal.
constexpr const char* kLinksWithinReachSql =
    "WITH RECURSIVE down(cid) AS (SELECT ? UNION SELECT s.LinkChar FROM tblCS s JOIN down ON s.CID = down.cid "
    "WHERE ifnull(s.LinkChar, 0) <> 0) "
    "SELECT s.CID, s.LinkChar FROM tblCS s JOIN down ON s.CID = down.cid WHERE ifnull(s.LinkChar, 0) <> 0 "
    "ORDER BY s.CID, s.CSID;";
constexpr const char* kNameSql = "SELECT CharName FROM tblCHAR WHERE CID = ?;";

// Attributes named along a way before the rest are counted.
constexpr std::size_t kNamedAlong = 5;
// Faults named in one box before the rest are counted.
constexpr std::size_t kNamedFaults = 8;

std::string Quoted(const std::string& name) {
    return "'" + name + "'";
}

std::string Listed(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

// The attributes between the two ends of a way, for " through 'A', 'B' and 3 more".
std::string Through(const std::vector<std::string>& between) {
    if (between.empty())
        return {};
    if (between.size() <= kNamedAlong)
        return " through " + Listed(between);
    std::vector<std::string> named(between.begin(), between.begin() + kNamedAlong);
    named.push_back(StrFormat("%zu more", between.size() - kNamedAlong));
    return " through " + Listed(named);
}

HRESULT ReadName(const CSession& session, long cid, std::string& name) {
    CCommand query;
    HRESULT hr = query.Open(session, kNameSql, {CDBValue::Integer(cid)});
    if (SUCCEEDED(hr))
        hr = query.MoveFirst();
    if (hr == S_OK)
        query.GetString(1, name);
    else if (SUCCEEDED(hr))
        name = StrFormat("attribute #%ld", cid);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT QuotedName(const CSession& session, long cid, std::string& quoted) {
    std::string name;
    const HRESULT hr = ReadName(session, cid, name);
    quoted = Quoted(name);
    return hr;
}

// The names of the first kNamedAlong attributes of `cids`, quoted, and the
// number of the rest counted after them: "'A', 'B' and 3 more".
HRESULT NamesAlong(const CSession& session, const std::vector<long>& cids, std::vector<std::string>& names) {
    names.clear();
    for (std::size_t i = 0; i < cids.size() && i < kNamedAlong; ++i) {
        std::string name;
        const HRESULT hr = QuotedName(session, cids[i], name);
        if (FAILED(hr))
            return hr;
        names.push_back(name);
    }
    if (cids.size() > kNamedAlong)
        names.push_back(StrFormat("%zu more", cids.size() - kNamedAlong));
    return S_OK;
}

std::int32_t Number(const CCommand& query, DBORDINAL column) {
    std::int32_t value = 0;
    return query.GetInt32(column, value) == DBSTATUS_S_OK ? value : 0;
}

// Whether `cid` is among the ancestors of `parent` (`found`), and then the
// attributes between them on the way up, in order.
HRESULT WayUp(const CSession& session, long parent, long cid, bool& found, std::vector<long>& between) {
    found = false;
    between.clear();
    std::unordered_map<long, long> parentOf;
    CCommand query;
    HRESULT hr = query.Open(session, kAncestorsSql, {CDBValue::Integer(parent)});
    for (hr = SUCCEEDED(hr) ? query.MoveFirst() : hr; hr == S_OK; hr = query.MoveNext())
        parentOf.emplace(Number(query, 1), Number(query, 2));
    if (FAILED(hr))
        return hr;
    if (parentOf.count(cid) == 0)
        return S_OK;
    found = true;
    // The ancestors are a chain from `parent` up: it passes `cid`.
    for (long at = parentOf[parent]; at != cid && between.size() < parentOf.size(); at = parentOf[at])
        between.push_back(at);
    return S_OK;
}

// The shortest way down the links from `from` to `to` (known to be there): the
// attributes between them, in order.
HRESULT WayDown(const CSession& session, long from, long to, std::vector<long>& between) {
    between.clear();
    std::unordered_map<long, std::vector<long>> next;
    CCommand query;
    HRESULT hr = query.Open(session, kLinksWithinReachSql, {CDBValue::Integer(from)});
    for (hr = SUCCEEDED(hr) ? query.MoveFirst() : hr; hr == S_OK; hr = query.MoveNext())
        next[Number(query, 1)].push_back(Number(query, 2));
    if (FAILED(hr))
        return hr;
    std::unordered_map<long, long> cameFrom{{from, from}};
    std::deque<long> queue{from};
    while (!queue.empty() && cameFrom.count(to) == 0) {
        const long at = queue.front();
        queue.pop_front();
        for (const long linked : next[at])
            if (cameFrom.emplace(linked, at).second)
                queue.push_back(linked);
    }
    if (cameFrom.count(to) == 0)
        return S_OK;
    for (long at = cameFrom[to]; at != from; at = cameFrom[at])
        between.push_back(at);
    std::reverse(between.begin(), between.end());
    return S_OK;
}

}  // namespace

CChar* TreeTop(const CCharList& attributes) {
    CChar* top = nullptr;
    for (CChar* attribute : attributes)
        if (attribute != nullptr &&
            (top == nullptr ||
             BeforeAsTop(attribute->m_CID, attribute->m_ParentChar, top->m_CID, top->m_ParentChar)))
            top = attribute;
    return top;
}

HRESULT ReadTreeTop(const CSession& session, TreeTopRow& top) {
    top = TreeTopRow();
    CCommand query;
    HRESULT hr = query.Open(session, kTopCandidatesSql);
    for (hr = SUCCEEDED(hr) ? query.MoveFirst() : hr; hr == S_OK; hr = query.MoveNext()) {
        if (Number(query, 2) == 0) {
            top.cid = Number(query, 1);
            query.GetString(3, top.name);
            return S_OK;
        }
    }
    if (FAILED(hr))
        return hr;
    query.Close();
    hr = query.Open(session, kLowestAttributeSql);
    if (SUCCEEDED(hr))
        hr = query.MoveFirst();
    if (hr == S_OK) {
        top.cid = Number(query, 1);
        query.GetString(2, top.name);
    }
    return FAILED(hr) ? hr : S_OK;
}

TreePlace CheckAttributeParent(const CSession& session, long cid, long parent) {
    TreePlace place;
    place.parent = parent;
    TreeTopRow top;
    place.hr = ReadTreeTop(session, top);
    if (FAILED(place.hr))
        return place;
    if (parent == 0 && cid == 0) {
        place.parent = top.cid;   // a new attribute hangs under the top; the first is the top
        return place;
    }
    if (cid == 0 || (parent == 0 && cid == top.cid))
        return place;
    std::string name;
    place.hr = QuotedName(session, cid, name);
    if (FAILED(place.hr))
        return place;
    if (parent == 0) {
        place.refusal = name + " cannot hang under no attribute: " + Quoted(top.name) +
                        " is the top of the attribute tree, and the tree has one top. Choose the attribute " + name +
                        " hangs under.";
        return place;
    }
    if (parent == cid) {
        place.refusal = name + " cannot hang under itself: the attribute tree would have no top.";
        return place;
    }
    bool circle = false;
    std::vector<long> between;
    place.hr = WayUp(session, parent, cid, circle, between);
    std::string parentName;
    if (SUCCEEDED(place.hr) && (circle || cid == top.cid))
        place.hr = QuotedName(session, parent, parentName);
    if (FAILED(place.hr))
        return place;
    if (circle) {
        // "'Herbs' hangs under 'Foods', which hangs under 'Item Groups'".
        std::vector<std::string> names;
        place.hr = NamesAlong(session, between, names);
        if (FAILED(place.hr))
            return place;
        std::string way = parentName;
        for (std::size_t i = 0; i < names.size(); ++i)
            way += (i == 0 ? " hangs under " : ", which hangs under ") + names[i];
        way += names.empty() ? " hangs under " + name : ", which hangs under " + name;
        place.refusal = name + " cannot hang under " + parentName + ": " + way +
                        ", so the attribute tree would have no top.";
        return place;
    }
    if (cid == top.cid)
        place.refusal = name + " is the top of the attribute tree and hangs under no attribute; it cannot hang under " +
                        parentName + ".";
    return place;
}

TreePlace CheckStateLink(const CSession& session, long cid, long linkChar, const std::string& state) {
    TreePlace place;
    if (linkChar == 0)
        return place;
    bool circle = linkChar == cid;
    if (!circle) {
        CCommand query;
        place.hr = query.Open(session, kLinksReachSql, {CDBValue::Integer(linkChar), CDBValue::Integer(cid)});
        if (SUCCEEDED(place.hr))
            place.hr = query.MoveFirst();
        circle = place.hr == S_OK;
        if (FAILED(place.hr))
            return place;
        place.hr = S_OK;
    }
    if (!circle)
        return place;
    std::string name;
    place.hr = QuotedName(session, cid, name);
    if (FAILED(place.hr))
        return place;
    const std::string what = "The state " + Quoted(state) + " of " + name;
    if (linkChar == cid) {
        place.refusal = what + " cannot lead to its own attribute: the attribute tree would have no end.";
        return place;
    }
    std::string linked;
    std::vector<long> between;
    std::vector<std::string> names;
    place.hr = QuotedName(session, linkChar, linked);
    if (SUCCEEDED(place.hr))
        place.hr = WayDown(session, linkChar, cid, between);
    if (SUCCEEDED(place.hr))
        place.hr = NamesAlong(session, between, names);
    if (FAILED(place.hr))
        return place;
    place.refusal = what + " cannot lead to " + linked + ": " + linked + " leads back to " + name +
                    (names.empty() ? std::string() : " through " + Listed(names)) +
                    ", so the attribute tree would have no end.";
    return place;
}

// --- the faults of a file ---------------------------------------------------------------

HRESULT ReadAttributeTreeRows(const CSession& session, AttributeTreeRows& rows) {
    rows = AttributeTreeRows();
    CCommand query;
    HRESULT hr = query.Open(session, "SELECT CID, ParentChar, CharName FROM tblCHAR ORDER BY CID;");
    for (hr = SUCCEEDED(hr) ? query.MoveFirst() : hr; hr == S_OK; hr = query.MoveNext()) {
        AttributeTreeRows::Attribute attribute;
        attribute.cid = Number(query, 1);
        attribute.parent = Number(query, 2);
        query.GetString(3, attribute.name);
        rows.attributes.push_back(std::move(attribute));
    }
    if (FAILED(hr))
        return hr;
    query.Close();
    hr = query.Open(session, "SELECT CID, CSID, LinkChar, CharStateName FROM tblCS ORDER BY CID, CSID;");
    for (hr = SUCCEEDED(hr) ? query.MoveFirst() : hr; hr == S_OK; hr = query.MoveNext()) {
        AttributeTreeRows::State state;
        state.cid = Number(query, 1);
        state.csid = Number(query, 2);
        state.link = Number(query, 3);
        query.GetString(4, state.name);
        rows.states.push_back(std::move(state));
    }
    return FAILED(hr) ? hr : S_OK;
}

AttributeTreeRows AttributeTreeRowsOf(const CCharList& attributes) {
    AttributeTreeRows rows;
    for (const CChar* attribute : attributes) {
        if (attribute == nullptr)
            continue;
        rows.attributes.push_back({attribute->m_CID, attribute->m_ParentChar, attribute->m_CharName});
        for (const CCharState* state : attribute->m_States)
            if (state != nullptr)
                rows.states.push_back({attribute->m_CID, state->m_CSID, state->m_LinkChar, state->m_CharStateName});
    }
    return rows;
}

std::string DescribeTreeFaults(const AttributeTreeRows& rows) {
    // In CID order, so that the file and memory (in name order) tell the same.
    std::vector<AttributeTreeRows::Attribute> attributes = rows.attributes;
    if (attributes.empty())
        return {};
    std::sort(attributes.begin(), attributes.end(), [](const auto& a, const auto& b) { return a.cid < b.cid; });
    std::unordered_map<long, std::size_t> indexOf;
    std::size_t first = 0;
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        indexOf.emplace(attributes[i].cid, i);
        if (BeforeAsTop(attributes[i].cid, attributes[i].parent, attributes[first].cid, attributes[first].parent))
            first = i;
    }
    const long top = attributes[first].cid;
    const auto name = [&](long cid) {
        const auto at = indexOf.find(cid);
        return at != indexOf.end() ? Quoted(attributes[at->second].name) : StrFormat("attribute #%ld", cid);
    };
    const auto index = [&](long cid) -> long {
        const auto at = indexOf.find(cid);
        return at != indexOf.end() ? static_cast<long>(at->second) : -1;
    };
    std::vector<std::string> faults;

    // Beside the top, and under an attribute the file lacks.
    std::vector<std::string> beside;
    for (const auto& attribute : attributes)
        if (attribute.parent == 0 && attribute.cid != top)
            beside.push_back(Quoted(attribute.name));
    if (!beside.empty())
        faults.push_back(Listed(beside) + (beside.size() == 1 ? " hangs" : " hang") + " under no attribute, beside " +
                         name(top) + ", the top of the tree.");
    for (const auto& attribute : attributes)
        if (attribute.parent != 0 && index(attribute.parent) < 0)
            faults.push_back(Quoted(attribute.name) + StrFormat(" hangs under attribute #%ld, which the file does "
                                                                "not hold.", attribute.parent));

    // Circles of parents: each attribute has one parent, so a walk up from each
    // attribute not walked yet either ends or meets its own way (a circle, named
    // from its lowest CID) or one walked before.
    {
        enum : char { kNew, kWalking, kDone };
        std::vector<char> mark(attributes.size(), kNew);
        std::vector<std::size_t> way;
        for (std::size_t start = 0; start < attributes.size(); ++start) {
            way.clear();
            long at = static_cast<long>(start);
            while (at >= 0 && mark[static_cast<std::size_t>(at)] == kNew) {
                mark[static_cast<std::size_t>(at)] = kWalking;
                way.push_back(static_cast<std::size_t>(at));
                const long parent = attributes[static_cast<std::size_t>(at)].parent;
                at = parent != 0 ? index(parent) : -1;
            }
            if (at >= 0 && mark[static_cast<std::size_t>(at)] == kWalking) {
                std::vector<std::size_t> circle(std::find(way.begin(), way.end(), static_cast<std::size_t>(at)),
                                                way.end());
                std::rotate(circle.begin(),
                            std::min_element(circle.begin(), circle.end(),
                                             [&](std::size_t a, std::size_t b) {
                                                 return attributes[a].cid < attributes[b].cid;
                                             }),
                            circle.end());
                std::string text = Quoted(attributes[circle.front()].name);
                if (circle.size() == 1) {
                    text += " hangs under itself.";
                } else {
                    for (std::size_t i = 1; i < circle.size(); ++i)
                        text += (i == 1 ? " hangs under " : ", which hangs under ") + Quoted(attributes[circle[i]].name);
                    text += ", which hangs under " + Quoted(attributes[circle.front()].name) + ".";
                }
                faults.push_back(text);
            }
            for (const std::size_t walked : way)
                mark[walked] = kDone;
        }
    }

    // Links the file lacks, and circles of links: a walk down the links from the
    // top first, then from every attribute not reached, on a list of its own; a
    // link back to an attribute on the way closes a circle.
    {
        struct Link {
            long to;
            std::size_t state;
        };
        std::vector<std::vector<Link>> next(attributes.size());
        std::vector<std::size_t> order(rows.states.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return rows.states[a].csid < rows.states[b].csid; });
        for (const std::size_t i : order) {
            const AttributeTreeRows::State& state = rows.states[i];
            const long from = index(state.cid);
            if (from < 0 || state.link == 0)
                continue;
            const long to = index(state.link);
            if (to < 0)
                faults.push_back("The state " + Quoted(state.name) + " of " + name(state.cid) +
                                 StrFormat(" leads to attribute #%ld, which the file does not hold.", state.link));
            else
                next[static_cast<std::size_t>(from)].push_back({to, i});
        }
        enum : char { kNew, kOnWay, kDone };
        std::vector<char> mark(attributes.size(), kNew);
        struct Step {
            std::size_t attribute;
            std::size_t link = 0;
            std::size_t state = 0;   // the state that led here
        };
        std::vector<Step> way;
        std::vector<std::size_t> starts;
        if (const long at = index(top); at >= 0)
            starts.push_back(static_cast<std::size_t>(at));
        for (std::size_t i = 0; i < attributes.size(); ++i)
            starts.push_back(i);
        for (const std::size_t start : starts) {
            if (mark[start] != kNew)
                continue;
            mark[start] = kOnWay;
            way.push_back({start});
            while (!way.empty()) {
                Step& step = way.back();
                if (step.link == next[step.attribute].size()) {
                    mark[step.attribute] = kDone;
                    way.pop_back();
                    continue;
                }
                const Link link = next[step.attribute][step.link++];
                const auto to = static_cast<std::size_t>(link.to);
                if (mark[to] == kNew) {
                    mark[to] = kOnWay;
                    way.push_back({to, 0, link.state});   // `step` is not used after this
                    continue;
                }
                if (mark[to] != kOnWay)
                    continue;
                const AttributeTreeRows::State& closing = rows.states[link.state];
                std::string text = "The state " + Quoted(closing.name) + " of " + name(closing.cid);
                if (to == step.attribute) {
                    faults.push_back(text + " leads to its own attribute.");
                    continue;
                }
                // The way from `to` down to the state closing the circle.
                std::size_t from = way.size() - 1;
                while (way[from].attribute != to)
                    --from;
                std::vector<std::string> between;
                for (std::size_t i = from + 1; i + 1 < way.size(); ++i)
                    between.push_back(Quoted(attributes[way[i].attribute].name));
                faults.push_back(text + " leads to " + Quoted(attributes[to].name) + ", which leads back to " +
                                 name(closing.cid) + Through(between) + ".");
            }
        }
    }

    if (faults.empty())
        return {};
    std::string text = "Attribute data structure is damaged:";
    for (std::size_t i = 0; i < faults.size() && i < kNamedFaults; ++i)
        text += "\n- " + faults[i];
    if (faults.size() > kNamedFaults)
        text += StrFormat("\n- and %zu more.", faults.size() - kNamedFaults);
    text += "\nThe attribute tree hangs on " + name(top) +
            " and shows what its states lead to. Please repair it in Tovcatalog's Attribute Editor: Parent Attribute "
            "places an attribute, Link Attribute leads a state to one.";
    return text;
}

std::string DescribeTreeFaults(const CSession& session) {
    AttributeTreeRows rows;
    const HRESULT hr = ReadAttributeTreeRows(session, rows);
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return {};
    }
    return DescribeTreeFaults(rows);
}

bool TellTreeFaults(const std::string& faults) {
    if (faults.empty())
        return false;
    AfxMessageBox(faults, MB_OK | MB_ICONEXCLAMATION);
    return true;
}
