// The databases of a practice at the size the start-up aims are set for, in the
// application folder: copies of the shipped protocol and session databases, the
// protocol database grown to a number of points, and an item database of a number
// of generated items.
#pragma once

#include "platform/base/AppFolder.h"
#include "platform/base/Result.h"
#include "store/item/tests/ItemFixture.h"
#include "testing/DatabaseFixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

namespace bench {

// `shippedFolder` ends with "/"; false when a database could not be made, said on
// standard error. The application folder may hold the default databases already
// (the first look at an empty one puts them there): each is replaced whole.
inline bool MakeLargeDatabases(const std::string& shippedFolder, int items, int points) {
    const std::string app = GetApplicationFolder();
    for (const char* name : {"protocol.mdb", "session.mdb"}) {
        std::error_code ec;
        if (!std::filesystem::copy_file(shippedFolder + name, app + name,
                                        std::filesystem::copy_options::overwrite_existing, ec)) {
            std::fprintf(stderr, "could not copy %s%s: %s\n", shippedFolder.c_str(), name, ec.message().c_str());
            return false;
        }
    }
    // The item database is made beside the one there and then takes its place.
    itemfixture::ItemFixtureOptions options;
    options.items = items;
    const std::string made = app + "item.mdb.made";
    std::error_code ec;
    std::filesystem::remove(made, ec);
    if (const HRESULT hr = itemfixture::MakeItemDatabase(made, options); FAILED(hr)) {
        std::fprintf(stderr, "could not make an item database of %d items (0x%08X)\n", items,
                     static_cast<unsigned>(hr));
        return false;
    }
    std::filesystem::rename(made, app + "item.mdb", ec);
    if (ec) {
        std::fprintf(stderr, "could not put the item database in place: %s\n", ec.message().c_str());
        return false;
    }
    const int shipped = std::stoi(tovtest::QueryScalar(app + "protocol.mdb", "SELECT COUNT(*) FROM tblPoints"));
    tovtest::ExecOnDatabase(
        app + "protocol.mdb",
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(std::max(0, points - shipped)) +
            ") INSERT INTO tblPoints (IID, SIID, MID, PointCode, ModifierID, SeqOrder, Symmetry, Description, "
            "Notes, X, Y, X2, Y2) SELECT p.IID, p.SIID, p.MID, 'B' || n.i, p.ModifierID, 0, p.Symmetry, "
            "'Bench point ' || n.i, '', (p.X + n.i) % 400, (p.Y + n.i / 400) % 600, p.X2, p.Y2 "
            "FROM n, (SELECT * FROM tblPoints ORDER BY PID LIMIT 1) p;");
    return true;
}

// The number of points in the application folder's protocol database, as text.
inline std::string ProtocolPointCount() {
    return tovtest::QueryScalar(GetApplicationFolder() + "protocol.mdb", "SELECT COUNT(*) FROM tblPoints");
}

}  // namespace bench
