// The reference of the start-up benchmark: a bare Qt Widgets main window, started and measured as
// Quarl4Kandros is. With KANDROS_QUIT_WHEN_IDLE=1 it prints "Idle." once the window is shown and
// the events of start-up are done, and closes, as Quarl4Kandros does.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Bare window");
    window.setCentralWidget(new QLabel("Bare window", &window));
    window.resize(1184, 761); // the size Quarl4Kandros opens with
    window.show();
    if (qEnvironmentVariable("KANDROS_QUIT_WHEN_IDLE") == QLatin1String("1"))
        QTimer::singleShot(0, &window, [&window] {
            std::fputs("Idle.\n", stdout);
            std::fflush(stdout);
            window.close();
        });
    return application.exec();
}
