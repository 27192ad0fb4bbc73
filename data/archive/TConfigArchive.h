#pragma once

#include "platform/TInputLimits.h"

#include <QString>

class TdmMain;

// What loading a configuration archive gave.
enum TLoadCfgFromFileResult
{
    lrSuccessful,
    lrUnsuccessful,     // missing, unreadable or damaged archive, or a table that does not load
    lrIncorrectVersion, // made for another edition, variant or number of inputs: nothing loaded
    lrUnknownVersion,   // no identification file, but as many inputs as the module: loaded
    lrDifferentVersion  // made by another major version of the program: loaded
};

// Configuration archives: the whole configuration in memory saved to a password-protected zip
// archive, and such an archive checked and loaded back. An archive holds the identification file
// and one ".mds" table text per module table, in a fixed order; the admin permissions as their flag
// row. A table whose data module does not exist in this program is left out when saving and its
// entry is passed over when loading. It works on the whole main data module: its settings, its
// property row and the tables its device-table modules registered.
class TConfigArchive
{
public:
    explicit TConfigArchive(TdmMain& dm) : m_Dm(dm) {}
    TConfigArchive(const TConfigArchive&) = delete;
    TConfigArchive& operator=(const TConfigArchive&) = delete;

    // The built-in texts of the archive's messages.
    static void RegisterTexts();

    // Writes the whole configuration in memory to fileName; an existing file is replaced only when
    // the new archive is complete. True only when the new archive is in place.
    [[nodiscard]] bool SaveCfgToFile(const QString& fileName);
    // Checks the archive and loads its tables. Every entry is read and checked before any table
    // changes: the parameters and the permission flags must be exactly one row. A loaded permission
    // flag row ticks its flags, each adding its row as new; permission rows (an archive of the
    // earlier form) load as they were saved. A loaded table that the next write could not send (two
    // rows of one key) is refused after its rows are in place, and the tables are put back. A damaged
    // archive, a wrong password or a table that does not load or is refused shows LoadCfgFileError
    // and leaves the tables and flags as they were.
    TLoadCfgFromFileResult LoadCfgFromFile(const QString& fileName);

    // What a configuration archive may hold (tests make the limits small).
    void SetInputLimits(const TInputLimits& limits) { m_InputLimits = limits; }
    const TInputLimits& InputLimits() const { return m_InputLimits; }

private:
    TdmMain& m_Dm;
    TInputLimits m_InputLimits;
};
