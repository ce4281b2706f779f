// tovdemogen: writes the default databases the programs ship with, filled with
// the demo content of DemoContent.h and the pictures of DemoPictures.h.
//   tovdemogen <output folder> <schema folder>
// Each of protocol.mdb, item.mdb and session.mdb is made from its schema
// (<schema folder>/<protocol|item|session>.sql) and then written through the
// stores' own records - the pictures as the compressed blocks CAnatomyDib2 stores
// and loads, items, attributes and links as the item store inserts them - so the
// files hold exactly what the programs read. The content is checked on the way:
// every point must lie on its figure, every protocol step must name a point, and
// the meridian attribute's states must carry the meridians' identifiers, which is
// how the item link finds them.
//
// A file is built under a temporary name and takes its own name only when all
// three are whole; on any failure none is left and the exit code is 1. The stores
// run with nobody at the screen: any message other than the expected ones, or any
// dialog, is a failure. Time stands still at a fixed date, so the same sources give
// the same bytes. The stores' settings go to a scratch folder that is removed at
// the end: a build never touches a user's data.
#include "platform/base/AppFolder.h"
#include "platform/base/Clock.h"
#include "platform/base/Result.h"
#include "platform/data/DatabaseFile.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/RowChange.h"
#include "platform/data/Session.h"
#include "platform/ui/Prompter.h"
#include "resources/demo/DemoContent.h"
#include "resources/demo/DemoPictures.h"
#include "store/anatomy/AnatomyDib2.h"
#include "store/item/Descr.h"
#include "store/item/ItemDatabase.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/session/SessionDatabase.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace demo;

// What went wrong, with the database's own error text when there is one.
[[noreturn]] void Fail(const std::string& what) {
    std::vector<ErrorRecord> records;
    GetErrorInfo(records);
    throw std::runtime_error(records.empty() ? what : what + ": " + records.front().description);
}

void Require(bool condition, const std::string& what) {
    if (!condition)
        Fail(what);
}

// Nobody at the screen: every prompt is noted and dismissed.
class CBuildPrompter : public CDismissingPrompter {
public:
    int ShowMessageBox(const MessageBoxRequest& request) override {
        m_shown.push_back(request.text);
        return CDismissingPrompter::ShowMessageBox(request);
    }
    FileDialogResult ShowFileDialog(const FileDialogRequest& request) override {
        m_shown.push_back("a file dialog \"" + request.title + "\"");
        return {};
    }
    void Note(const std::string& what) { m_shown.push_back(what); }

    // Requires that exactly `expected` was shown since the last check.
    void Check(const std::string& step, const std::vector<std::string>& expected = {}) {
        std::vector<std::string> shown;
        shown.swap(m_shown);
        if (shown == expected)
            return;
        std::string text = step + " showed";
        for (const std::string& message : shown)
            text += " \"" + message + "\"";
        throw std::runtime_error(shown.empty() ? step + " showed nothing" : text);
    }

private:
    std::vector<std::string> m_shown;
};

CBuildPrompter* g_prompter = nullptr;

// The writes of one database in one transaction: quick, and all or nothing.
class CBuildTransaction {
public:
    explicit CBuildTransaction(const CDataSource& source) {
        Require(SUCCEEDED(m_session.Open(source)) && SUCCEEDED(m_session.StartTransaction()),
                "cannot start writing");
    }
    CSession& Session() { return m_session; }
    void Commit() { Require(SUCCEEDED(m_session.Commit()), "cannot commit"); }

private:
    CSession m_session;
};

void CreateFromSchema(const std::string& path, const std::string& schemaPath) {
    std::ifstream in(schemaPath, std::ios::binary);
    Require(static_cast<bool>(in), "cannot read " + schemaPath);
    std::ostringstream schema;
    schema << in.rdbuf();
    Require(SUCCEEDED(CreateDatabaseFromSchema(path, schema.str())), "cannot create the file from " + schemaPath);
}

// --- protocol.mdb ---------------------------------------------------------------------

