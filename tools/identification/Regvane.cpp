// Regvane: records, or removes the record of, an installed application for one module type in an
// identification file in the brand's shared data folder of all users. Run by installers with one
// argument text (keys Todo, Application, Version, ModuleType).
//
// Exit codes: 0 done (or nothing to do), 1 failure (the exception line tells why), 2 refused values.

#include "TIdentificationManager.h"

#include "Common/CommonHelpers.h"
#include "Common/TArgumentManager.h"
#include "Common/TLogger.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <memory>
#include <typeinfo>

namespace
{
enum TExitCode
{
    ecDone = 0,
    ecFailed = 1,
    ecRefused = 2,
};

void WriteLine(const QString& line)
{
    std::fputs((line + '\n').toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

int Run(const QStringList& arguments)
{
    Regvane::TIdentificationManager manager("VORN", "Regvane");
    WriteLine("Vornworks");
    WriteLine("Kandros registration tool, v" + manager.Full());

    const QString paramStr = arguments.size() > 1 ? arguments[1] : QString();
    QString todo, application, version, moduleType;
    {
        const TArgumentManager argumentManager = TArgumentManager::FromToolArgument(paramStr);
        todo = argumentManager.Get("Todo");
        application = argumentManager.Get("Application");
        version = argumentManager.Get("Version");
        moduleType = argumentManager.Get("ModuleType");
    }
    // One line each: a line break in a value is shown as "\r" or "\n".
    WriteLine("ParamStr = " + EscapeLineBreaks(paramStr));
    WriteLine("Todo = " + EscapeLineBreaks(todo));
    WriteLine("Application = " + EscapeLineBreaks(application));
    WriteLine("Version = " + EscapeLineBreaks(version));
    WriteLine("ModuleType = " + EscapeLineBreaks(moduleType));

    const bool create = todo == "Create" && !application.isEmpty();
    const bool remove = todo == "Delete" && !application.isEmpty();
    if (!create && !remove)
        return ecDone;
    const QString refused = Regvane::TIdentificationManager::CheckValues(application, version, moduleType);
    if (!refused.isEmpty())
    {
        WriteLine("Refused: " + refused + "; no file was touched.");
        return ecRefused;
    }
    if (create)
        manager.CreateIdentificationFile(application, version, moduleType);
    else
        manager.DeleteIdentificationFile(application, version, moduleType);
    return ecDone;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try
    {
        return Run(QCoreApplication::arguments());
    }
    catch (const std::exception& e)
    {
        WriteLine(TypeName(typeid(e)) + ": " + QString::fromUtf8(e.what()));
        return ecFailed;
    }
    catch (...)
    {
        WriteLine("Unknown exception");
        return ecFailed;
    }
}
