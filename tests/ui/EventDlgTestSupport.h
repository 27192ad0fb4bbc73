#pragma once

#include "DialogTestSupport.h"
#include "ui/dialogs/TfrmEventDlgBase.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace DlgTest
{
// Typed into an editor of an event dialog as a user does, then left: validated, then stored.
inline void TypeEvent(TfrmBaseDlg& dialog, const QString& editor, const QString& text)
{
    auto& d = static_cast<TfrmEventDlgBase&>(dialog);
    QLineEdit* edit = DlgTest::Child<QLineEdit>(d, editor);
    ASSERT_NE(edit, nullptr) << editor.toStdString();
    Activate(d);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    d.ValidateEdit(edit);
    d.CommitEditors();
}
} // namespace DlgTest
