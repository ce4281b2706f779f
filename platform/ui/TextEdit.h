// Multi-line text boxes that survive a paste of nothing. Qt 6.4's text control
// (behind QPlainTextEdit, QTextEdit and QTextBrowser) reads the first format of the
// mime data it is asked to insert without checking there is one, and on X11 an empty
// clipboard is exactly that: mime data without formats, handed over whenever nothing
// was copied since the desktop session began or the program that copied has ended.
// Ctrl+V, Shift+Insert, the context menu's Paste, a middle-click paste of the
// selection and a drop all end in that insert, and the program dies in it. Every
// multi-line text box of the programs is one of the classes below, so the guard
// lives here once: mime data without a format is nothing to paste, is not offered as
// insertable (no drop) and inserts nothing. A control that replaces the insert with
// its own (the rich-edit control) asks HasPasteData first.
#pragma once

#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QTextEdit>

// Whether source holds something a text box could paste: present, with a format.
inline bool HasPasteData(const QMimeData* source) {
    return source && !source->formats().isEmpty();
}

template <class Base>
class CPasteSafe : public Base {
public:
    using Base::Base;

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override {
        return HasPasteData(source) && Base::canInsertFromMimeData(source);
    }
    void insertFromMimeData(const QMimeData* source) override {
        if (HasPasteData(source))
            Base::insertFromMimeData(source);
    }
};

using CPlainTextEdit = CPasteSafe<QPlainTextEdit>;
using CTextEdit = CPasteSafe<QTextEdit>;
using CTextBrowser = CPasteSafe<QTextBrowser>;
