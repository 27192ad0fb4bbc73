/*
 * Builds the mobile-device page with four name and PIN slots and a delete button for each slot. A
 * delete click checks the slot's hardware name in the module properties, asks for confirmation,
 * and then passes the slot to the data module.
 */
#include "ui/pages/TAppidsPage.h"

#include "data/TdmMain.h"
#include "platform/TLanguageManager.h"
#include "ui/dialogs/Messages.h"
#include "ui/frame/TMainCaptions.h"
#include "ui/frame/TMainWindowModes.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPushButton>

void TAppidsPage::RegisterTexts()
{
    // btnDeleteAppidClick looks up DeleteAppidQuestion through LangText, so the key has to be
    // registered before any click can ask it.
    TLanguageManager::Instance().RegisterConstants({
        {"DeleteAppidQuestion", "Biztosan törli az APPID-et?"},
    });
}

TAppidsPage::TAppidsPage(TPageContext& context, QWidget* parent) : TMainPage(TPageId::Appids, context, parent)
{
    RegisterTexts();
    QWidget* lc = LayoutControl();
    for (int slot = 1; slot <= 4; ++slot)
    {
        dbmeAppidName[slot - 1] = AddField<QLineEdit>(lc, QStringLiteral("dbmeAppid%1Name").arg(slot));
        dbmeAppidPwd[slot - 1] = AddField<QLineEdit>(lc, QStringLiteral("dbmeAppid%1Pwd").arg(slot));
        // A delete button under each slot's fields.
        const QString name = QStringLiteral("btnDeleteAppid%1").arg(slot);
        auto* button = Captioned(new QPushButton(MainCaptions::Caption(name), lc), name);
        button->setObjectName(name);
        Layout()->addWidget(button, 0, Qt::AlignRight);
        // The slot is captured by value, so each button reports its own 1-based slot even though
        // all four share one handler.
        connect(button, &QPushButton::clicked, this, [this, slot] { btnDeleteAppidClick(slot); });
        btnDeleteAppid[slot - 1] = button;
    }
}

void TAppidsPage::btnDeleteAppidClick(int slot)
{
    // A missing data module or a slot outside 1..4 returns at once; for example, slot 0 or slot 5
    // does nothing.
    if (!dmMain || slot < 1 || slot > 4)
        return;
    TMemData& properties = dmMain->mdModuleProperties;
    // An inactive or empty property table gives no field, as does a key the table lacks. These
    // cases, like an empty name, end the click without a question.
    const TMemField* name = properties.Active() && !properties.IsEmpty()
                                ? properties.FindField(QStringLiteral("APPID%1:CFG.HWNAME").arg(slot))
                                : nullptr;
    if (!name || name->AsString().isEmpty())
        return;
    if (Messages::Confirmed(Context().Modes.MainWidget(), LangText("DeleteAppidQuestion")))
        dmMain->DeleteAppid(slot);
}
