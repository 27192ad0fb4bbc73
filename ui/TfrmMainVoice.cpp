// The voices page (renaming a slot, erasing its recording), the mobile devices' delete buttons,
// the window's screen tips and the collapsible interface group of the settings page.
#include "ui/TfrmMain.h"

#include "Common/TLogger.h"
#include "data/TdmMain.h"
#include "data/TdmVoiceCaptions.h"
#include "platform/TLanguageManager.h"
#include "ui/OnceDialog.h"
#include "ui/TGridCursor.h"
#include "ui/TGridFreeze.h"
#include "ui/TMainCaptions.h"
#include "ui/TVoiceStateDelegate.h"
#include "ui/TfrmMessageDlg.h"
#include "ui/TfrmVoiceCaptionDlg.h"

#include <QAction>
#include <QBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

namespace
{
// A screen tip: the action it explains and the constants of its header and of its description
// (lines separated by line breaks).
struct TScreenTip
{
    // This is the object name of the action the tip belongs to, matched exactly by ScreentipText.
    const char* Action;
    // Header and Description are language constant keys; their texts are read each time the tip is
    // built.
    const char* Header;
    const char* Description;
};

// Searched in order by action name; an action not listed here has no tip.
const TScreenTip ScreenTips[] = {
    {"actConnectionModesTip", "actConnectionModesTip.Hint", "actConnectionModesTip.Description"},
};

// Mobile device slots are numbered from 1. Both the delete buttons and the range check in
// btnDeleteAppidClick use this count.
constexpr int AppidSlots = 4;

// Gives the module property that holds a slot's device name; for example, slot 2 gives
// APPID2:CFG.HWNAME.
QString AppidField(int slot)
{
    return QStringLiteral("APPID%1:CFG.HWNAME").arg(slot);
}
} // namespace

// Builds the header, an empty line, then the description with each line break turned into a CR LF
// pair. An action without a tip gives an empty text, which ShowScreentip takes as nothing to show.
QString TfrmMain::ScreentipText(const QString& action)
{
    for (const TScreenTip& tip : ScreenTips)
        if (action == QLatin1String(tip.Action))
            return LangText(tip.Header) + "\r\n\r\n" + LangText(tip.Description).split('\n').join("\r\n");
    return {};
}

