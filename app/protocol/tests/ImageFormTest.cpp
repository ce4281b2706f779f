// The image form offscreen: its image and protocol menus, the point combo box, the
// Item Link button's state, the frame's protocol commands and what its end does to
// the item link.
#include "anatomy/TestKeys.h"
#include "app/protocol/AnatomyView.h"
#include "app/protocol/ImageForm.h"
#include "app/protocol/ProtocolCommands.h"
#include "app/protocol/tests/ProtocolModelFixture.h"
#include "app/session/SessionModel.h"
#include "anatomy/NotifyCommands.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/TovricImage.h"
#include "testing/DatabaseFixture.h"
#include "testing/EventWaits.h"
#include "testing/MouseInput.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QToolButton>

#include <memory>
#include <string>

namespace {

using apptest::ProtocolModelTest;

// Lists a menu's actions as (command id stored in the action's data, text) pairs, in menu order.
std::vector<std::pair<unsigned, std::string>> Entries(const QMenu* menu) {
    std::vector<std::pair<unsigned, std::string>> entries;
    for (const QAction* action : menu->actions())
        entries.emplace_back(action->data().toUInt(), action->text().toStdString());
    return entries;
}

// Runs the form offscreen on a database with pictures and an extra protocol 6 without a name. It
// uses model 0 and a session of its own.
class ImageFormTest : public ProtocolModelTest {
protected:
    // OnInitialUpdate is called after show, and posted events are then passed, so the menus and
    // buttons are filled before each test starts.
    void SetUp() override {
        ProtocolModelTest::SetUp();
        // A protocol without a name.
        OpenDatabaseWithPictures("INSERT INTO tblSeq (SID, SeqName) VALUES (6, NULL);");
        model = &NewModel(0);
        session = std::make_unique<CSessionModel>();
        form = std::make_unique<CImageForm>(nullptr, model, session.get());
        form->resize(800, 700);
        form->show();
        form->OnInitialUpdate();
        ASSERT_TRUE(tovtest::PassPostedEvents());
    }
    // The form is destroyed before the session and before the base TearDown deletes the model,
    // because it holds pointers to both.
    void TearDown() override {
        form.reset();
        session.reset();
        ProtocolModelTest::TearDown();
    }
    // Returns 0 when no point is selected, so "no point" can be compared like a point id.
    long SelectedPid() const { return model->GetSelectedPoint() ? model->GetSelectedPoint()->m_nPID : 0; }

