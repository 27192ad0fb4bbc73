#include "MainWindowTestSupport.h"
#include "ProgramDialogsTestSupport.h"

#include "platform/TLanguageManager.h"
#include "support/LanguageChecks.h"
#include "support/TestPaths.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTableView>
#include <QValidator>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
constexpr int English = 1033;

// One text a user reads in a dialog, and where.
struct TShownText
{
    QString Where;
    QString Text;
};

// The window title and every label, button, group title, action and column header of dialog.
QList<TShownText> ShownTexts(TfrmBaseDlg& dialog)
{
    QList<TShownText> texts{{"title", dialog.windowTitle()}};
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts.append({"label " + label->objectName(), label->text()});
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        texts.append({"button " + button->objectName(), button->text()});
    for (QGroupBox* group : dialog.findChildren<QGroupBox*>())
        if (!group->title().isEmpty())
            texts.append({"group " + group->objectName(), group->title()});
    for (QAction* action : dialog.findChildren<QAction*>())
        if (!action->text().isEmpty())
            texts.append({"action " + action->objectName(), action->text()});
    for (QTableView* view : dialog.findChildren<QTableView*>())
        for (int column = 0; view->model() && column < view->model()->columnCount(); ++column)
            if (!view->isColumnHidden(column))
                texts.append(
                    {"column of " + view->objectName(), view->model()->headerData(column, Qt::Horizontal).toString()});
    return texts;
}

// What is wrong with the captions dialog shows now: a caption of its table not set as its text, a
// text that reads like an identifier, Hungarian in English, a field that no label names.
QStringList CaptionProblems(TfrmBaseDlg& dialog, bool english)
{
    QStringList problems;
    const QString form = dialog.objectName() + ": ";
    for (const TFormCaptions::TItem& item : dialog.Captions().Items())
    {
        QObject* target = dialog.Captions().Target(item);
        if (!target || item.Role != TCaptionRole::Text)
            continue;
        const QString expected = LangText(item.Constant).trimmed();
        QString shown;
        if (item.Title)
            shown = dialog.windowTitle();
        else if (auto* label = qobject_cast<QLabel*>(target))
            shown = label->text();
        else if (auto* group = qobject_cast<QGroupBox*>(target))
            shown = group->title();
        else if (auto* button = qobject_cast<QAbstractButton*>(target))
            shown = button->text();
        else if (auto* action = qobject_cast<QAction*>(target))
            shown = action->text();
        // The relay labels follow the module's relays (one here).
        if (shown.trimmed() != expected && !item.Name.startsWith("lblRP") && !item.Name.startsWith("lblRp"))
            problems << form + item.Name + " shows \"" + shown + "\", not its caption \"" + expected + "\"";
    }
    for (const TShownText& text : ShownTexts(dialog))
    {
        if (text.Where == "title" && text.Text.trimmed().isEmpty())
            problems << form + "no title";
        if (LanguageChecks::LooksLikeIdentifier(text.Text) && !LanguageChecks::IsNameOrNumber(text.Text))
            problems << form + text.Where + " reads like an identifier: \"" + text.Text + "\"";
        if (english && LanguageChecks::HasHungarianLetters(text.Text))
            problems << form + text.Where + " is Hungarian: \"" + text.Text + "\"";
        // A group is named by its title as written (a screen reader reads it): its frame spaces it.
        if (text.Where.startsWith("group ") && text.Text != text.Text.trimmed())
            problems << form + text.Where + " has a blank at an end: \"" + text.Text + "\"";
    }
    // Every field is named by its caption, also for screen readers and the accessibility bus.
    for (QLabel* label : dialog.findChildren<QLabel*>())
    {
        QWidget* field = label->buddy();
        if (!field)
            continue;
        if (label->text().trimmed().isEmpty())
            problems << form + field->objectName() + " has no caption";
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
        if (!accessible)
            continue;
        bool labelled = false;
        for (const auto& [other, relation] : accessible->relations(QAccessible::Label))
            labelled = labelled || other->object() == label;
        if (!labelled)
            problems << form + field->objectName() + " is not labelled by its caption \"" + label->text() + "\"";
        // A list box's name is its value here; the label names it through the relation.
        if (!qobject_cast<QComboBox*>(field) && accessible->text(QAccessible::Name) != label->text())
            problems << form + field->objectName() + " is named \"" + accessible->text(QAccessible::Name) +
                            "\", not by its caption \"" + label->text() + "\"";
    }
    return problems;
}

