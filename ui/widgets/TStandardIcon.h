#pragma once

#include <QIcon>
#include <QStyle>

// A standard icon of the application's style, read from the style when it is first drawn or
// measured (the style decodes every size of an icon when it is asked for one): an action that is
// never shown never reads its icon. The icons read are kept, one for each style and icon.
QIcon StandardIcon(QStyle::StandardPixmap pixmap);
