// The progress window of a write against the simulated module, through the program's forms: its bar
// moves with the lines of the whole write, as a read's moves with its rows.

#include "ConnectedWindowTestSupport.h"
#include "MainWindowLookup.h"

#include "data/TdmInputs.h"

#include <QAction>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// Marks a change of a row's or a parameter's value as the pages' editors do.
void ChangeFirstInput(const QString& name)
{
    TMemData& inputs = dmInputs->mdInputs;
    inputs.First();
    inputs.Edit();
    inputs.FieldByName("NAME").SetAsString(name);
    inputs.FieldByName("STATUS").SetAsInteger(ssModified);
    inputs.Post();
}

void ChangeProperty(const QString& field, const QString& value)
{
    TMemData& properties = dmMain->mdModuleProperties;
    properties.Edit();
    properties.FieldByName(field).SetValue(value);
    properties.Post();
}
} // namespace

// A write of an input (its table's stage) and two channel names (the parameters, the last stage),
// each of these lines answered late: the bar shows more at the parameters than at the input, more
// at the second parameter than at the first, and never goes back.
TEST(TMainWindowWriteProgress, TheBarMovesWithTheLinesOfTheWholeWrite)
{
    TConnectedMainWindow w;
    ASSERT_NO_FATAL_FAILURE(w.ConnectAndRead());
    ChangeFirstInput("Bejarat");
    ChangeProperty("IPC2:CFG.NAME", "Raktar");
    ChangeProperty("IPC3:CFG.NAME", "Iroda");
    w.Link()->SetTransitDelay([](const QString& request) {
        return request.startsWith("INCF::<") || request.startsWith("PROP => IPC") ? 800ms : 0ms;
    });

    // The bar's percentage each time it changes while the write's window shows, with the request
    // on its way to the module then.
    struct TSeen
    {
        int Percent;
        QString Waiting;
    };
    std::vector<TSeen> seen;
    const QProgressBar* bar = frmProgressbarDlg->ProgressBar();
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!TConnectedMainWindow::ProgressShows(tmWrite) || bar->maximum() <= 0)
            return;
        const int percent = int(qint64(bar->value()) * 100 / bar->maximum());
        const auto written = w.Link()->WrittenRequests();
        const QString last = written.empty() ? QString() : written.back().first;
        if (seen.empty() || seen.back().Percent != percent || seen.back().Waiting != last)
            seen.push_back({percent, last});
    });
    probe.start();
    ASSERT_TRUE(w.RunToIdle("actWrite"));
    probe.stop();
    ASSERT_FALSE(seen.empty());

    int input = -1;
    int firstParameter = -1;
    int secondParameter = -1;
    QStringList trace;
    for (size_t i = 0; i < seen.size(); ++i)
    {
        trace << QString::number(seen[i].Percent) + "% " + seen[i].Waiting.left(24);
        if (i > 0)
        {
            EXPECT_GE(seen[i].Percent, seen[i - 1].Percent) << "the bar goes back";
        }
        if (seen[i].Waiting.startsWith("INCF::<"))
            input = seen[i].Percent;
        else if (seen[i].Waiting.startsWith("PROP => IPC2"))
            firstParameter = seen[i].Percent;
        else if (seen[i].Waiting.startsWith("PROP => IPC3"))
            secondParameter = seen[i].Percent;
    }
    SCOPED_TRACE(trace.join(" | ").toStdString());
    ASSERT_GE(input, 0);
    ASSERT_GE(firstParameter, 0);
    ASSERT_GE(secondParameter, 0);
    EXPECT_GT(firstParameter, input);
    EXPECT_GT(secondParameter, firstParameter);
    EXPECT_EQ(w.Module().Config().Rows("INCF").value(0).value(1), "Bejarat");
    EXPECT_TRUE(w.UnexpectedBoxes().isEmpty()) << w.UnexpectedBoxes().join(" | ").toStdString();
}
