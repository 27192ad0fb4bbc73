#pragma once

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStringList>

#include <memory>

// Qt's own texts as a window of the program shows them, and what they read in English and in
// Hungarian (Qt's Hungarian translation): the labels and buttons of a file dialog for opening a file,
// and the entries of a text field's right-click menu.
namespace QtOwnTexts
{
struct TText
{
    const char* English;
    const char* Hungarian;
};

inline constexpr TText Texts[] = {
    {"Look in:", "Keresés itt:"},
    {"File &name:", "Fájl &neve:"},
    {"Files of type:", "Fájlok típusa:"},
    {"&Open", "&Megnyitás"},
    {"Cancel", "Mégse"},
    {"&Undo", "&Visszavonás"},
    {"Cu&t", "&Kivágás"},
    {"&Copy", "&Másolás"},
    {"&Paste", "&Beillesztés"},
    {"Select All", "Összes kijelölése"},
};

// The texts a file dialog over window and the right-click menu of edit show (a menu entry without
// its key).
inline QStringList Shown(QWidget& window, QLineEdit& edit)
{
    QStringList shown;
    QFileDialog dialog(&window, QString(), QDir::tempPath());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        shown << label->text();
    for (const QPushButton* button : dialog.findChildren<QPushButton*>())
        shown << button->text();
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            shown << action->text().section('\t', 0, 0);
    return shown;
}

// The texts of Texts that are not shown in the language (hungarian or English); empty when all are.
inline QStringList Missing(const QStringList& shown, bool hungarian)
{
    QStringList missing;
    for (const TText& text : Texts)
    {
        const QString expected = QString::fromUtf8(hungarian ? text.Hungarian : text.English);
        if (!shown.contains(expected))
            missing << expected;
    }
    return missing;
}
} // namespace QtOwnTexts