class TDialogCaptionsTest : public testing::TestWithParam<int>
{
protected:
    void TearDown() override { TLanguageManager::Instance().SetActiveLanguage(TLanguageManager::BuiltInLanguageId); }
};
} // namespace

// Every dialog, opened as its opener opens it, shows its captions in the language chosen: its title
// and every label, button, group and column, none an identifier, and in English none Hungarian. A
// dialog made before the language changed follows it at its next showing.
TEST_P(TDialogCaptionsTest, EveryDialogShowsItsCaptionsInTheLanguageChosen)
{
    const int language = GetParam();
    const bool english = language == English;
    TMainWindowParts parts;
    parts.MakeWindow();
    const QList<TfrmBaseDlg*> dialogs = CreateEveryDialog();
    TLanguageManager& languages = TLanguageManager::Instance();
    QString error;
    ASSERT_TRUE(languages.LoadLanguageFile(QString(TestPaths::ResourcesDir) + "/Localization/English.lng", &error))
        << error.toStdString();
    ASSERT_TRUE(languages.SetActiveLanguage(language));

    QStringList problems;
    int opened = 0;
    for (TfrmBaseDlg* dialog : dialogs)
    {
        ASSERT_NE(dialog, nullptr);
        SCOPED_TRACE(dialog->objectName().toStdString());
        const QStringList missing = dialog->LocalizeCaptions();
        for (const QString& name : missing)
            problems << dialog->objectName() + ": no control or text for the caption " + name;
        auto inspect = [&](TfrmBaseDlg& shown) {
            ++opened;
            problems += CaptionProblems(shown, english);
            shown.done(mrCancel);
        };
        if (dialog == frmProgressbarDlg)
        {
            frmProgressbarDlg->Init(tmRead, LangText("CaptionOfRead"), 1, 4, true);
            inspect(*dialog);
            frmProgressbarDlg->hide();
        }
        else if (dialog == frmMessageDlg)
        {
            TfrmBaseDlg::QueueModalScript(inspect);
            frmMessageDlg->ShowQuestion(frmMain, LangText("DeleteShemaQuestion"));
        }
        else
        {
            TfrmBaseDlg::QueueModalScript(inspect);
            dialog->ShowModal(frmMain);
        }
        EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 0);
    }
    EXPECT_EQ(opened, dialogs.size());
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " problems:\n" << problems.join('\n').toStdString();
}

// The password dialog's hint names exactly the characters its new passwords refuse, each once, in
// the language chosen: none it leaves out, none it names twice, none it names that a password takes.
TEST_P(TDialogCaptionsTest, PasswordHintNamesExactlyTheCharactersTheNewPasswordsRefuse)
{
    TMainWindowParts parts;
    parts.MakeWindow();
    TLanguageManager& languages = TLanguageManager::Instance();
    QString error;
    ASSERT_TRUE(languages.LoadLanguageFile(QString(TestPaths::ResourcesDir) + "/Localization/English.lng", &error))
        << error.toStdString();
    ASSERT_TRUE(languages.SetActiveLanguage(GetParam()));
    TfrmChangePasswordDlg* dialog = CreateForm(frmChangePasswordDlg, frmMain, frmMain);
    QString hint;
    QString refused;
    TfrmBaseDlg::QueueModalScript([&](TfrmBaseDlg& shown) {
        hint = shown.findChild<QLabel*>("lblProhibitedPasswordChars")->text();
        for (QLineEdit* edit : {dialog->NewPassword1Edit(), dialog->NewPassword2Edit()})
        {
            QString typed;
            for (char16_t c = 0x21; c < 0x7F; ++c)
            {
                QString text(QChar{c});
                int position = 1;
                if (edit->validator()->validate(text, position) == QValidator::Invalid)
                    typed += QChar(c);
            }
            EXPECT_TRUE(refused.isEmpty() || refused == typed) << "the two new passwords refuse alike";
            refused = typed;
        }
        shown.done(mrCancel);
    });
    dialog->ShowModal(frmMain);
    ASSERT_TRUE(hint.contains(": ")) << hint.toStdString();
    QString named = hint.section(": ", 1);
    EXPECT_EQ(QSet<QChar>(named.begin(), named.end()).size(), named.size()) << "named twice: " << hint.toStdString();
    std::sort(named.begin(), named.end());
    std::sort(refused.begin(), refused.end());
    EXPECT_EQ(named.toStdString(), refused.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Languages, TDialogCaptionsTest, testing::Values(TLanguageManager::BuiltInLanguageId, English),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == English ? std::string("English") : std::string("BuiltIn");
                         });
