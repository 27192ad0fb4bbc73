#pragma once

#include "data/TUiLink.h"

#include <QString>
#include <QStringList>

#include <deque>

// A user interface that records the messages the data modules raise and answers questions from a
// list (7, "no", when the list is empty). Installed for the life of the object.
class TRecordingUiLink : public TUiLink
{
public:
    TRecordingUiLink() { SetUiLink(this); }
    ~TRecordingUiLink() override { SetUiLink(nullptr); }
    TRecordingUiLink(const TRecordingUiLink&) = delete;
    TRecordingUiLink& operator=(const TRecordingUiLink&) = delete;

    int ShowQuestion(const QString& question) override
    {
        messages << "Question: " + question;
        if (answers.empty())
            return MessageResultNo;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    int ShowError(const QString& error) override { return Record("Error: " + error); }
    int ShowWarning(const QString& warning) override { return Record("Warning: " + warning); }
    int ShowInformation(const QString& information) override { return Record("Information: " + information); }
    void ForceDisconnect() override { ++disconnects; }

    QStringList messages;    // "Kind: text", in order
    std::deque<int> answers; // next answers to questions
    int disconnects = 0;     // ForceDisconnect calls

private:
    int Record(const QString& message)
    {
        messages << message;
        return MessageResultCancel;
    }
};
