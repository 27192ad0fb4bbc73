/*
 * Builds the module's property fields once and hands them out in declaration order. A chained
 * TDeclaration collects each field's name, type, size and tag, and Declare writes the families.
 * Fields caches the list on its first call, and everything else reads that cache. ParameterNames
 * keeps only the TagParameter names, DeclareFields adds every field to a TMemData table, and
 * DeclareMirrorFields adds all but FOTA:CFG.VER.
 */
#include "data/ModuleProperties.h"

namespace ModuleProperties
{
namespace
{
// Short aliases keep each declaration on one line.
constexpr TFieldType Int = TFieldType::Integer;
constexpr TFieldType Text = TFieldType::String;
constexpr TFieldType Float = TFieldType::Float;
constexpr int P = TagParameter;
constexpr int D = TagDerived;

// The declaration, written as the parameter families run: "IPC", 1..4, ":CFG.IP" stands for
// IPC1:CFG.IP to IPC4:CFG.IP.
class TDeclaration
{
public:
    // Appends in call order and returns the declaration so calls can be chained.
    TDeclaration& Add(const QString& name, TFieldType type, int size, int tag)
    {
        m_Fields.push_back({name, type, size, tag});
        return *this;
    }
    // Adds one field per number from first to last, inclusive; first above last adds nothing.
    // Example: "SMSC", 5, 10, ":CFG.PHNR" adds SMSC5:CFG.PHNR to SMSC10:CFG.PHNR, six fields.
    TDeclaration& Each(const QString& prefix, int first, int last, const QString& suffix, TFieldType type, int size,
                       int tag)
    {
        for (int n = first; n <= last; ++n)
            Add(prefix + QString::number(n) + suffix, type, size, tag);
        return *this;
    }
    // Moves the list out; called once, at the end of Declare.
    std::vector<TPropertyField> Take() { return std::move(m_Fields); }

private:
    std::vector<TPropertyField> m_Fields;
};

std::vector<TPropertyField> Declare()
{
    TDeclaration d;
    // The call order is the field order of every table built from this list. A family whose sizes
    // differ by number is split, as with IPC1-2, IPC3 and IPC4 :CFG.NP.
    d.Each("IPC", 1, 4, ":CFG.IP", Text, 35, P)
        .Each("IPC", 1, 4, ":CFG.PORT", Int, 0, P)
        .Each("IPC", 1, 4, ":CFG.PROTO", Text, 10, P)
        .Each("IPC", 1, 4, ":CFG.LFQ", Int, 0, P)
        .Each("IPC", 1, 4, ":CFG.NAME", Text, 35, P)
        .Each("SMSC", 1, 10, ":CFG.NAME", Text, 50, P)
        .Each("SMSC", 1, 4, ":CFG.PHNR", Text, 31, P)
        .Each("SMSC", 5, 10, ":CFG.PHNR", Text, 50, P)
        .Each("IPC", 1, 2, ":CFG.NP", Text, 5, P)
        .Add("IPC3:CFG.NP", Text, 4, P)
        .Add("IPC4:CFG.NP", Text, 5, P)
        .Each("IPC", 1, 4, ":CFG.FORCE", Int, 0, P)
        .Add("GPRS:APN1.APN", Text, 50, P)
        .Add("GPRS:APN1.UN", Text, 25, P)
        .Add("GPRS:APN1.PW", Text, 25, P)
        .Add("CALL:FWNR1.PN", Text, 31, P)
        .Each("IPC", 1, 4, ":CFG.LFQ.DISPLAY", Float, 0, D)
        .Add("GPRS:APN1.PIN", Text, 32, P)
        .Add("GPRS:APN1.PIN.DISPLAY", Text, 5, D)
        .Add("IPC:CFG.DID", Int, 0, P)
        .Add("IPC:CFG.SID", Int, 0, P)
        .Add("IPC:CFG.DID.HEX", Text, 50, D)
        .Add("IPC:CFG.SID.HEX", Text, 50, D)
        .Add("IPC:CFG.UC", Text, 50, P)
        .Add("IPC:CFG.SIAID", Text, 50, P);
    // A plain loop interleaves the two suffixes per number (EMAIL1 ADDR, EMAIL1 NAME, EMAIL2 ADDR,
    // and so on), which Each cannot do because it runs one suffix over all numbers.
    for (int n = 1; n <= 4; ++n)
        d.Add("EMAIL" + QString::number(n) + ":CFG.ADDR", Text, 50, P)
            .Add("EMAIL" + QString::number(n) + ":CFG.NAME", Text, 50, P);
    d.Each("APPID", 1, 4, ":CFG.HWNAME", Text, 50, P)
        .Each("APPID", 1, 4, ":CFG.NAME", Text, 50, P)
        .Each("APPID", 1, 4, ":CFG.APPID", Text, 50, P)
        .Each("CAM", 1, 4, ":CFG.URL", Text, 250, P)
        .Each("CAM", 1, 4, ":CFG.URL.DISPLAY", Text, 170, D)
        .Each("CAM", 1, 4, ":CFG.NAME", Text, 20, P)
        .Each("CAM", 1, 4, ":CFG.TYPE", Text, 5, P)
        .Add("SYS:CONF.SMODE", Text, 5, P)
        .Add("REM:IPR1.IP", Text, 50, P)
        .Add("REM:IPR1.PORT", Text, 5, P)
        .Each("APPID", 1, 4, ":CFG.PW", Text, 50, P)
        .Each("APPID", 1, 4, ":CFG.PW.DISPLAY", Text, 50, D)
        .Add("SYS:ID.SIM1", Text, 50, D)
        .Each("IPC", 1, 4, ":CFG.CRK", Text, 32, P)
        .Each("GSMC", 1, 2, ":CFG.PHNR", Text, 50, P)
        .Each("SMSC", 1, 10, ":CFG.ACKM", Int, 0, P)
        .Each("SMSC", 2, 10, ":CFG.INCT", Int, 0, P)
        .Each("GSMC", 1, 2, ":CFG.TD", Int, 0, P)
        .Add("ARM:CFG.MODE", Int, 0, P)
        .Add("ARM:CFG.ATIM", Int, 0, P)
        .Add("ARM:CFG.ACNT", Int, 0, P)
        .Add("TSTR:CFG.TP", Int, 0, P)
        .Add("TSTR:CFG.TS", Text, 5, P)
        .Each("IPC", 1, 4, ":CFG.TT", Text, 5, P)
        .Add("NTP:CFG.H1", Text, 50, P)
        .Add("NTP:CFG.H2", Text, 50, P)
        .Add("SYS:DATE.TZI", Int, 0, P)
        .Add("SYS:DATE.TZ", Int, 0, P)
        .Add("SYS:DATE.DLEN", Int, 0, P)
        .Add("SYS:DATE.DLSUM", Text, 50, P)
        .Add("SYS:DATE.DLWIN", Text, 50, P)
        .Add("GVOICE:CFG.NVM", Int, 0, P)
        .Add("GVOICE:CFG.NVS", Int, 0, P)
        .Each("GSMC", 1, 2, ":CFG.NAME", Text, 50, P)
        .Add("ERR:CFG.P1L", Int, 0, P)
        .Add("ERR:CFG.P1H", Int, 0, P)
        .Add("VCALL:GSMM.UIC", Int, 0, P)
        .Add("ERR:CFG.P1L.DISPLAY", Float, 0, D)
        .Add("ERR:CFG.P1H.DISPLAY", Float, 0, D)
        .Add("DEV:UCFG.MAC", Text, 50, P)
        .Add("MDM1:CFG.NWS", Int, 0, P)
        .Add("GSM:CONF.SLM", Int, 0, P)
        .Add("GSM:CONF.SLM.DISPLAY", Int, 0, D)
        .Add("GSM:CONF.SLMF", Int, 0, P)
        .Add("GSM:CONF.SLMF.DISPLAY", Int, 0, D)
        .Add("MDM1:CFG.NWCE", Int, 0, P)
        .Each("IPC", 1, 4, ":CFG.CS", Int, 0, P)
        .Add("DEV:UCFG.LOCK", Text, 5, P)
        .Add("MLC:CFG.LIMA1", Int, 0, P)
        .Add("MLC:CFG.LIMA2", Int, 0, P)
        .Add("MLC:CFG.MDA", Int, 0, P)
        .Add("MLC:CFG.TRUA", Int, 0, P)
        .Add("GPRS:APN1.ICCL", Int, 0, P)
        .Add("TSTR:CFG.TS.DISPLAY", Text, 10, D)
        .Add("MDM1:CFG.SC", Text, 30, P)
        .Add("GSM:CONF.OCL", Int, 0, P)
        .Add("GSM:CONF.OCL.DISPLAY", Int, 0, D)
        .Add("CALL:FWNR1.FULL", Int, 0, P)
        .Add("MLC:CFG.LIMA1.DISPLAY", Int, 0, D)
        .Add("MLC:CFG.LIMA2.DISPLAY", Int, 0, D)
        .Add("MLC:CFG.TRUA.DISPLAY", Int, 0, D)
        .Add("SYS:DATE.FMT", Text, 25, P)
        .Add("MDM1:CFG.NC", Int, 0, P)
        .Add("SMSC:CFG.SDT", Int, 0, P)
        .Add("MDM1:CFG.OPS", Text, 50, P)
        .Add("SMSC1:CFG.INCT", Int, 0, P)
        .Add("EV:CCFG.MAX", Int, 0, P)
        .Add("REM:IPR1.IP.DISPLAY", Text, 10, D)
        .Add("EMAIL:CFG.SUBJ", Text, 20, P)
        .Add("FOTA:CFG.VER", Text, 50, D)
        .Add("MDM1:CFG.VE", Int, 0, P);
    return d.Take();
}

// Read from the module but never compared with what was last read or written.
const QString NotMirrored = QStringLiteral("FOTA:CFG.VER");
} // namespace

const std::vector<TPropertyField>& Fields()
{
    // Built on the first call; later calls return the same vector.
    static const std::vector<TPropertyField> fields = Declare();
    return fields;
}

const QStringList& ParameterNames()
{
    // Keeps the field order and leaves out the TagDerived fields.
    static const QStringList names = [] {
        QStringList list;
        for (const TPropertyField& field : Fields())
            if (field.Tag == TagParameter)
                list.append(field.Name);
        return list;
    }();
    return names;
}

void DeclareFields(TMemData& table)
{
    for (const TPropertyField& field : Fields())
        table.AddField(field.Name, field.Type, field.Size, field.Tag);
}

void DeclareMirrorFields(TMemData& mirror)
{
    for (const TPropertyField& field : Fields())
        if (field.Name != NotMirrored)
            mirror.AddField(field.Name, field.Type, field.Size, field.Tag);
}
} // namespace ModuleProperties
