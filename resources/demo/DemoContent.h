// What the demo databases hold, as plain tables: the meridians with their points
// on the pictures of DemoPictures.h, the point-code modifiers, the protocols, the
// attribute tree and the items of the item database, and the lists of the session
// database. Everything here was made up for the demo; the generator
// (tovdemogen.cpp) writes it through the stores.
//
// Points are listed once, for the client's right side; each becomes a right and a
// left record, the left one at the mirrored position on the mirrored picture.
#pragma once

#include "resources/demo/DemoPictures.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace demo {

struct Meridian {
    const char* code;   // starts the point labels: "LU 1"
    const char* name;
    const char* notes;
};
// The twelve main meridians; MID = index + 1.
std::span<const Meridian> Meridians();

struct Modifier {
    const char* code;
    const char* description;
};
// The point-code modifiers; their MID = index + 1.
std::span<const Modifier> Modifiers();

struct Spot {
    Picture picture;
    int x, y;
};

struct PointEntry {
    int meridian;          // index into Meridians()
    const char* code;      // the number within the meridian: "1"
    const char* description;
    Spot at;                      // position 1, on a main picture
    std::optional<Spot> detail{};   // position 2, on a detail picture
    int modifier = -1;            // index into Modifiers(), -1 for none
};
// The right-side points, in meridian order.
std::span<const PointEntry> Points();

// The same point on the client's left side.
PointEntry LeftTwin(const PointEntry& right);

struct Step {
    const char* meridian;   // meridian code
    const char* code;       // point code
    int side;               // 1 right, 2 left
};
struct ProtocolEntry {
    const char* name;
    const char* notes;
    std::vector<Step> steps;
};
std::vector<ProtocolEntry> Protocols();

// --- the item database ---------------------------------------------------------------

inline constexpr long kRootAttribute = 1;
inline constexpr long kMeridianAttribute = 9;
inline constexpr long kFavouritesAttribute = 30;

struct StateEntry {
    const char* name;
    std::vector<const char*> items;       // items carrying the state
    std::vector<const char*> meridians;   // their meridians by code, in turn
};
struct AttributeEntry {
    long cid;
    const char* name;
    const char* notes;
    std::vector<StateEntry> states;
};
// The attributes below the root, each a state of the root that leads to it; the
// meridian attribute's states are the meridians themselves and come from
// Meridians(), so it has no states here.
std::vector<AttributeEntry> Attributes();
// The favourites folders (states of attribute 30) with their items.
std::vector<StateEntry> FavouriteFolders();

// --- the session database --------------------------------------------------------------

struct NamedEntry {
    const char* name;
    const char* description;
};
std::span<const NamedEntry> Potencies();
std::span<const NamedEntry> Dosages();
std::span<const NamedEntry> Filters();
// The built-in hold trays, in display order.
std::span<const NamedEntry> HoldTrays();
struct Tester {
    const char* firstName;
    const char* lastName;
};
Tester DemoTester();

}  // namespace demo
