#pragma once

#include <QWidget>

class QLabel;

// The picture shown while the forms and data modules are created.
class TfrmSplashScreen : public QWidget
{
    Q_OBJECT
public:
    TfrmSplashScreen();

private:
    QLabel* jvimgSplash = nullptr;
};