// The stored form of a picture: an 8-bit bitmap with the picture's colour table.
std::vector<std::uint8_t> PictureBlock(const QImage& picture) {
    CDib dib(picture.size(), 8);
    const QList<QRgb> colours = picture.colorTable();
    for (qsizetype i = 0; i < colours.size(); ++i)
        Require(dib.SetColorEntry(static_cast<int>(i), RGB(qRed(colours[i]), qGreen(colours[i]), qBlue(colours[i]))),
                "too many colours");
    Require(dib.CreateSection() != nullptr, "cannot make the bitmap");
    for (int y = 0; y < picture.height(); ++y)
        std::copy_n(picture.constScanLine(y), picture.width(), dib.GetPixelAddress(0, y));
    return dib.GetPictureBlock();
}

// Each picture is drawn once.
const QImage& Drawn(Picture picture) {
    static std::map<Picture, QImage> drawn;
    auto [it, added] = drawn.try_emplace(picture);
    if (added)
        it->second = DrawPicture(picture);
    return it->second;
}

void StorePictures(CProtocolDatabase& db, std::map<Picture, long>& iids) {
    for (const Picture picture : kPictures) {
        const PictureInfo& info = Info(picture);
        auto image = std::make_unique<CTovricImage>();
        image->m_strImageName = info.name;
        image->m_strImageCode = info.code;
        image->m_strNotes = info.notes;
        const long iid = db.AddNewImage(image.get());
        Require(iid != 0, std::string("cannot add the image ") + info.name);
        image.release();   // the image list's now

        CAnatomyDib2 dib;
        Require(dib.AttachMemory(PictureBlock(Drawn(picture))), std::string("cannot take the picture ") + info.name);
        dib.m_strImageName = info.name;
        dib.m_strImageCode = info.code;
        dib.m_strImageNotes = info.notes;
        Require(dib.SaveToOleDB(&db, iid) == S_OK, std::string("cannot store the picture ") + info.name);
        g_prompter->Check(std::string("storing ") + info.name, {"Image successfully saved in database."});
        if (info.detail)
            Require(SUCCEEDED(db.ExecuteSQL("UPDATE tblImages SET IsDetailImage = 1 WHERE IID = ?;",
                                            {CDBValue::Integer(iid)}, false)),
                    "cannot mark the detail image");
        iids[picture] = iid;
    }
}

// A point's position must lie on the figure: inside the picture and not on its
// background (colour 0).
void RequireOnFigure(const Spot& spot, const std::string& label) {
    const PictureInfo& info = Info(spot.picture);
    const QImage& picture = Drawn(spot.picture);
    Require(spot.x >= 0 && spot.y >= 0 && spot.x < info.width && spot.y < info.height &&
                picture.pixelIndex(spot.x, spot.y) != 0,
            label + " does not lie on the figure of " + info.name);
}

using PointKey = std::tuple<int, std::string, int>;   // meridian, point code, side

