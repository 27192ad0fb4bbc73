#pragma once

#include "ui/pages/TMainPage.h"

class QLabel;
class TGroupedTreeView;

// The module's status: the status items grouped under their groups (values coloured and explained,
// SIMID and TID with a copy button), the debug lines the module sends unasked, and the identifier's
// QR code.
class TModuleStatusPage : public TMainPage
{
public:
    TModuleStatusPage(TPageContext& context, QWidget* parent = nullptr);

    QList<QAbstractItemView*> Views() const override;
    void Bind() override;
    void ApplyRules(const TPageRules& rules) override;
    // The key and raw-value columns, shown only to power users and in production.
    void ShowStatusKeyColumns(bool show);
    // The image of the module's identifier (TID) as a QR code; cleared while the identifier is empty.
    void RedrawIdentifierQrCode();

    TGroupedTreeView* gtvModuleStatus2 = nullptr;
    QTableView* gtvModuleEvents = nullptr;
    QLabel* imgTID = nullptr;

private:
    void HideStatusColumns();
    void FitStatusCaptions();

    bool m_ShowStatusKeys = false;
};
