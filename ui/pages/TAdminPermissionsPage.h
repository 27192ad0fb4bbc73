#pragma once

#include "ui/pages/TMainPage.h"

#include <array>

class QGroupBox;
class TValueCheckBox;

// The protected settings: one check box per protection flag, changed only by the super administrator.
class TAdminPermissionsPage : public TMainPage
{
public:
    TAdminPermissionsPage(TPageContext& context, QWidget* parent = nullptr);

    void ApplyRules(const TPageRules& rules) override;

    QGroupBox* lgAdminPermissionsSim = nullptr;
    QGroupBox* lgAdminPermissionsIdentifiers = nullptr;
    QGroupBox* lgAdminPermissionsTransmissions = nullptr;
    // PIN1, APN1, ICCL, UC, SIAID, SID, DID, IPC.
    std::array<TValueCheckBox*, 8> dbcbProtect{};
};