void StorePoints(CProtocolDatabase& db, CSession& session, const std::map<Picture, long>& iids,
                 std::map<PointKey, long>& pids) {
    for (std::size_t i = 0; i < Meridians().size(); ++i)
        Require(SUCCEEDED(InsertRow(session, "tblMeridians",
                                    {{"MID", CDBValue::Integer(static_cast<std::int64_t>(i + 1))},
                                     {"MeridianCode", CDBValue::Text(Meridians()[i].code)},
                                     {"MeridianName", CDBValue::Text(Meridians()[i].name)},
                                     {"Notes", CDBValue::Text(Meridians()[i].notes)}})),
                "cannot add a meridian");
    for (std::size_t i = 0; i < Modifiers().size(); ++i)
        Require(SUCCEEDED(InsertRow(session, "tblPointCodeModifier",
                                    {{"MID", CDBValue::Integer(static_cast<std::int64_t>(i + 1))},
                                     {"Code", CDBValue::Text(Modifiers()[i].code)},
                                     {"Description", CDBValue::Text(Modifiers()[i].description)},
                                     {"Notes", CDBValue::Text("")}})),
                "cannot add a modifier");

    std::map<int, int> order;   // the next SeqOrder on each meridian
    for (const PointEntry& right : Points()) {
        const int seqOrder = order[right.meridian]++;
        for (const int side : {kSymmetryRight, kSymmetryLeft}) {
            const PointEntry point = side == kSymmetryRight ? right : LeftTwin(right);
            const std::string label = std::string(Meridians()[point.meridian].code) + " " + point.code +
                                      (side == kSymmetryRight ? " [R]" : " [L]");
            RequireOnFigure(point.at, label);
            if (point.detail) {
                Require(Info(point.detail->picture).detail, label + ": position 2 is not on a detail picture");
                RequireOnFigure(*point.detail, label);
            }
            std::int64_t pid = 0;
            Require(SUCCEEDED(InsertRow(
                        session, "tblPoints",
                        {{"PID", CDBValue::Ignore()},
                         {"IID", CDBValue::Integer(iids.at(point.at.picture))},
                         {"SIID", point.detail ? CDBValue::Integer(iids.at(point.detail->picture)) : CDBValue::Null()},
                         {"MID", CDBValue::Integer(point.meridian + 1)},
                         {"PointCode", CDBValue::Text(point.code)},
                         {"ModifierID", CDBValue::Integer(point.modifier + 1)},
                         {"SeqOrder", CDBValue::Integer(seqOrder)},
                         {"Symmetry", CDBValue::Integer(side)},
                         {"Description", CDBValue::Text(point.description)},
                         {"Notes", CDBValue::Text("")},
                         {"X", CDBValue::Integer(point.at.x)},
                         {"Y", CDBValue::Integer(point.at.y)},
                         {"X2", CDBValue::Integer(point.detail ? point.detail->x : 0)},
                         {"Y2", CDBValue::Integer(point.detail ? point.detail->y : 0)}},
                        &pid)),
                    "cannot add " + label);
            Require(db.LoadNewPointFromDatabase(static_cast<long>(pid)), "cannot read back " + label);
            // A code given twice (a second location) is stepped to by its first point.
            pids.try_emplace({point.meridian, point.code, side}, static_cast<long>(pid));
        }
    }
}

void StoreProtocols(CProtocolDatabase& db, const std::map<PointKey, long>& pids) {
    for (const ProtocolEntry& entry : Protocols()) {
        Require(entry.steps.size() >= 10 && entry.steps.size() <= 40,
                std::string("the protocol ") + entry.name + " has not 10 to 40 steps");
        const long sid = db.CreateProtocol(entry.name);
        Require(sid != 0, std::string("cannot add the protocol ") + entry.name);
        Require(SUCCEEDED(db.ExecuteSQL("UPDATE tblSeq SET Notes = ? WHERE SID = ?;",
                                        {CDBValue::Text(entry.notes), CDBValue::Integer(sid)}, false)),
                "cannot write the protocol's notes");
        CTovricProtocol* protocol = db.GetProtocolFromId(sid);
        int order = 0;
        for (const Step& step : entry.steps) {
            int meridian = 0;
            while (meridian < static_cast<int>(Meridians().size()) &&
                   std::string(Meridians()[static_cast<std::size_t>(meridian)].code) != step.meridian)
                ++meridian;
            const auto pid = pids.find({meridian, step.code, step.side});
            Require(pid != pids.end(), std::string("the protocol ") + entry.name + " names no point as " +
                                           step.meridian + " " + step.code);
            Require(protocol->AddPointToSequence(&db, db.GetPointFromId(pid->second), order++) == S_OK,
                    std::string("cannot add a step to ") + entry.name);
        }
    }
}

void BuildProtocolDatabase(const std::string& path, const std::string& schemas) {
    CreateFromSchema(path, schemas + "/protocol.sql");
    CProtocolDatabase db;
    Require(SUCCEEDED(db.OpenDatabase(path)), "cannot open the new file");
    g_prompter->Check("opening");
    CBuildTransaction transaction(db.m_dataSource);
    std::map<Picture, long> iids;
    StorePictures(db, iids);
    std::map<PointKey, long> pids;
    StorePoints(db, transaction.Session(), iids, pids);
    StoreProtocols(db, pids);
    transaction.Commit();
    g_prompter->Check("writing");
    db.CloseDatabase(false);
}

// --- item.mdb -------------------------------------------------------------------------

CChar* AddAttribute(CItemDatabase& db, long cid, const std::string& name, const std::string& notes, long parent) {
    CChar attribute;
    attribute.m_CID = cid;
    attribute.m_CharName = name;
    attribute.m_Notes = notes;
    attribute.m_ParentChar = parent;
    Require(db.AddNewChar(&attribute) == 1, "cannot add the attribute " + name);
    return db.m_pCharList->GetCharFromId(cid);
}

