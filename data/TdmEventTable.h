#pragma once

#include "data/TDeviceTable.h"
#include "data/TFieldCaptions.h"
#include "data/TNameHelper.h"
#include "data/TdmBase.h"
#include "data/TdmMainRules.h"
#include "data/TdmMainSession.h"
#include "data/TdmShemas.h"
#include "platform/TMemData.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TdmMain;

// Holds the main data module's importing flag for its life (tables are being loaded from their text
// form: field handlers that derive one column from another stay quiet); nests.
class TImportingHold
{
public:
    explicit TImportingHold(TdmMain& main);
    ~TImportingHold();
    TImportingHold(const TImportingHold&) = delete;
    TImportingHold& operator=(const TImportingHold&) = delete;

private:
    TdmMain& m_Main;
    bool m_Was;
};

// The relay program of an output ("mono, 1500") and the mode word the grids show for it ("mono").
namespace RelayProgram
{
// "on", "off", "mono", "switch", "pulse" or empty.
QString ModeWord(const QString& program);
// The program a mode word sets ("mono, 1500", "pulse, 10 100 1 5"); empty for any other word.
QString ProgramOf(const QString& modeWord);
} // namespace RelayProgram

// The shape shared by the module's event tables (input events, service events, SMS commands): one
// row per event with its Contact ID code, its notification scheme, its recipient columns (S1..S10,
// T1..T10, E1..E4, P1..P4), its message, camera and voice message, and the relay programs RP1 and
// RP2 with their mode words RP1.DISPLAY and RP2.DISPLAY kept in step both ways.
//
// The tables differ in their field order (the writer and the text form walk it), the reply's piece
// map, the new-row defaults and their own lookups; each subclass declares these. Rows carry their
// STATUS (TRecordStatus) until the write sequence sends them; the view rule hides deleted rows.
class TdmEventTable : public TdmBase,
                      public TDeviceTable,
                      public TShemaUseLink,
                      public TRecipientColumns,
                      public TModuleEditionLink
{
public:
    // A field of the table: shared ones are named only; own ones carry their shape. Caption: the
    // language constant of the grid's column caption and its built-in text (none: no grid shows the
    // field, or its caption follows the module's data).
    struct TField
    {
        QString Name;
        TFieldType Type = TFieldType::String;
        int Size = 0;
        int Tag = 1;
        QString Caption = {};
        QString CaptionText = {};
    };

    ~TdmEventTable() override;

    TMemData& Table() { return Memdata(); }
    // The name helper the dialog asks before posting.
    TNameHelper& Names() { return m_Names; }

    // Empties the table and makes it filtered by the view rule.
    void InitTable();
    // Posts a pending edit, records the live names and appends a row (the new-row handler fills it).
    void AppendEvent();
    // False on an empty table; else a copy of the current row (every value, STATUS 1, a new UID),
    // left in insert state.
    bool CloneEvent();
    // False on an empty table; else the current row is put into edit.
    bool ModifyEvent();
    void DeleteEvent() { Delete(); }
    void PostEvent(TRecordStatus status) { Post(status); }
    void CancelEvent() { Cancel(); }

    // TRecipientColumns: every shown row with the column set is cleared and, when it was as read
    // (0), marked modified; the current row stays current.
    void ClearField(const QString& column) override;
    void SetColumnLabel(const QString& column, const QString& label) override;
    // TShemaUseLink: true when a shown row names the scheme.
    bool IsShemaUsed(const QString& name) override { return IsUsedShema(name); }
    bool IsUsedShema(const QString& shemaName);

    // The table's text form (".mds"): saving leaves nothing out; loading replaces the rows and holds
    // the importing flag, so the rows keep exactly the values of the text.
    QByteArray SaveToText();
    [[nodiscard]] bool LoadFromText(const QByteArray& text, QString* errorText = nullptr);
    [[nodiscard]] bool LoadFromFile(const QString& fileName, QString* errorText = nullptr);

    // TModuleEditionLink: the caption of RP2.DISPLAY.
    void SetOutputModeCaption(const QString& caption) override;

    // The column captions in the language now in force, then the module's own lookups.
    void Localize() final;

    // The event qualifiers "1" (alarm) and "3" (recovery) in the language now in force.
    static void FillEventTypes(TMemData& types);

protected:
    // shemas: the scheme module that asks IsUsedShema (none: not asked).
    TdmEventTable(TdmMain& main, TdmShemas* shemas, const QString& name, TMemData& table, TBinding binding);

    // Declares the table's fields in order with the relay-program sync and the new-row handler.
    // order names them apart by spaces, "S1-10" standing for S1 to S10; a field of own takes its
    // shape from there, any other is a shared field.
    void DeclareFields(const QString& order, const QList<TField>& own);
    // Registers the read and write stages and the links to the main data module and the schemes,
    // then Init and Localize. The subclass calls it last in its constructor.
    void Start();

    // The defaults of a new row after the new-record defaults (integers 0, texts empty).
    virtual void NewRecordDefaults(TMemData& table) = 0;
    // The module's lookups that depend on the language.
    virtual void LocalizeLookups() = 0;
    // A reply piece into its field: an integer field takes a number or nothing.
    void StoreLine(const QStringList& values) override;

    // True while field handlers that derive other columns must not run (loading the text form).
    bool Importing();
    // True while a row is being cloned.
    bool Cloning() const { return m_Cloning; }
    // Locates the first shown row where match holds; the current row stays where it was.
    bool AnyShownRow(const std::function<bool(TMemData&)>& match);

    // The fields of a reply line's values: head (the table's own first pieces after the row index),
    // then the pieces every table ends with: codes, scheme, S, T, E and P columns, voice, message,
    // relay programs and camera.
    static QStringList ReplyFields(QStringList head);
    // A new row identifier, from the same source as the clone's.
    static QString NewUid();

private:
    void OnProgramChange(TMemField& field, const QString& display);
    void OnModeWordChange(TMemField& field, const QString& program);
    // True when a reply line carries every stored field but STATUS and the mode words.
    bool LineFillsRow() const;

    TMemData& m_Table;
    TFieldCaptions m_Captions;
    TdmShemas* m_Shemas;
    TNameHelper m_Names;
    bool m_OnRP1Change = false;
    bool m_Cloning = false;
    bool m_Started = false;
    bool m_LineFillsRow = false; // set by Start
    // RP1 and RP2, and their mode words; set by DeclareFields.
    TMemField* m_Programs[2] = {};
    TMemField* m_ModeWords[2] = {};
};
