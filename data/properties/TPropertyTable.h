#pragma once

#include "platform/TMemData.h"

#include <QString>

class TMainSettings;

// The connected module's scalar parameters ("CFG") as the one row of mdModuleProperties, one field
// per parameter named as the module's command language names it, with the derived companions the
// pages edit; and mdModulePropertiesMirror, the values as last read or written, the baseline of a
// write that sends only what changed. The rules that keep companions and parameters consistent
// are TPropertyRules'. Main thread only.
class TPropertyTable
{
public:
    explicit TPropertyTable(TMainSettings& settings);
    TPropertyTable(const TPropertyTable&) = delete;
    TPropertyTable& operator=(const TPropertyTable&) = delete;

    // A fresh property row (the new-row defaults apply, in the init phase), copied to the mirror.
    void InitModuleProperties();
    // The mirror := the property row's exchanged fields.
    void CopyModulePropertiesToMirror();
    // A parameter's text; empty while the row is closed.
    QString PropertyText(const QString& name) const;

    // The command text of a write: one line "name=value" per parameter to send, in field order,
    // joined by CR: every parameter while IMPORT, else those that differ from the mirror. False,
    // with the refused parameter's name, when a value cannot be part of a module command (a line
    // break, byte 03 or NUL).
    [[nodiscard]] bool BuildModulePropertiesCommand(QString& todo, QString& refusedField, QString& reason);

    // The module's identifier into DEV:UCFG.MAC when it is known and differs.
    void SetModuleIdentifier(const QString& tid);

    // The bound pages wait while a read fills the row: suspended once, resumed once.
    void SuspendViews();
    void ResumeViews();

    TMemData mdModuleProperties{"mdModuleProperties"};
    TMemData mdModulePropertiesMirror{"mdModulePropertiesMirror"};

private:
    TMainSettings& m_Settings;
    bool m_ViewsSuspended = false;
};
