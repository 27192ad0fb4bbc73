// lookupgen: writes the shipped lookup lists ("CidCodeNames.bla", "TimeZoneInformations.bla"), the
// source file that registers their constants' built-in texts, and the English texts (every
// Contact-ID name, and the time-zone names that differ from the built-in ones), from the tables in
// this folder and the system's tzdata. A developer tool: it is built with the programs but not
// installed.
//
//   lookupgen <repository folder>           writes the files that changed
//   lookupgen --check <repository folder>   writes nothing; names the files that differ
//
// Exit codes: 0 written or up to date, 1 a file differs (--check), 2 failure.

#include "LookupLists.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace
{
enum TExitCode
{
    ecDone = 0,
    ecDiffers = 1,
    ecFailed = 2,
};

void Print(std::FILE* stream, const QString& line)
{
    std::fputs((line + '\n').toLocal8Bit().constData(), stream);
}

bool ReadFile(const QString& fileName, QByteArray* data)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *data = file.readAll();
    return true;
}

bool WriteFile(const QString& fileName, const QByteArray& data, QString* errorText)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
    {
        *errorText = fileName + ": " + file.errorString();
        return false;
    }
    return true;
}

int Run(const QStringList& arguments)
{
    const bool check = arguments.size() == 3 && arguments[1] == "--check";
    if (arguments.size() != 2 + (check ? 1 : 0))
    {
        Print(stderr, "usage: lookupgen [--check] <repository folder>");
        return ecFailed;
    }
    const QDir repository(arguments.last());
    QByteArray english;
    if (!ReadFile(repository.filePath(LookupGen::EnglishLanguagePath), &english))
    {
        Print(stderr, "lookupgen: cannot read " + repository.filePath(LookupGen::EnglishLanguagePath));
        return ecFailed;
    }
    std::vector<LookupGen::TGeneratedFile> files;
    QString errorText;
    if (!LookupGen::GenerateLookupLists(english, &files, &errorText))
    {
        Print(stderr, "lookupgen: " + errorText);
        return ecFailed;
    }

    int differing = 0;
    for (const LookupGen::TGeneratedFile& file : files)
    {
        const QString fileName = repository.filePath(file.path);
        QByteArray current;
        if (ReadFile(fileName, &current) && current == file.data)
            continue;
        ++differing;
        if (check)
        {
            Print(stdout, file.path + " differs from what lookupgen writes");
            continue;
        }
        if (!WriteFile(fileName, file.data, &errorText))
        {
            Print(stderr, "lookupgen: " + errorText);
            return ecFailed;
        }
        Print(stdout, "written: " + file.path);
    }
    if (check && differing > 0)
    {
        Print(stdout, "Run lookupgen on the repository folder and commit what it writes.");
        return ecDiffers;
    }
    if (differing == 0)
        Print(stdout, "The lookup lists are up to date.");
    return ecDone;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    return Run(QCoreApplication::arguments());
}
