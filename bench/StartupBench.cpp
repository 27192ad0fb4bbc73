// Start-up of Quarl4Kandros beside a bare Qt Widgets window (bare_window) started the same way in the
// same run: wall time from the start of the process to its "Idle." line (main window shown, every
// data module and its lookup lists loaded, the events of start-up done), and the peak resident memory
// of the whole process (wait4's ru_maxrss). Each program runs several times, alternately, each run
// in its own temporary XDG folders on the offscreen platform; the medians are printed with their
// ratios and goals (wall time <= 1.5x, peak memory <= 2x). The same again with a registry of 10,000
// modules in the user's folder before the start.
// Usage: startup_bench [runs] (default 7)

#include "BenchGoal.h"
#include "Common/TLogger.h"
#include "registrydb/TRegistryDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
constexpr int Modules = 10000;
constexpr int RunTimeoutMs = 60000;

struct TRun
{
    double wallSeconds = 0; // start to "Idle."
    long peakKiB = 0;       // ru_maxrss of the whole process
    double cpuSeconds = 0;  // user + system time of the whole process
};

double Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

bool CopyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        it.next();
        const QString target = to + "/" + QDir(from).relativeFilePath(it.filePath());
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(it.filePath(), target))
            return false;
    }
    return true;
}

// One start of program in fresh folders under root: the all-users data copied from the build's
// share folder, and the registry file, when given, put in the user's folder first.
bool RunOnce(const QString& program, const QString& root, const QString& registry, TRun& run)
{
    const QString share = root + "/share";
    const QString home = root + "/home";
    const QString runtime = root + "/runtime";
    if (!CopyFolder(QCoreApplication::applicationDirPath() + "/../share", share) || !QDir().mkpath(home) ||
        !QDir().mkdir(runtime) ||
        !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    if (!registry.isEmpty())
    {
        const QString folder = home + "/.local/share/VORN/Common";
        if (!QDir().mkpath(folder) || !QFile::copy(registry, folder + "/" + Registry::FileName))
            return false;
    }

    std::vector<std::string> variables;
    const char* const replaced[] = {"HOME=", "XDG_", "QT_QPA_PLATFORM=", "KANDROS_", "LC_ALL="};
    for (char** entry = environ; *entry; ++entry)
    {
        const std::string variable = *entry;
        if (std::none_of(std::begin(replaced), std::end(replaced),
                         [&variable](const char* name) { return variable.rfind(name, 0) == 0; }))
            variables.push_back(variable);
    }
    for (const QString& variable :
         {"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share", "XDG_CONFIG_HOME=" + home + "/.config",
          "XDG_CACHE_HOME=" + home + "/.cache", "XDG_DATA_DIRS=" + share, "XDG_RUNTIME_DIR=" + runtime,
          QString("QT_QPA_PLATFORM=offscreen"), QString("LC_ALL=C"), QString("KANDROS_QUIT_WHEN_IDLE=1")})
        variables.push_back(variable.toStdString());
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string file = program.toStdString();
    char* argv[] = {const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    const double start = Now();
    const int spawned = posix_spawn(&pid, file.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0)
    {
        close(output[0]);
        return false;
    }

    // Waits for "Idle." (or the end of the output) within the run's bound.
    std::string text;
    bool idle = false;
    while (!idle)
    {
        const int left = RunTimeoutMs - static_cast<int>(1000 * (Now() - start));
        pollfd wait{output[0], POLLIN, 0};
        if (left <= 0 || poll(&wait, 1, left) <= 0)
            break;
        char buffer[256];
        const ssize_t n = read(output[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.find("Idle.\n") != std::string::npos)
        {
            run.wallSeconds = Now() - start;
            idle = true;
        }
    }
    close(output[0]);
    if (!idle)
        kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR)
    {
    }
    run.peakKiB = usage.ru_maxrss;
    run.cpuSeconds =
        usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    if (!idle)
        std::printf("startup: %s printed no \"Idle.\" within %d s\n", qPrintable(program), RunTimeoutMs / 1000);
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::printf("startup: %s did not end cleanly (status %d)\n", qPrintable(program), status);
    return idle && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

template <typename T> T Median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The registry of the large case: the shipped registry brought up to date, with 10,000 modules on the
// built-in cloud server.
bool MakeLargeRegistry(const QString& fileName)
{
    const QString shipped = QCoreApplication::applicationDirPath() + "/../share/VORN/Common/" + Registry::FileName;
    TRegistryDatabase registry(fileName);
    if (!registry.SeedWorkingCopy(shipped) || !registry.Connect(TRegistryRules::MainProgram))
        return false;
    const QString insert = "INSERT INTO MODULE(UID, NAME, UID_MODULE_TYPE, UID_SERVER, IDENTIFIER, COMMENT) "
                           "VALUES (?, ?, ?, ?, ?, ?)";
    bool ok = static_cast<bool>(registry.BeginTransaction());
    for (int i = 0; ok && i < Modules; ++i)
        ok = ok && registry.Execute(
                       {insert,
                        {QStringLiteral("B%1").arg(i, 9, 10, QChar('0')), QStringLiteral("Bench module %1").arg(i),
                         "C65D5A2948", "A000000001", QString::number(100000 + i), "Bench"}});
    ok = ok && registry.CommitTransaction();
    registry.Disconnect();
    return ok;
}

// Runs both programs alternately and prints the medians; 0 when every run ended cleanly.
int Compare(const char* title, const QString& folder, const QString& registry, int runs)
{
    const QString bin = QCoreApplication::applicationDirPath();
    const QString programs[2] = {bin + "/bare_window", bin + "/Quarl4Kandros"};
    std::vector<TRun> results[2];
    for (int i = 0; i < runs; ++i)
        for (int p = 0; p < 2; ++p)
        {
            const QString root = QStringLiteral("%1/run-%2-%3-%4").arg(folder).arg(registry.isEmpty()).arg(p).arg(i);
            TRun run;
            if (!RunOnce(programs[p], root, p == 1 ? registry : QString(), run))
                return 1;
            results[p].push_back(run);
            QDir(root).removeRecursively();
        }
    std::vector<double> wall[2], cpu[2];
    std::vector<long> peak[2];
    for (int p = 0; p < 2; ++p)
        for (const TRun& run : results[p])
        {
            wall[p].push_back(run.wallSeconds);
            cpu[p].push_back(run.cpuSeconds);
            peak[p].push_back(run.peakKiB);
        }
    const double wallRatio = Median(wall[1]) / Median(wall[0]);
    const double peakRatio = static_cast<double>(Median(peak[1])) / Median(peak[0]);
    std::printf("%s (median of %d runs each)\n", title, runs);
    std::printf("  %-26s %9.1f ms   bare window %9.1f ms   %5.2fx %s\n", "wall time to idle", 1000 * Median(wall[1]),
                1000 * Median(wall[0]), wallRatio, GoalStatus(wallRatio, 1.5).c_str());
    std::printf("  %-26s %9.1f MiB  bare window %9.1f MiB  %5.2fx %s\n", "peak resident memory",
                Median(peak[1]) / 1024.0, Median(peak[0]) / 1024.0, peakRatio, GoalStatus(peakRatio, 2).c_str());
    std::printf("  %-26s %9.1f ms   bare window %9.1f ms   %5.2fx (whole run, close included; no goal)\n", "CPU time",
                1000 * Median(cpu[1]), 1000 * Median(cpu[0]), Median(cpu[1]) / Median(cpu[0]));
    std::fflush(stdout);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString(argv[1]).toInt()) : 7;
    QTemporaryDir folder;
    if (!folder.isValid())
        return 2;
    // The registry library's log, with its default parameters.
    TLogger logger(folder.path(), "bench.log", "", "");
    SetApplicationLogger(&logger);
    int failures = Compare("startup, shipped registry", folder.path(), QString(), runs);
    const QString large = folder.path() + "/large.mm3";
    if (!MakeLargeRegistry(large))
    {
        std::printf("startup: the registry of %d modules cannot be made\n", Modules);
        ++failures;
    }
    else
        failures += Compare("startup, registry of 10,000 modules", folder.path(), large, runs);
    SetApplicationLogger(nullptr);
    return failures == 0 ? 0 : 1;
}