    CProtocolModel* model = nullptr;
    std::unique_ptr<CSessionModel> session;
    std::unique_ptr<CImageForm> form;
};

// Each image command is 6000 plus the image's place in the full image list. The detail image Hand
// at place 2 gets no entry, so 6002 is skipped. Triggering the third entry (6003) therefore loads
// image 4, Scalp.
TEST_F(ImageFormTest, DetailImagesLeaveGapsInTheImageCommands) {
    // Front, Back, Hand (detail), Scalp.
    EXPECT_EQ(Entries(form->GetImageMenu()),
              (std::vector<std::pair<unsigned, std::string>>{{6000, "Front"}, {6001, "Back"}, {6003, "Scalp"}}));
    form->GetImageMenu()->actions().at(2)->trigger();
    EXPECT_EQ(model->GetCurrentImageId(), 4);
    EXPECT_EQ(form->GetButton(ID_NEXT_IMAGE)->text().toStdString(), "Scalp");
    // The frame's command of the same id reaches the same image.
    CProtocolCommands commands(model, session.get());
    // 6001 is Back's id, so image 2 is loaded. The form's menu and the frame's CProtocolCommands
    // map ids to images in the same way.
    EXPECT_TRUE(commands.OnCmdMsg(6001, CN_COMMAND, nullptr));
    EXPECT_EQ(model->GetCurrentImageId(), 2);
}

// Protocol entries are 7000 plus the protocol's index in the database's list. The loop triggers
// each one and checks that the current protocol and the protocol button's text follow.
TEST_F(ImageFormTest, TheProtocolMenuSelectsByIndexAndNamelessProtocolsHaveAnEntry) {
    const QMenu* menu = form->GetProtocolMenu();
    ASSERT_EQ(menu->actions().size(), m_database->GetProtocolCount());
    for (int index = 0; index < m_database->GetProtocolCount(); ++index) {
        const CTovricProtocol* protocol = m_database->GetProtocolFromIndex(index);
        SCOPED_TRACE(protocol->m_nSID);
        QAction* action = menu->actions().at(index);
        EXPECT_EQ(action->data().toUInt(), 7000u + static_cast<unsigned>(index));
        EXPECT_EQ(action->text().toStdString(), protocol->m_strSeqName);
        action->trigger();
        EXPECT_EQ(model->GetCurrentProtocolId(), protocol->m_nSID);
        const std::string expected = protocol->m_strSeqName;
        EXPECT_EQ(form->GetButton(ID_PROTOCOL_BUTTON)->text().toStdString(), expected);
    }
    // The NULL name of protocol 6 reads as an empty string, and its menu entry was checked in the
    // loop like the others.
    const CTovricProtocol* nameless = m_database->GetProtocolFromId(6);
    ASSERT_NE(nameless, nullptr);
    EXPECT_EQ(nameless->m_strSeqName, "");
}

// The protocol's and the image's names on their buttons of fixed width: a long one
// is cut at its end with an ellipsis and wholly in the tool tip, never centred
// and cut at both ends ("ıporary Archive Prot").
TEST_F(ImageFormTest, ALongNameOnTheProtocolAndImageButtonsIsCutAtItsEnd) {
    // The cases run in order on one button, so the last "Front" checks that the cut text and the
    // tool tip of the longer names do not stay.
    const struct {
        const char* name;
        bool cut;
    } cases[] = {
        {"Front", false},
        {"Temporary Archive Protocol", true},
        {"Hand and foot points of the fourth visit, second round", true},
        {"Front", false},   // and back: nothing of the long name stays
    };
    for (const unsigned id : {unsigned{ID_PROTOCOL_BUTTON}, unsigned{ID_NEXT_IMAGE}}) {
        QToolButton* button = form->GetButton(id);
        ASSERT_NE(button, nullptr);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(id) + " " + c.name);
            // The protocol button follows a protocol-select notification with a local protocol.
            // The image button follows a load-image notification after image 1 is renamed in the
            // database's list.
            if (id == ID_PROTOCOL_BUTTON) {
                CTovricProtocol protocol;
                protocol.m_strSeqName = c.name;
                CProtocolSelectCmd select(&protocol);
                model->NotifyObservers(nullptr, &select);
            } else {
                CTovricImage* image = m_database->m_pImageList->GetItemFromId(1);
                ASSERT_NE(image, nullptr);
                image->m_strImageName = c.name;
                CLoadImageCmd load(1);
                model->NotifyObservers(nullptr, &load);
            }
            const QString text = button->text();
            // The button's width stays fixed, so its size hint must fit within it whatever the
            // name's length.
            EXPECT_LE(button->sizeHint().width(), button->width()) << text.toStdString();
            if (c.cut) {
                EXPECT_TRUE(text.endsWith(QChar(0x2026))) << text.toStdString();
                // With its ellipsis removed, the shown text must be the start of the full name.
                // This rules out a cut at both ends.
                EXPECT_TRUE(QString::fromUtf8(c.name).startsWith(text.chopped(1))) << text.toStdString();
                EXPECT_EQ(button->toolTip().toStdString(), c.name);
            } else {
                EXPECT_EQ(text.toStdString(), c.name);
                EXPECT_TRUE(button->toolTip().isEmpty());
            }
        }
    }
}

// Protocol 2 is 104 then 102. Entry 0 of the combo is a blank, and the other entries carry the
// point's pointer as data.
TEST_F(ImageFormTest, TheComboFollowsThePointAndItsBlankEntryClearsTheSelection) {
    model->SelectProtocol(nullptr, 2);   // 104 on the Scalp, then 102 on the Front
    QComboBox* combo = form->GetPointCombo();
    EXPECT_EQ(combo->currentText().toStdString(), "11: Shaoshang");
    model->StepPoint(false);
    ASSERT_EQ(SelectedPid(), 102);
    // 101 and 102 read alike; the entry is 102's own.
    EXPECT_EQ(combo->currentData().value<void*>(), m_database->GetPointFromId(102));
    EXPECT_EQ(combo->itemText(0).toStdString(), " ");

    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to run the
    // form's handler.
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    EXPECT_EQ(SelectedPid(), 0);

    const int index = combo->findData(QVariant::fromValue<void*>(m_database->GetPointFromId(101)));
    ASSERT_GT(index, 0);
    emit combo->activated(index);
    EXPECT_EQ(SelectedPid(), 101);
}

