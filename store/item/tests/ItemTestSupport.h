// Shared by the item store's tests: a fixture with an item database in the test's
// application folder, a recorder of the progress window's lines, and small readers.
#pragma once

#include "platform/base/Result.h"
#include "platform/ui/WindowMessages.h"
#include "store/core/DataLoadDialog.h"
#include "store/item/AttributeTreeNode.h"
#include "store/item/ItemDatabase.h"
#include "store/item/ItemModel.h"
#include "store/item/tests/ItemFixture.h"
#include "testing/DatabaseFixture.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <string>
#include <utility>
#include <vector>

namespace itemtest {

// Every WM_DATALOAD_SETTEXT line the progress windows get while it lives. With a
// stop line (a count of line-1 texts, or a line-1 text) set, the window's stop flag
// is raised when that line 1 arrives.
class ProgressRecorder : public QObject {
public:
    ProgressRecorder() { QCoreApplication::instance()->installEventFilter(this); }
    ~ProgressRecorder() override { QCoreApplication::instance()->removeEventFilter(this); }

    std::vector<std::pair<WPARAM, std::string>> lines;
    int stopAtLine1 = 0;   // 1-based count of line-1 texts; 0: never stop
    std::string stopAtText;   // a line-1 text; empty: never stop

    std::vector<std::string> Line(WPARAM which) const {
        std::vector<std::string> texts;
        for (const auto& [w, text] : lines)
            if (w == which)
                texts.push_back(text);
        return texts;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != CWindowMessageEvent::EventType())
            return false;
        const auto* message = static_cast<CWindowMessageEvent*>(event);
        if (message->Message() != WM_DATALOAD_SETTEXT)
            return false;
        lines.emplace_back(message->WParam(), reinterpret_cast<const char*>(message->LParam()));
        const bool stop = message->WParam() == 1 &&
                          ((stopAtLine1 > 0 && static_cast<int>(Line(1).size()) == stopAtLine1) ||
                           (!stopAtText.empty() && lines.back().second == stopAtText));
        if (stop)
            if (auto* dialog = dynamic_cast<CDataLoadDialog*>(watched))
                dialog->m_bStopLoad = true;
        return false;
    }
};

class ItemStoreTest : public tovtest::TovricTest {
protected:
    // A fixture database at `path` (the default item.mdb of the application folder).
    void MakeItems(int items, const std::string& path = {}, bool attributes = true) {
        itemfixture::ItemFixtureOptions options;
        options.items = items;
        options.attributes = attributes;
        ASSERT_EQ(itemfixture::MakeItemDatabase(path.empty() ? AppFile("item.mdb") : path, options), S_OK);
    }

    // Opens the database, expecting no prompt at all.
    HRESULT OpenQuietly(CItemDatabase& db, const std::string& path = {}) {
        tovtest::ScriptedPrompter prompts;
        const HRESULT hr = db.OpenDatabase(path.empty() ? AppFile("item.mdb") : path);
        EXPECT_TRUE(prompts.Shown().empty()) << "first prompt: " << prompts.Shown().front().text;
        return hr;
    }

    // Makes the model valid on the file, expecting no prompt at all.
    bool InitQuietly(CItemModel& model, const std::string& path = {}) {
        tovtest::ScriptedPrompter prompts;
        const bool ok = model.InitModel(path.empty() ? AppFile("item.mdb") : path);
        EXPECT_TRUE(prompts.Shown().empty()) << "first prompt: " << prompts.Shown().front().text;
        return ok;
    }

    std::string Query(const std::string& sql) { return tovtest::QueryScalar(AppFile("item.mdb"), sql); }
    void Exec(const std::string& sql) { tovtest::ExecOnDatabase(AppFile("item.mdb"), sql); }
};

// The names of the list, in list order.
inline std::vector<std::string> ListNames(const CItemList& list) {
    std::vector<std::string> names;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
        names.push_back(list.GetNext(pos)->m_ItemName);
    return names;
}

// The nodes the model's attribute tree holds now, the root included.
inline long CountTreeNodes(const CAttributeTreeNode* root) {
    long nodes = 0;
    for (const CAttributeTreeNode* node = root; node != nullptr; node = node->GetNextNode(root))
        ++nodes;
    return nodes;
}

// The whole tree of the file, as a user opening every branch sees it - for small
// trees only: a node per path.
inline void OpenAllNodes(CItemModel& model) {
    CAttributeTreeNode* root = model.GetAttributeTree();
    for (CAttributeTreeNode* node = root; node != nullptr; node = node->GetNextNode(root))
        model.ExpandAttributeNode(node);
}

}  // namespace itemtest
