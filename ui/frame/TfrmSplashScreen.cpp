/*
 * Builds a frameless splash window that holds one centred label in large bold type, at 480 by 280
 * pixels. Nothing here closes it or changes its text.
 */
#include "ui/frame/TfrmSplashScreen.h"

#include <QLabel>
#include <QVBoxLayout>

// With a null parent this is a top-level window, and its flags ask for a splash window with no
// frame.
TfrmSplashScreen::TfrmSplashScreen() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName("frmSplashScreen");
    auto* layout = new QVBoxLayout(this);
    jvimgSplash = new QLabel("Quarl4 Kandros", this);
    jvimgSplash->setObjectName("jvimgSplash");
    jvimgSplash->setAlignment(Qt::AlignCenter);
    QFont font = jvimgSplash->font();
    font.setPointSize(24);
    font.setBold(true);
    jvimgSplash->setFont(font);
    layout->addWidget(jvimgSplash);
    resize(480, 280);
}