CCharState* AddState(CItemDatabase& db, CChar& attribute, const std::string& name, long linkChar = 0) {
    CCharState* state = attribute.CreateNewState(&db, name);
    Require(state != nullptr, "cannot add the state " + name);
    if (linkChar != 0) {
        CCharState linked = *state;
        linked.m_LinkChar = linkChar;
        Require(attribute.m_States.UpdateState(&db, &linked) == S_OK, "cannot link the state " + name);
    }
    return state;
}

void Link(CItemDatabase& db, long iid, long cid, long csid) {
    CDescr link;
    link.m_IID = iid;
    link.m_CID = cid;
    link.m_CSID = csid;
    Require(InsertDescr(&db, link) == S_OK, "cannot link an item");
}

long MeridianId(const std::string& code) {
    for (std::size_t i = 0; i < Meridians().size(); ++i)
        if (code == Meridians()[i].code)
            return static_cast<long>(i + 1);
    Fail("no meridian " + code);
}

void BuildItemDatabase(const std::string& path, const std::string& schemas) {
    CreateFromSchema(path, schemas + "/item.sql");
    CItemDatabase db;
    Require(SUCCEEDED(db.OpenDatabase(path)), "cannot open the new file");
    g_prompter->Check("opening");
    CBuildTransaction transaction(db.m_dataSource);

    // The root is the only top-level attribute; each of its states leads to one of
    // the others.
    CChar* root = AddAttribute(db, kRootAttribute, "Item Groups", "The groups of the demo items.", 0);
    // The meridian states come first, so that the state identifiers, which the
    // database numbers from 1, are the meridians' identifiers.
    CChar* meridians = AddAttribute(db, kMeridianAttribute, "Meridians", "The meridian each item relates to.",
                                    kRootAttribute);
    for (std::size_t i = 0; i < Meridians().size(); ++i)
        Require(AddState(db, *meridians, Meridians()[i].name)->m_CSID == static_cast<long>(i + 1),
                "the meridian states do not carry the meridians' identifiers");
    CChar* favourites = AddAttribute(db, kFavouritesAttribute, "Favourites", "Folders of often tested items.",
                                     kRootAttribute);

    for (const AttributeEntry& group : Attributes()) {
        CChar* attribute = AddAttribute(db, group.cid, group.name, group.notes, kRootAttribute);
        AddState(db, *root, group.name, group.cid);
        for (const StateEntry& stateEntry : group.states) {
            const long csid = AddState(db, *attribute, stateEntry.name)->m_CSID;
            for (std::size_t i = 0; i < stateEntry.items.size(); ++i) {
                CItem item;
                item.m_ItemName = stateEntry.items[i];
                item.m_Notes = std::string("A demo item of the group ") + stateEntry.name + ".";
                Require(db.AddNewItem(&item) == 1, std::string("cannot add the item ") + stateEntry.items[i]);
                Link(db, item.m_IID, group.cid, csid);
                Link(db, item.m_IID, kMeridianAttribute,
                     MeridianId(stateEntry.meridians[i % stateEntry.meridians.size()]));
            }
        }
    }
    AddState(db, *root, meridians->m_CharName, kMeridianAttribute);
    AddState(db, *root, favourites->m_CharName, kFavouritesAttribute);
    for (const StateEntry& folder : FavouriteFolders()) {
        const long csid = AddState(db, *favourites, folder.name)->m_CSID;
        for (const char* name : folder.items) {
            const long iid = db.m_ItemList.GetIIDFromName(name);
            Require(iid != 0, std::string("no item ") + name + " for the favourites");
            Link(db, iid, kFavouritesAttribute, csid);
        }
    }
    transaction.Commit();
    g_prompter->Check("writing");
    db.CloseDatabase(false);
}

// --- session.mdb ----------------------------------------------------------------------