// The point box names a point "code: description", and a point without a
// description by its code alone, with no colon left hanging.
TEST(ImageFormEntryTest, APointWithoutADescriptionIsNamedByItsCodeAlone) {
    struct Case {
        const char* code;
        const char* description;
        const char* entry;
    };
    // The code and the description are trimmed, so a blank description gives the code alone, e.g.
    // " Pa1 " with "" gives "Pa1".
    for (const Case& c : {Case{" Pa1 ", "", "Pa1"}, Case{"Pa1", "   ", "Pa1"}, Case{"LU 1", "Zhongfu", "LU 1: Zhongfu"}}) {
        CAnatomyPoint point;
        point.m_strPointCode = c.code;
        point.m_strDescription = c.description;
        EXPECT_EQ(CImageForm::EntryText(&point), c.entry) << c.code << "|" << c.description;
    }
}

TEST_F(ImageFormTest, ItemLinkIsEnabledOnlyInItemTesting) {
    // The link is switched on first, so each case only changes whether the button is enabled,
    // never its checked state.
    model->SelectProtocol(nullptr, 4);
    model->SetItemLink(nullptr, true);
    struct Case {
        int testMode;
        bool enabled;
    };
    // Only the kItemTestMode bit decides: the button is enabled when the bit is set, even with the
    // point-test bit beside it.
    for (const Case& c : {Case{kPointTestMode, false}, Case{0, false}, Case{kItemTestMode, true},
                          Case{kPointTestMode | kItemTestMode, true}}) {
        SCOPED_TRACE(c.testMode);
        session->m_nTestMode = c.testMode;
        form->UpdateControls();
        EXPECT_EQ(form->GetButton(ID_ITEM_LINK)->isEnabled(), c.enabled);
        EXPECT_TRUE(form->GetButton(ID_ITEM_LINK)->isChecked());
    }
}

TEST_F(ImageFormTest, CommandsGoToTheViewFirstThenTheForm) {
    model->SelectProtocol(nullptr, 1);
    // Fit width is handled by the anatomy view, which is asked first. The point, alternate-view
    // and sound commands are handled by the form.
    EXPECT_TRUE(form->OnCmdMsg(ID_FIT_WIDTH, CN_COMMAND, nullptr));
    EXPECT_EQ(form->GetAnatomyView()->GetFitMode(), kFitWidth);
    EXPECT_TRUE(form->OnCmdMsg(ID_NEXT_POINT, CN_COMMAND, nullptr));
    EXPECT_EQ(SelectedPid(), 103);
    // 103 has a detail image: Alt view shows it and goes back.
    EXPECT_TRUE(form->OnCmdMsg(ID_ALTERNATE_VIEW, CN_COMMAND, nullptr));
    EXPECT_TRUE(form->GetAnatomyView()->IsAlternateView());
    EXPECT_TRUE(form->GetButton(ID_ALTERNATE_VIEW)->isChecked());
    EXPECT_TRUE(form->OnCmdMsg(ID_ALTERNATE_VIEW, CN_COMMAND, nullptr));
    EXPECT_FALSE(form->GetAnatomyView()->IsAlternateView());
    EXPECT_TRUE(form->OnCmdMsg(ID_POINT_SOUND, CN_COMMAND, nullptr));
    EXPECT_EQ(model->m_bAudioEnable, 1);
    EXPECT_TRUE(form->GetButton(ID_POINT_SOUND)->isChecked());
    // An id that neither the view nor the form handles makes OnCmdMsg return false.
    EXPECT_FALSE(form->OnCmdMsg(40064 + 1000, CN_COMMAND, nullptr));
}

