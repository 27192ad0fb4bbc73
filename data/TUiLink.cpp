/*
 * Routes the data modules' upward calls to the link the user interface installed. While no link is
 * installed, a windowless fallback takes them instead: it writes each message to the log, answers
 * every question with 7 (no) and every other box with 2 (cancel).
 */
#include "data/TUiLink.h"

#include "Common/TLogger.h"

namespace
{
// Without windows nobody can answer: questions read as "no", messages go to the log.
class TNoUiLink : public TUiLink
{
public:
    int ShowQuestion(const QString& question) override
    {
        LogLine(ltWarning, "ShowQuestion (UiLink)", "No window to ask: " + question);
        return MessageResultNo;
    }
    int ShowError(const QString& error) override { return Log(ltError, "ShowError (UiLink)", error); }
    int ShowWarning(const QString& warning) override { return Log(ltWarning, "ShowWarning (UiLink)", warning); }
    int ShowInformation(const QString& information) override
    {
        return Log(ltInfo, "ShowInformation (UiLink)", information);
    }

private:
    static int Log(TLogType type, const QString& sender, const QString& text)
    {
        LogLine(type, sender, text);
        return MessageResultCancel;
    }
};

TNoUiLink g_NoUiLink;
TUiLink* g_UiLink = nullptr;
} // namespace

TUiLink& UiLink()
{
    // A null link falls back to the windowless object, so callers never test for null, and
    // SetUiLink(nullptr) brings the fallback back.
    return g_UiLink ? *g_UiLink : g_NoUiLink;
}

void SetUiLink(TUiLink* link)
{
    g_UiLink = link;
}
