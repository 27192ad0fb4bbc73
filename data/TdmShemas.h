#pragma once

#include "data/TDeviceTable.h"
#include "data/TdmBase.h"
#include "platform/TMemData.h"

#include <QList>
#include <QString>

#include <array>

class TdmMain;

// What the event tables answer about a notification scheme: whether one of their rows names it.
class TShemaUseLink
{
public:
    virtual ~TShemaUseLink() = default;
    virtual bool IsShemaUsed(const QString& name) = 0;
};

// The module's notification schemes (table "EVSCH", key "NAME") in mdShemas, with the channel and
// channel-kind lookups of the scheme dialog. PRn holds priority n as the module keeps it ("m2,1":
// channel, comma, 1 required or 0 reserve); PRn_CHANNEL and PRn_REQUIRED are its parts, kept in step
// both ways by change handlers; PRn_CAPTION is its display text.
class TdmShemas : public TdmBase, public TDeviceTable
{
public:
    explicit TdmShemas(TdmMain& main);
    ~TdmShemas() override;

    // Empties mdShemas; without a known module identity (UID_NEW empty) adds the default scheme.
    void Init() override;
    // Rebuilds the channel lookups and every row's captions in the language now in force.
    void Localize() override;

    void InitChannels();
    void InitChannelTypes();
    // The read stage; RefreshShemas is its callback.
    void ReadShemas() { Read(); }
    void RefreshShemas() { Refresh(); }
    void AppendShema();
    bool CloneShema();
    bool ModifyShema();
    // Normalises all six channel/required pairs, sets the status (a new row stays 1) and posts.
    void PostShema(TRecordStatus status);
    void CancelShema() { Cancel(); }
    // True when an input event, a service event or an SMS command names the current scheme.
    bool IsUsedShema();
    void DeleteShema();

    // The event tables that name schemes, asked in the order they were added.
    void AddUseLink(TShemaUseLink* link) { m_UseLinks.append(link); }
    void RemoveUseLink(TShemaUseLink* link) { m_UseLinks.removeAll(link); }

    // The display name of a channel ("m1".."m4", "c1", "c2") from the module's properties; an
    // unknown channel shows as it is.
    QString ChannelDisplayName(const QString& channel) const;

    TMemData mdShemas{"mdShemas"};
    TMemData mdChannels{"mdChannels"};
    TMemData mdChannelTypes{"mdChannelTypes"};

    static void RegisterTexts();

private:
    void DeclareTables();
    void OnPriorityChange(int n);
    void OnPriorityPartChange(int n);
    // Sets PRn from its parts, after the part rules.
    void JoinPriority(int n);
    void mdShemasCalcFields(TMemData& table);
    void mdShemasNewRecord(TMemData& table);
    void StoreLine(const QStringList& values) override;

    // The fields of priority n (1..6) of mdShemas, found once when the table is declared.
    struct TPriorityFields
    {
        TMemField* value = nullptr;    // PRn
        TMemField* channel = nullptr;  // PRn_CHANNEL
        TMemField* required = nullptr; // PRn_REQUIRED
        TMemField* caption = nullptr;  // PRn_CAPTION
    };
    TPriorityFields& Priority(int n) { return m_Priorities[static_cast<size_t>(n - 1)]; }

    bool m_OnPriorityChange = false;
    QList<TShemaUseLink*> m_UseLinks;
    std::array<TPriorityFields, 6> m_Priorities{};
    TMemField* m_NameField = nullptr;
    TMemField* m_StatusField = nullptr;
};

extern TdmShemas* dmShemas;