void BuildSessionDatabase(const std::string& path, const std::string& schemas) {
    CreateFromSchema(path, schemas + "/session.sql");
    CSessionDatabase db;
    Require(SUCCEEDED(db.OpenDatabase(path)), "cannot open the new file");
    g_prompter->Check("opening");
    CBuildTransaction transaction(db.m_dataSource);

    const Tester tester = DemoTester();
    Require(db.m_pTesterList->AddTester(&db, tester.firstName, tester.lastName) != nullptr, "cannot add the tester");
    // The preference pages write potencies and dosages with statements of their own.
    for (const auto& [table, entries] : {std::pair{"tblPotencies", Potencies()}, std::pair{"tblDosages", Dosages()}})
        for (std::size_t i = 0; i < entries.size(); ++i)
            Require(SUCCEEDED(InsertRow(transaction.Session(), table,
                                        {{"DisplayName", CDBValue::Text(entries[i].name)},
                                         {"DisplayOrder", CDBValue::Integer(static_cast<std::int64_t>(i))},
                                         {"Description", CDBValue::Text(entries[i].description)}})),
                    std::string("cannot add to ") + table);
    for (std::size_t i = 0; i < Filters().size(); ++i) {
        const CTestFilter* filter = db.m_pFilterList->AddNewFilter(&db, Filters()[i].name, static_cast<int>(i));
        Require(filter != nullptr, "cannot add a filter");
        Require(SUCCEEDED(db.ExecuteSQL("UPDATE tblMitigatingFilters SET Description = ? WHERE FilterID = ?;",
                                        {CDBValue::Text(Filters()[i].description),
                                         CDBValue::Integer(filter->m_FilterID)},
                                        false)),
                "cannot describe a filter");
    }
    // The standard trays: built in, so that they can be neither renamed nor deleted.
    for (std::size_t i = 0; i < HoldTrays().size(); ++i) {
        const CHoldTray* tray = db.m_pHoldTrayList->AddNewHoldTray(&db, HoldTrays()[i].name, static_cast<int>(i));
        Require(tray != nullptr, "cannot add a hold tray");
        Require(SUCCEEDED(db.ExecuteSQL("UPDATE tblHoldTrays SET Description = ?, IsBuiltIn = 1 WHERE TrayID = ?;",
                                        {CDBValue::Text(HoldTrays()[i].description),
                                         CDBValue::Integer(tray->m_TrayID)},
                                        false)),
                "cannot make a hold tray a standard one");
    }
    transaction.Commit();
    g_prompter->Check("writing");
    db.CloseDatabase(false);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tovdemogen <output folder> <schema folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string schemas = argv[2];

    // Settings and anything else a store keeps go to a folder of our own.
    std::string scratch = (fs::temp_directory_path() / "tovdemogen-XXXXXX").string();
    if (mkdtemp(scratch.data()) == nullptr) {
        std::perror("tovdemogen: scratch folder");
        return 1;
    }
    setenv("TOVRIC_APP_FOLDER", (scratch + "/").c_str(), 1);
    setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", scratch.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    CBuildPrompter prompter;
    g_prompter = &prompter;
    SetPrompter(&prompter);
    // A dialog would wait for a click that never comes: note it and close it.
    QTimer dialogs;
    QObject::connect(&dialogs, &QTimer::timeout, [&prompter] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            prompter.Note("the dialog \"" + dialog->windowTitle().toStdString() + "\"");
            dialog->close();
        }
    });
    dialogs.start(100);
    ManualClock clock;
    clock.SetLocalTime(2024, 1, 1, 9, 0, 0);
    ScopedClock stillTime(clock);

    const std::pair<const char*, std::function<void(const std::string&, const std::string&)>> outputs[] = {
        {"protocol.mdb", BuildProtocolDatabase},
        {"item.mdb", BuildItemDatabase},
        {"session.mdb", BuildSessionDatabase},
    };
    int result = 0;
    const auto temporary = [&folder](const char* name) { return folder + "/." + name + ".new"; };
    try {
        for (const auto& [name, build] : outputs) {
            try {
                fs::remove(temporary(name));
                build(temporary(name), schemas);
            } catch (const std::exception& e) {
                throw std::runtime_error(std::string(name) + ": " + e.what());
            }
        }
        for (const auto& [name, build] : outputs)
            fs::rename(temporary(name), folder + "/" + name);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tovdemogen: %s\n", e.what());
        result = 1;
        std::error_code ignored;
        for (const auto& [name, build] : outputs) {
            fs::remove(temporary(name), ignored);
            fs::remove(folder + "/" + name, ignored);
        }
    }
    SetPrompter(nullptr);
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return result;
}
