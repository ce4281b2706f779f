// Typing into a row of an ordered list box being edited in place, as the user does.
#pragma once

#include "testing/EventWaits.h"
#include "testing/KeyInput.h"
#include "widgets/ListBoxEditor.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

#include <string>

namespace apptest {

// The in-place editor open now (closed ones wait hidden for their deletion).
inline QLineEdit* OpenInPlaceEditor(const CListBoxEditor& editor) {
    for (QLineEdit* line : editor.GetListBox()->findChildren<QLineEdit*>())
        if (line->isVisible())
            return line;
    return nullptr;
}

// Replaces the text of the row being edited and ends the edit with Enter.
inline void TypeInPlace(const CListBoxEditor& editor, const std::string& text) {
    QLineEdit* line = OpenInPlaceEditor(editor);
    ASSERT_NE(line, nullptr);
    line->setText(QString::fromStdString(text));
    tovtest::KeyClick(line, Qt::Key_Return);
    ASSERT_TRUE(tovtest::PassPostedEvents());   // the delegate commits through the event loop
}

}  // namespace apptest