// A detail picture Tovsketch deleted while the program runs is not offered: Alt
// view follows the point's stored link, and a click on it stays on the main picture.
TEST_F(ImageFormTest, AltViewFollowsTheStoredLinkOfTheCurrentPoint) {
    // Protocol 1's second point is 103, whose stored detail link is image 3.
    model->SelectProtocol(nullptr, 1);
    ASSERT_TRUE(form->OnCmdMsg(ID_NEXT_POINT, CN_COMMAND, nullptr));
    ASSERT_EQ(SelectedPid(), 103);
    QToolButton* alt = form->GetButton(ID_ALTERNATE_VIEW);
    form->UpdateControls();
    EXPECT_TRUE(alt->isEnabled());
    // The database file is changed behind the model's back. UpdateControls then disables Alt view,
    // which shows that it reads the point's stored link again and not the copy loaded at start.
    tovtest::ExecOnDatabase(DatabasePath(), "UPDATE tblPoints SET SIID = NULL WHERE SIID = 3;"
                                            "DELETE FROM tblImages WHERE IID = 3;");
    form->UpdateControls();
    EXPECT_FALSE(alt->isEnabled());
    // A click on the disabled button does nothing, and the model also refuses the alternate image,
    // so image 4 stays current.
    tovtest::MouseClick(alt, alt->rect().center());
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_FALSE(form->GetAnatomyView()->IsAlternateView());
    EXPECT_FALSE(model->ShowAlternateImage(nullptr));
    EXPECT_EQ(model->GetCurrentImageId(), 4);
    // Linked again by another program: offered again.
    tovtest::ExecOnDatabase(DatabasePath(), "UPDATE tblPoints SET SIID = 1 WHERE PID = 103;");
    form->UpdateControls();
    EXPECT_TRUE(alt->isEnabled());
}

TEST_F(ImageFormTest, DestroyingTheFormSwitchesTheItemLinkOffQuietly) {
    // Protocol 4's points are all on a meridian, so switching the link on succeeds before the form
    // is destroyed.
    model->SelectProtocol(nullptr, 4);
    model->SetItemLink(nullptr, true);
    m_recorder.seen.clear();
    form.reset();
    EXPECT_FALSE(model->IsItemLinkOn());
    // Destroying the form turns the link off without any link notification, which the recorder
    // would otherwise have captured as a "link" line.
    EXPECT_TRUE(m_recorder.Only("link").empty());
}

TEST_F(ImageFormTest, TheFramesProtocolCommands) {
    model->SelectProtocol(nullptr, 4);
    // A frame command object on the same model and session. It is separate from the form, so the
    // check is what it handles on its own.
    CProtocolCommands commands(model, session.get());
    struct Case {
        unsigned id;
        bool handled;
    };
    for (const Case& c : {Case{ID_MERIDIAN_WALK, true}, Case{ID_NEXT_POINT, true}, Case{ID_PREVIOUS_POINT, true},
                          Case{ID_ITEM_LINK, true}, Case{ID_POINT_SOUND, true}, Case{ID_POINT_LEGEND, true},
                          Case{ID_IMPORT_PROTOCOL, true}, Case{ID_EXPORT_PROTOCOL, true},
                          Case{ID_ALTERNATE_VIEW, false}, Case{7000, false}}) {
        SCOPED_TRACE(c.id);
        // With true as the fourth argument, OnCmdMsg only reports whether the id is handled. The
        // calls after the loop show the checks changed nothing: next point still goes from 104 to
        // 101, and each toggle ends on.
        EXPECT_EQ(commands.OnCmdMsg(c.id, CN_COMMAND, nullptr, true), c.handled);
    }
    commands.OnCmdMsg(ID_NEXT_POINT, CN_COMMAND, nullptr);
    EXPECT_EQ(SelectedPid(), 101);
    commands.OnCmdMsg(ID_MERIDIAN_WALK, CN_COMMAND, nullptr);
    EXPECT_TRUE(model->IsMeridianWalkActive());
    commands.OnCmdMsg(ID_ITEM_LINK, CN_COMMAND, nullptr);
    EXPECT_TRUE(model->IsItemLinkOn());
}

}  // namespace
