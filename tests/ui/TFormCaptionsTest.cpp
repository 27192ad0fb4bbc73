// A dialog's captions reach the controls they were declared for, whatever the controls are named.

#include "platform/TLanguageManager.h"
#include "ui/dialogs/TfrmBaseDlg.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace
{
// Two panels of one form whose groups and editors carry the same object names, as panels made by
// one helper do, each with captions of its own; and an action.
class TTwoPanelDialog : public TfrmBaseDlg
{
public:
    TTwoPanelDialog() : TfrmBaseDlg(nullptr)
    {
        setObjectName("frmTwoPanelDlg");
        auto* layout = new QVBoxLayout(lgDialogData);
        for (int panel = 0; panel < 2; ++panel)
        {
            Groups[panel] = new QGroupBox(lgDialogData);
            Groups[panel]->setObjectName("lgPanel");
            auto* inner = new QVBoxLayout(Groups[panel]);
            Edits[panel] = new QLineEdit(Groups[panel]);
            Edits[panel]->setObjectName("dbmeName");
            Labels[panel] = NewBuddyLabel(Edits[panel]);
            inner->addWidget(Labels[panel]);
            inner->addWidget(Edits[panel]);
            layout->addWidget(Groups[panel]);
        }
        actApply = NewAction({"actApply", "Alkalmaz", "TwoPanelApply"}, [] {});
        AddCaptions({
            {this, "Két panel"},
            {Groups[0], "Első panel", TCaptionRole::Text, "TwoPanelFirst"},
            {Groups[1], "Második panel", TCaptionRole::Text, "TwoPanelSecond"},
            {Edits[0], "Első név", TCaptionRole::Text, "TwoPanelFirstName"},
            {Edits[1], "Második név", TCaptionRole::Text, "TwoPanelSecondName"},
            {Edits[1], "Írja be a nevet", TCaptionRole::Placeholder},
        });
    }

    QGroupBox* Groups[2] = {};
    QLineEdit* Edits[2] = {};
    QLabel* Labels[2] = {};
    QAction* actApply = nullptr;
};
} // namespace

// Controls that share an object name each show their own caption (an editor's on the label that
// names it), the title and the action theirs, and a caption without a constant of its own keeps the
// constant made from the form's and the control's names, which the language files carry.
TEST(TFormCaptions, EachControlShowsItsOwnCaptionWhateverItIsNamed)
{
    TTwoPanelDialog dialog;
    EXPECT_TRUE(dialog.LocalizeCaptions().isEmpty());

    EXPECT_EQ(dialog.windowTitle(), "Két panel");
    EXPECT_EQ(dialog.Groups[0]->title().trimmed(), "Első panel");
    EXPECT_EQ(dialog.Groups[1]->title().trimmed(), "Második panel");
    EXPECT_EQ(dialog.Labels[0]->text(), "Első név");
    EXPECT_EQ(dialog.Labels[1]->text(), "Második név");
    EXPECT_EQ(dialog.Edits[0]->placeholderText(), "");
    EXPECT_EQ(dialog.Edits[1]->placeholderText(), "Írja be a nevet");
    EXPECT_EQ(dialog.actApply->text(), "Alkalmaz");
    EXPECT_EQ(LangText("frmTwoPanelDlg.Caption"), "Két panel");
    EXPECT_EQ(LangText("frmTwoPanelDlg.dbmeName.TextHint"), "Írja be a nevet");
}

// A control renamed after its caption was declared keeps its caption; a control that is gone is
// reported by the name it had, and the others still get theirs.
TEST(TFormCaptions, ARenamedControlKeepsItsCaptionAndAGoneOneIsReported)
{
    TTwoPanelDialog dialog;
    dialog.Groups[0]->setObjectName("lgRenamed");
    delete dialog.Edits[1];
    dialog.Edits[1] = nullptr;
    dialog.Groups[1]->setTitle(QString());

    EXPECT_EQ(dialog.LocalizeCaptions(), (QStringList{"dbmeName", "dbmeName"}));
    EXPECT_EQ(dialog.Groups[0]->title().trimmed(), "Első panel");
    EXPECT_EQ(dialog.Groups[1]->title().trimmed(), "Második panel");
    EXPECT_EQ(dialog.Labels[0]->text(), "Első név");
}
