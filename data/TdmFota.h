#pragma once

#include "data/TStageLinks.h"
#include "data/TdmBase.h"
#include "platform/TMemData.h"

#include <QString>

class TdmMain;

// The modem firmware list: the shipped "ModemFOTA.bla" names the modem firmware versions that have
// an update over the air and where the module fetches it. Loaded once at creation; answers whether
// the connected module's modem version has an update and sends the module the order that installs
// it (the connection ends after the order). Main thread only.
//
// The file: one entry per line, VERSION ";" URL ";" COMMENT (Base64 of the UTF-8 text shown to the
// user); read as UTF-8, or in the system's code page when it is not UTF-8. A line that does not
// split into exactly three parts is skipped; a line whose values cannot be part of a module command
// is skipped and logged.
class TdmFota : public TdmBase, public TModemFotaLink
{
public:
    // Loads fileName; the default is "ModemFOTA.bla" in the all-users shared folder. The main data
    // module offers the update at the end of a read through this module while it exists.
    explicit TdmFota(TdmMain& main, const QString& fileName = QString());
    ~TdmFota() override;

    void Init() override {}
    void Localize() override {}

    // The list empty, then filled from fileName. A missing or unreadable file leaves it empty
    // (logged).
    void InitModemFota(const QString& fileName);
    // True when a row's VERSION equals version exactly; that row becomes the current row.
    bool HasModemFotaUpdate(const QString& version);
    // TModemFotaLink: the same, with the row's comment as stored.
    bool HasModemFotaUpdate(const QString& version, QString& comment) override;
    // Sends the current row to the module as an update order; nothing without a row.
    void SendModemFotaUpdate() override;
    // The order's lines for the current row: clear "GFOTA", add the entry, start the update, restart.
    QString UpdateOrder() const;

    TMemData mdModemFota{"mdModemFota"};

    static constexpr const char* FileName = "ModemFOTA.bla";

private:
    TdmMain& m_Main;
};

extern TdmFota* dmFota;
