#include "ui/pages/TConnectionPage.h"

#include "platform/TLanguageManager.h"
#include "ui/widgets/TFieldBinding.h"
#include "ui/frame/TMainCaptions.h"
#include "ui/frame/TMainFields.h"

#include <QAction>
#include <QBoxLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QToolBar>

TConnectionPage::TConnectionPage(TPageContext& context, QWidget* parent)
    : TMainPage(TPageId::ConnectionParameters, context, parent)
{
    QWidget* lc = LayoutControl();
    const TMainActions& actions = context.Actions;
    barConnectionParameters = new QToolBar(lc);
    barConnectionParameters->setObjectName("barConnectionParameters");
    barConnectionParameters->addActions(actions.ConnectionModes());
    Layout()->addWidget(barConnectionParameters);
    // The connection page's tip on the connection modes.
    cxButton1 = Captioned(new QPushButton(QStringLiteral("?"), lc), "cxButton1");
    cxButton1->setObjectName("cxButton1");
    cxButton1->setToolTip(LangText("actConnectionModesTip.Hint"));
    Layout()->addWidget(cxButton1, 0, Qt::AlignLeft);
    connect(cxButton1, &QPushButton::clicked, actions.actConnectionModesTip, &QAction::trigger);

    lgConnectionParameters = AddGroup(lc, "lgConnectionParameters");
    QGroupBox* g = lgConnectionParameters;
    meAdminPassword = AddField<QLineEdit>(g, "meAdminPassword");
    dblcYuxModuleName = AddField<TLookupCombo>(g, "dblcYuxModuleName");
    dblcYuxServer = AddField<TLookupCombo>(g, "dblcYuxServer");
    dbmeYuxGroupIdentifier = AddField<QLineEdit>(g, "dbmeYuxGroupIdentifier");
    dbmeYUXIdentifier = AddField<QLineEdit>(g, "dbmeYUXIdentifier");
    dbmeYuxPassword = AddField<QLineEdit>(g, "dbmeYuxPassword");
    dblcVORNMonModuleName = AddField<TLookupCombo>(g, "dblcVORNMonModuleName");
    dblcVornmonServer = AddField<TLookupCombo>(g, "dblcVornmonServer");
    dbmeVORNMonIdentifier = AddField<QLineEdit>(g, "dbmeVORNMonIdentifier");
    dbmeVornmonPassword = AddField<QLineEdit>(g, "dbmeVornmonPassword");
    dblcVornApiModuleName = AddField<TLookupCombo>(g, "dblcVornApiModuleName");
    dblcVornApiService = AddField<TLookupCombo>(g, "dblcVornApiService");
    dbmeVornApiIdentifier = AddField<QLineEdit>(g, "dbmeVornApiIdentifier");
    dbmeVornapiPassword = AddField<QLineEdit>(g, "dbmeVornapiPassword");
    dblcUdpModuleName = AddField<TLookupCombo>(g, "dblcUdpModuleName");
    dblcUdpServer = AddField<TLookupCombo>(g, "dblcUdpServer");
    dbmeUdpModuleIp = AddField<QLineEdit>(g, "dbmeUdpModuleIp");
    dbmeUdpPassword = AddField<QLineEdit>(g, "dbmeUdpPassword");
    cbStorePassword = AddField<TValueCheckBox>(g, "cbStorePassword");
    Item(cbStorePassword)->setVisible(false);

    // Password editors take 4 to 8 characters, none of those the module's command language reserves.
    static const QRegularExpression password(R"(^[^~<>=|&$%",^']{0,8}$)");
    for (QLineEdit* edit :
         {meAdminPassword, dbmeYuxPassword, dbmeVornmonPassword, dbmeVornapiPassword, dbmeUdpPassword})
    {
        edit->setValidator(new QRegularExpressionValidator(password, edit));
        edit->setMaxLength(8);
    }

    // The program's events fill the rest of the page, under their caption.
    ligtvKandrosEvents = Captioned(new QGroupBox(MainCaptions::Caption("ligtvKandrosEvents"), lc), "ligtvKandrosEvents");
    ligtvKandrosEvents->setObjectName("ligtvKandrosEvents");
    gtvKandrosEvents = AddGrid("gtvKandrosEvents");
    Layout()->removeWidget(gtvKandrosEvents);
    (new QVBoxLayout(ligtvKandrosEvents))->addWidget(gtvKandrosEvents);
    Layout()->addWidget(ligtvKandrosEvents, 1);
}

void TConnectionPage::ShowModeFields(TConnectionMode mode)
{
    lgConnectionParameters->setUpdatesEnabled(false);
    for (const TPageField& field : Fields())
        if (field.Def->Mode >= 0)
            field.Item->setVisible(field.Def->Mode == mode);
    Item(cbStorePassword)->setVisible(mode != cmUSB);
    lgConnectionParameters->setUpdatesEnabled(true);
}
