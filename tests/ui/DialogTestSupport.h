#pragma once

#include "ui/dialogs/TfrmBaseDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

// Acting on an editor dialog as a user would, from inside its modal loop.
namespace DlgTest
{
// The tests find a dialog's controls by the object names it gives them (the names assistive tools
// know); the dialog itself reaches them by member.
template <class TWidget = QWidget> TWidget* Child(QWidget& dialog, const QString& name)
{
    auto* widget = dialog.findChild<TWidget*>(name);
    EXPECT_NE(widget, nullptr) << name.toStdString();
    return widget;
}

// The dialog is the active window, so that leaving an editor for another control stores its entry
// as it does for a user.
inline void Activate(QWidget& dialog)
{
    if (dialog.isActiveWindow())
        return;
    QApplication::setActiveWindow(&dialog);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

// Types text into an editor as a user would (clear: what it holds is deleted first).
inline void Type(QWidget& dialog, const char* name, const QString& text, bool clear = true)
{
    QWidget* editor = Child<QWidget>(dialog, name);
    if (!editor)
        return;
    Activate(dialog);
    editor->setFocus();
    if (clear)
    {
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->selectAll();
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(editor))
            memo->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
    }
    QTest::keyClicks(editor, text);
}

// Picks a row of a list box by the keyboard, as a user would.
inline void PickIndex(QWidget& dialog, const char* name, int index)
{
    auto* box = Child<QComboBox>(dialog, name);
    if (!box)
        return;
    Activate(dialog);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(box, Qt::Key_Down);
}

// Picks the row of a list box shown with caption.
inline void Pick(QWidget& dialog, const char* name, const QString& caption)
{
    auto* box = Child<QComboBox>(dialog, name);
    const int index = box ? box->findText(caption) : -1;
    EXPECT_GE(index, 0) << caption.toStdString();
    PickIndex(dialog, name, index);
}

// Shows dialog in state as its opener does, with script acting inside its modal loop.
inline int ShowDialog(TfrmBaseDlg& dialog, TEditState state, const std::function<void(TfrmBaseDlg&)>& script)
{
    TfrmBaseDlg::QueueModalScript(script);
    dialog.SetEditState(state);
    const int result = dialog.ShowModal();
    EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 0);
    return result;
}

inline void ClickOk(QWidget& dialog)
{
    QTest::mouseClick(Child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
}
inline void ClickClose(QWidget& dialog)
{
    QTest::mouseClick(Child<QPushButton>(dialog, "btnClose"), Qt::LeftButton);
}

} // namespace DlgTest
