#pragma once

#include "platform/TLanguageManager.h"
#include "support/QtPrinters.h"
#include "support/TestPaths.h"
#include "ui/dialogs/TfrmBaseDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

// Acting on an editor dialog as a user would, from inside its modal loop.
namespace DlgTest
{
// The shipped English texts loaded beside the built-in ones, for a test that looks at a dialog in
// either language.
[[nodiscard]] inline testing::AssertionResult LoadShippedEnglish()
{
    QString error;
    if (TLanguageManager::Instance().LoadLanguageFile(QString(TestPaths::ResourcesDir) + "/Localization/English.lng",
                                                      &error))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << error.toStdString();
}

// The built-in language is active again when the test's scope ends.
struct TBuiltInLanguageAfter
{
    TBuiltInLanguageAfter() = default;
    TBuiltInLanguageAfter(const TBuiltInLanguageAfter&) = delete;
    TBuiltInLanguageAfter& operator=(const TBuiltInLanguageAfter&) = delete;
    ~TBuiltInLanguageAfter() { TLanguageManager::Instance().SetActiveLanguage(TLanguageManager::BuiltInLanguageId); }
};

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

// The visible leaf widgets of dialog (those with no visible widget inside them: labels, editors,
// buttons, an empty group) that overlap another, each pair as "first / second" by object name (or
// class and text where it has none).
inline QStringList OverlappingWidgets(QWidget& dialog)
{
    const auto name = [](const QWidget* w) {
        QString text = w->objectName();
        if (text.isEmpty())
            text = QString::fromLatin1(w->metaObject()->className());
        if (const auto* label = qobject_cast<const QLabel*>(w); label && w->objectName().isEmpty())
            text += " \"" + label->text() + "\"";
        return text;
    };
    QList<std::pair<const QWidget*, QRect>> leaves;
    for (const QWidget* w : dialog.findChildren<QWidget*>())
    {
        if (!w->isVisible() || w->isWindow())
            continue;
        bool leaf = true;
        for (const QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            leaf = leaf && (!child->isVisible() || child->isWindow());
        if (leaf)
            leaves.append({w, QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size())});
    }
    QStringList pairs;
    for (qsizetype i = 0; i < leaves.size(); ++i)
        for (qsizetype j = i + 1; j < leaves.size(); ++j)
            if (leaves[i].second.intersects(leaves[j].second))
                pairs << name(leaves[i].first) + " / " + name(leaves[j].first);
    return pairs;
}

// The labels of dialog shown now that cut their text: a word-wrapped one lower than its lines, any
// other narrower than its text.
inline QStringList CutLabels(QWidget& dialog)
{
    QStringList cut;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty() &&
            (label->wordWrap() ? label->height() < label->heightForWidth(label->width())
                               : label->width() < label->sizeHint().width()))
            cut << label->objectName() + " \"" + label->text() + "\"";
    return cut;
}

// The line editors of dialog shown now that cut their text (narrower than the text and the editor's
// own margin of 2 on either side of it).
inline QStringList CutEditors(QWidget& dialog)
{
    QStringList cut;
    for (const QLineEdit* edit : dialog.findChildren<QLineEdit*>())
    {
        if (!edit->isVisible() || edit->text().isEmpty())
            continue;
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth =
            edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        const QRect contents = edit->style()
                                   ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                                   .marginsRemoved(edit->textMargins());
        if (edit->fontMetrics().horizontalAdvance(edit->text()) + 2 * 2 > contents.width())
            cut << edit->objectName() + " \"" + edit->text() + "\"";
    }
    return cut;
}

// Where the fields of dialog's captioned rows start: for each x (in the dialog) the fields there.
inline QMap<int, QStringList> FieldColumns(QWidget& dialog)
{
    QMap<int, QStringList> columns;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (QWidget* field = label->buddy(); field && label->isVisible() && field->isVisible())
            columns[field->mapTo(&dialog, QPoint(0, 0)).x()] << field->objectName();
    return columns;
}

inline std::string ColumnsText(const QMap<int, QStringList>& columns)
{
    QStringList lines;
    for (auto it = columns.begin(); it != columns.end(); ++it)
        lines << QString::number(it.key()) + ": " + it.value().join(", ");
    return lines.join("; ").toStdString();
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
