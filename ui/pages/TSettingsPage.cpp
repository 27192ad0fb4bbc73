/*
 * Builds the settings page in code: a foldable interface group holding the skin list, then the log
 * and QR code check boxes, hidden server and port fields, and a version label. FillSkinNames fills
 * the skin list from Qt's style names. Picking one stores it under SKIN_NAME outside the form's
 * init phase, and ApplySkin then applies the stored name to the application and shows it in the
 * list. The stored name, not the picked one, is what gets applied, so without dmMain or during
 * init a pick is put back to the stored skin.
 */
#include "ui/pages/TSettingsPage.h"

#include "data/TdmMain.h"
#include "ui/frame/TMainCaptions.h"
#include "ui/widgets/TFieldBinding.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>

TSettingsPage::TSettingsPage(TPageContext& context, QWidget* parent) : TMainPage(TPageId::Settings, context, parent)
{
    QWidget* lc = LayoutControl();
    // The interface group, folded and opened by its button or its caption.
    lgUiSettings = new QWidget(lc);
    lgUiSettings->setObjectName("lgUiSettings");
    auto* groupLayout = new QVBoxLayout(lgUiSettings);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    // The arrow shows the fold state: down while the content is open, right while it is folded
    // (see ToggleGroup).
    lgUiSettingsExpandButton = new QToolButton(lgUiSettings);
    lgUiSettingsExpandButton->setObjectName("lgUiSettingsExpandButton");
    lgUiSettingsExpandButton->setAutoRaise(true);
    lgUiSettingsExpandButton->setArrowType(Qt::DownArrow);
    lgUiSettingsCaption = Captioned(new QToolButton(lgUiSettings), "lgUiSettingsCaption");
    lgUiSettingsCaption->setObjectName("lgUiSettingsCaption");
    lgUiSettingsCaption->setAutoRaise(true);
    lgUiSettingsCaption->setText(MainCaptions::Caption("lgUiSettingsCaption"));
    head->addWidget(lgUiSettingsExpandButton);
    head->addWidget(lgUiSettingsCaption);
    head->addStretch(1);
    groupLayout->addLayout(head);
    lgUiSettingsContent = new QWidget(lgUiSettings);
    lgUiSettingsContent->setObjectName("lgUiSettingsContent");
    auto* contentLayout = new QVBoxLayout(lgUiSettingsContent);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    groupLayout->addWidget(lgUiSettingsContent);
    Layout()->addWidget(lgUiSettings);
    connect(lgUiSettingsExpandButton, &QToolButton::clicked, this, [this] { ToggleGroup(); });
    // The caption toggles the group only while the expand button is visible; see
    // lgUiSettingsCaptionClick.
    connect(lgUiSettingsCaption, &QToolButton::clicked, this, [this] { lgUiSettingsCaptionClick(); });

    dbcbbSkinName = new QComboBox;
    dbcbbSkinName->setObjectName("dbcbbSkinName");
    AddItem(lgUiSettingsContent, "lidbcbbSkinName", dbcbbSkinName);
    connect(dbcbbSkinName, &QComboBox::activated, this, [this] {
        // Outside init the pick is stored first, so ApplySkin reads it back; during init or
        // without dmMain nothing is stored, and ApplySkin turns the list back to the stored skin.
        if (dmMain && !Context().Form.InitPhase())
            dmMain->SetSetting("SKIN_NAME", dbcbbSkinName->currentText());
        ApplySkin();
    });

    dbcbLogDebug = AddField<TValueCheckBox>(lc, "dbcbLogDebug");
    dbcbStatusTidQrCode = AddField<TValueCheckBox>(lc, "dbcbStatusTidQrCode");
    dbmeServer = new QLineEdit;
    dbmeServer->setObjectName("dbmeServer");
    // The item AddItem returns is hidden, not the edit alone, and ShowServerFields shows it again
    // through Item().
    AddItem(lc, "lidbmeServer", dbmeServer)->setVisible(false);
    dbmePort = new QLineEdit;
    dbmePort->setObjectName("dbmePort");
    AddItem(lc, "lidbmePort", dbmePort)->setVisible(false);
    lblProgramVersion = new QLabel(lc);
    lblProgramVersion->setObjectName("lblProgramVersion");
    // Plain text, so the version string is never read as rich text.
    lblProgramVersion->setTextFormat(Qt::PlainText);
    Layout()->addWidget(lblProgramVersion);
}

void TSettingsPage::FillSkinNames()
{
    dbcbbSkinName->clear();
    // After the clear, the first key becomes current until ShowSkin picks the stored one.
    dbcbbSkinName->addItems(QStyleFactory::keys());
}

namespace
{
QString StoredSkin()
{
    // Empty without dmMain, so the name then matches no offered style and ApplyStoredSkin leaves
    // the style as it is.
    return dmMain ? dmMain->Setting("SKIN_NAME").AsString() : QString();
}
} // namespace

void TSettingsPage::ApplySkin()
{
    ApplyStoredSkin();
    ShowSkin();
}

void TSettingsPage::ApplyStoredSkin()
{
    // A stored name Qt has no style for stays stored; the window keeps the style it is drawn in.
    const QString name = StoredSkin();
    if (!QStyleFactory::keys().contains(name, Qt::CaseInsensitive))
        return;
    // The style is set only when the names differ regardless of case, e.g. a stored "fusion"
    // against a running "Fusion" leaves the application's style untouched.
    if (QApplication::style()->name().compare(name, Qt::CaseInsensitive) != 0)
        QApplication::setStyle(name);
}

void TSettingsPage::ShowSkin()
{
    // MatchFixedString ignores case. When the stored name is not in the list, the running style's
    // name is looked up instead, and when that is missing too, the index -1 leaves no item
    // current.
    const int index = dbcbbSkinName->findText(StoredSkin(), Qt::MatchFixedString);
    dbcbbSkinName->setCurrentIndex(
        index >= 0 ? index : dbcbbSkinName->findText(QApplication::style()->name(), Qt::MatchFixedString));
}

void TSettingsPage::ShowServerFields(bool show)
{
    Item(dbmeServer)->setVisible(show);
    Item(dbmePort)->setVisible(show);
}

void TSettingsPage::ToggleGroup()
{
    // The content's hidden flag is the fold state: hidden content opens and gets the down arrow,
    // shown content folds and gets the right arrow.
    const bool expand = lgUiSettingsContent->isHidden();
    lgUiSettingsContent->setVisible(expand);
    lgUiSettingsExpandButton->setArrowType(expand ? Qt::DownArrow : Qt::RightArrow);
}

void TSettingsPage::lgUiSettingsCaptionClick()
{
    // When the expand button is hidden, the group cannot be folded from its caption either.
    if (!lgUiSettingsExpandButton->isHidden())
        ToggleGroup();
}
