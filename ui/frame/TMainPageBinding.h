#pragma once

#include <QList>
#include <QSet>

class QAbstractItemView;
class TMainPage;
class TfrmMain;

// The main window's pages meet the data modules' tables here, each when it is first shown (the page
// in front at start): its editors and grids are bound in one batch, its grids' columns prepared, and
// its grids given their saved layout and the texts of the active language. A grid of a page not shown
// in a run keeps the layout saved before.
class TMainPageBinding
{
public:
    explicit TMainPageBinding(TfrmMain& window) : m_Window(window) {}

    // The tables exist: the page in front is bound now, every other one when first shown.
    void Start();
    void Bind(TMainPage* page);
    // True while a page is being bound (its editors take their first values).
    bool Binding() const { return m_Binding; }
    // The grids of the pages bound so far.
    QList<QAbstractItemView*> BoundViews() const;
    // The empty-grid text in the active language, and columns wide enough for their captions.
    static void LocalizeGrids(const QList<QAbstractItemView*>& views);

private:
    // Once the page's grids show their tables, the page prepares their columns; the registry's
    // grouped grids fit theirs to what they show.
    void PrepareGridColumns(TMainPage& page);

    TfrmMain& m_Window;
    bool m_Started = false;
    bool m_Binding = false;
    QSet<const TMainPage*> m_Bound;
};