void TfrmMain::CreateVoicePage()
{
    TLanguageManager::Instance().RegisterConstants({
        {"DeleteAppidQuestion", "Biztosan törli az APPID-et?"},
    });
    TdmVoiceCaptions::RegisterTexts();

    // Voices: the state as an image; the actions work on the slot picked in the grid (they take
    // the grid's cursor over first).
    if (QTableView* grid = GridView("gtvVoiceCaptions"))
    {
        // The delegate draws the voice state as an image. Single row selection keeps exactly one
        // slot current for the actions.
        grid->setItemDelegate(new TVoiceStateDelegate(grid));
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Editing in place is switched off, so a double click triggers actModify instead.
        connect(grid, &QAbstractItemView::doubleClicked, this, [this] { gtvVoiceCaptionsCellDblClick(); });
    }

    // Mobile devices: a delete button under each slot's fields.
    if (QWidget* lc = pcMain->findChild<QWidget*>("lcAppids"))
        for (int slot = 1; slot <= AppidSlots; ++slot)
        {
            // The buttons are named btnDeleteAppid1 to btnDeleteAppid4, and each passes its slot
            // number to btnDeleteAppidClick.
            const QString name = QStringLiteral("btnDeleteAppid%1").arg(slot);
            auto* button = new QPushButton(MainCaptions::Caption(name), lc);
            button->setObjectName(name);
            auto* layout = static_cast<QBoxLayout*>(lc->layout());
            QWidget* after = lc->findChild<QWidget*>(QStringLiteral("lidbmeAppid%1Pwd").arg(slot));
            const int at = after ? layout->indexOf(after) : -1;
            // Placed right after the slot's password field; if that field is missing, the button
            // goes at the end of the layout.
            layout->insertWidget(at >= 0 ? at + 1 : layout->count(), button, 0, Qt::AlignRight);
            connect(button, &QPushButton::clicked, this, [this, slot] { btnDeleteAppidClick(slot); });
        }

    // The connection page's tip on the connection modes.
    QAction* tip = m_Actions.actConnectionModesTip;
    if (QWidget* lc = pcMain->findChild<QWidget*>("lcConnectionParameters"))
    {
        auto* button = new QPushButton(QStringLiteral("?"), lc);
        button->setObjectName("cxButton1");
        button->setToolTip(LangText("actConnectionModesTip.Hint"));
        auto* layout = static_cast<QBoxLayout*>(lc->layout());
        const int at = barConnectionParameters ? layout->indexOf(barConnectionParameters) : -1;
        // Without the connection parameters bar, at stays -1, so the button is inserted first.
        layout->insertWidget(at + 1, button, 0, Qt::AlignLeft);
        // The button triggers the tip action rather than showing the tip itself, so the button and
        // the action reach the same connected handler.
        connect(button, &QPushButton::clicked, tip, &QAction::trigger);
    }

    // Settings: the interface group, collapsed and expanded by its button or its caption.
    if (QWidget* lc = pcMain->findChild<QWidget*>("lcKandrosSettings"))
    {
        auto* group = new QWidget(lc);
        // The content widget and the expand button are named with this name plus Content and
        // ExpandButton. ToggleGroup and lgUiSettingsCaptionClick find them by that rule.
        group->setObjectName("lgUiSettings");
        auto* groupLayout = new QVBoxLayout(group);
        groupLayout->setContentsMargins(0, 0, 0, 0);
        auto* head = new QHBoxLayout;
        auto* expand = new QToolButton(group);
        expand->setObjectName("lgUiSettingsExpandButton");
        expand->setAutoRaise(true);
        // The down arrow matches the content starting out visible.
        expand->setArrowType(Qt::DownArrow);
        auto* caption = new QToolButton(group);
        caption->setObjectName("lgUiSettingsCaption");
        caption->setAutoRaise(true);
        caption->setText(MainCaptions::Caption("lgUiSettingsCaption"));
        head->addWidget(expand);
        head->addWidget(caption);
        head->addStretch(1);
        groupLayout->addLayout(head);
        auto* content = new QWidget(group);
        content->setObjectName("lgUiSettingsContent");
        auto* contentLayout = new QVBoxLayout(content);
        contentLayout->setContentsMargins(0, 0, 0, 0);
        groupLayout->addWidget(content);
        if (QWidget* skin = lc->findChild<QWidget*>("lidbcbbSkinName"))
        {
            // The skin chooser moves out of the page's layout into the collapsible content, so
            // collapsing the group hides it.
            lc->layout()->removeWidget(skin);
            contentLayout->addWidget(skin);
        }
        static_cast<QBoxLayout*>(lc->layout())->insertWidget(0, group);
        connect(expand, &QToolButton::clicked, this, [this, group] { ToggleGroup(group); });
        // The group is passed as the sender, not the caption button, because the handler looks up
        // its children by the group's name.
        connect(caption, &QToolButton::clicked, this, [this, group] { lgUiSettingsCaptionClick(group); });
    }
}

// ---- Voices ----

void TfrmMain::ModifyVoiceCaption()
{
    if (!dmMain || !dmVoiceCaptions)
        return;
    {
        // The freeze lives only for the inner block, so it is released before SetActionsEnableds
        // runs.
        TGridFreeze freeze(GridView("gtvVoiceCaptions"));
        dmVoiceCaptions->ModifyVoiceCaption();
        // The dialog opens only if ModifyVoiceCaption left the voices table in edit state.
        if (dmMain->mdVoiceCaptions.Editing())
        {
            TfrmVoiceCaptionDlg* dialog = OnceDialog(frmVoiceCaptionDlg, this, *dmMain, *dmVoiceCaptions, this);
            dialog->SetEditState(esModify);
            dialog->ShowModal(this);
        }
    }
    SetActionsEnableds();
}

