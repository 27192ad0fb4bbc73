#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <map>
#include <string>

// A test binary can start itself as a child process that runs one registered function instead of
// the tests: a second process of the same user, or a process with fresh globals.
namespace TestChild
{
using TChildMain = int (*)(const QStringList& arguments);

inline constexpr const char* Option = "--kandros-child=";

inline std::map<std::string, TChildMain>& Registry()
{
    static std::map<std::string, TChildMain> registry;
    return registry;
}

struct TRegistration
{
    TRegistration(const char* name, TChildMain function) { Registry()[name] = function; }
};

// Starts this binary as the named child; the child inherits the current environment.
inline void Start(QProcess& process, const QString& name, const QStringList& arguments = {})
{
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(QStringList{QString(Option) + name} + arguments);
    process.start();
}
} // namespace TestChild

// Defines a child function: KANDROS_TEST_CHILD(HoldInstanceLock) { ...; return 0; }
#define KANDROS_TEST_CHILD(name)                                                                                       \
    static int name##ChildMain(const QStringList& arguments);                                                          \
    static const TestChild::TRegistration name##ChildRegistration(#name, &name##ChildMain);                            \
    static int name##ChildMain([[maybe_unused]] const QStringList& arguments)
