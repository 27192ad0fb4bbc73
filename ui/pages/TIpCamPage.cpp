/*
 * Creates four name and URL editor pairs in the layout control, numbered 1 to 4 in their object
 * names and stored at indices 0 to 3.
 */
#include "ui/pages/TIpCamPage.h"

#include <QLineEdit>

TIpCamPage::TIpCamPage(TPageContext& context, QWidget* parent) : TMainPage(TPageId::IpCam, context, parent)
{
    for (int n = 1; n <= 4; ++n)
    {
        dbmeCamName[n - 1] = AddField<QLineEdit>(LayoutControl(), QStringLiteral("dbmeCam%1Name").arg(n));
        dbmeCamUrl[n - 1] = AddField<QLineEdit>(LayoutControl(), QStringLiteral("dbmeCam%1Url").arg(n));
    }
}