void TfrmMain::gtvVoiceCaptionsCellDblClick()
{
    m_Actions.actModify->trigger();
}

void TfrmMain::actDeleteVoiceExecute()
{
    // Runs only while the voices page is shown. The grid's cursor is taken over first, so the
    // deletion acts on the slot picked in the grid.
    if (ActivePage() != TPageId::VoiceCaptions)
        return;
    TakeGridCursor(GridView("gtvVoiceCaptions"));
    DeleteVoice();
}

void TfrmMain::DeleteVoice()
{
    if (!dmMain || !dmVoiceCaptions || !frmMessageDlg)
        return;
    TMemData& voices = dmMain->mdVoiceCaptions;
    // An inactive or empty table has no current voice, so no question is asked.
    if (!voices.Active() || voices.IsEmpty())
        return;
    QString question = LangText("DeleteVoiceQuestion");
    // Every %s in the question is replaced by the current voice's caption.
    question.replace(QLatin1String("%s"), voices.FieldByName("CAPTION").AsString());
    if (frmMessageDlg->ShowQuestion(this, question) == mrYes)
        dmVoiceCaptions->DeleteVoice();
}

// ---- Mobile devices ----

void TfrmMain::btnDeleteAppidClick(int slot)
{
    if (!dmMain || !frmMessageDlg || slot < 1 || slot > AppidSlots)
        return;
    TMemData& properties = dmMain->mdModuleProperties;
    const TMemField* name =
        properties.Active() && !properties.IsEmpty() ? properties.FindField(AppidField(slot)) : nullptr;
    // A missing property field or an empty device name means no question is asked and nothing is
    // deleted.
    if (!name || name->AsString().isEmpty())
        return;
    if (frmMessageDlg->ShowQuestion(this, LangText("DeleteAppidQuestion")) == mrYes)
        dmMain->DeleteAppid(slot);
}

// ---- Screen tips ----

void TfrmMain::ShowScreentip(QObject* action, bool warning)
{
    // Anything that is not a QAction is ignored; the request is logged before the text is looked
    // up.
    auto* tipAction = qobject_cast<QAction*>(action);
    if (!tipAction)
        return;
    LogLine(ltDebug, "ShowScreentip (" + objectName() + ")", "Action = " + tipAction->objectName());
    const QString text = ScreentipText(tipAction->objectName());
    // An action without tip text, or a missing message dialog, shows nothing. The warning flag
    // chooses a warning box over an information box.
    if (text.isEmpty() || !frmMessageDlg)
        return;
    if (warning)
        frmMessageDlg->ShowWarning(this, text);
    else
        frmMessageDlg->ShowInformation(this, text);
}

void TfrmMain::actConnectionModesTipExecute()
{
    ShowScreentip(m_Actions.actConnectionModesTip, false);
}

// ---- The settings page's interface group ----

void TfrmMain::ToggleGroup(QWidget* group)
{
    auto* content = group ? group->findChild<QWidget*>(group->objectName() + "Content") : nullptr;
    if (!content)
        return;
    // Hidden content is shown and visible content is hidden. The arrow points down while the group
    // is expanded and right while it is collapsed.
    const bool expand = content->isHidden();
    content->setVisible(expand);
    if (auto* button = group->findChild<QToolButton*>(group->objectName() + "ExpandButton"))
        button->setArrowType(expand ? Qt::DownArrow : Qt::RightArrow);
}

void TfrmMain::lgUiSettingsCaptionClick(QObject* sender)
{
    auto* group = qobject_cast<QWidget*>(sender);
    auto* button = group ? group->findChild<QToolButton*>(group->objectName() + "ExpandButton") : nullptr;
    // The caption toggles the group only while its expand button is present and not hidden, so
    // hiding that button locks the group in its current state.
    if (button && !button->isHidden())
        ToggleGroup(group);
}
