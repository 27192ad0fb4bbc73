// The index of a window's objects by name gives what findChild gives: for names found once, for
// names found twice (left to the search), and after objects are deleted, renamed, moved or added.

#include "ui/TNameIndex.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace
{

// root
//   pages: edit "edName", label "lblTwice", label "lblGone", label "lblRenamed"
//   other: label "lblTwice", label "lblMoved"
class TNameIndexFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        root = std::make_unique<QWidget>();
        pages = Make<QWidget>(root.get(), "pages");
        other = Make<QWidget>(root.get(), "other");
        edit = Make<QLineEdit>(pages, "edName");
        twiceInPages = Make<QLabel>(pages, "lblTwice");
        gone = Make<QLabel>(pages, "lblGone");
        renamed = Make<QLabel>(pages, "lblRenamed");
        twiceInOther = Make<QLabel>(other, "lblTwice");
        moved = Make<QLabel>(other, "lblMoved");
        index.Build(root.get());
    }
    template <class T> static T* Make(QWidget* parent, const char* name)
    {
        auto* widget = new T(parent);
        widget->setObjectName(name);
        return widget;
    }
    // The index and the search agree, for the whole window and for one page.
    template <class T> void ExpectSearchResult(const QString& name) const
    {
        for (const QObject* scope : {static_cast<const QObject*>(root.get()), static_cast<const QObject*>(pages),
                                     static_cast<const QObject*>(other)})
            EXPECT_EQ(index.Find<T>(scope, name), scope->findChild<T*>(name)) << name.toStdString();
    }

    std::unique_ptr<QWidget> root;
    QWidget* pages = nullptr;
    QWidget* other = nullptr;
    QLineEdit* edit = nullptr;
    QLabel* twiceInPages = nullptr;
    QLabel* gone = nullptr;
    QLabel* renamed = nullptr;
    QLabel* twiceInOther = nullptr;
    QLabel* moved = nullptr;
    TNameIndex index;
};

TEST_F(TNameIndexFixture, FindsWhatTheSearchFinds)
{
    // Unique names only: the twice-used one is left out.
    EXPECT_EQ(index.Count(), 6);
    EXPECT_EQ(index.Find<QLineEdit>(root.get(), "edName"), edit);
    EXPECT_EQ(index.Find<QWidget>(root.get(), "edName"), edit);
    // A name of another type is not taken for it; outside the scope asked for it is not found.
    EXPECT_EQ(index.Find<QLabel>(root.get(), "edName"), nullptr);
    EXPECT_EQ(index.Find<QLineEdit>(other, "edName"), nullptr);
    EXPECT_EQ(index.Find<QLabel>(root.get(), "lblTwice"), root->findChild<QLabel*>("lblTwice"));
    EXPECT_EQ(index.Find<QLabel>(other, "lblTwice"), twiceInOther);
    EXPECT_EQ(index.Find<QWidget>(root.get(), "nowhere"), nullptr);
    for (const char* name : {"pages", "other", "edName", "lblTwice", "lblGone", "lblRenamed", "lblMoved", ""})
    {
        ExpectSearchResult<QWidget>(name);
        ExpectSearchResult<QLabel>(name);
    }
}

TEST_F(TNameIndexFixture, FollowsTheTreeAfterItsWalk)
{
    delete gone;
    renamed->setObjectName("lblNewName");
    moved->setParent(pages);
    auto* added = Make<QLabel>(other, "lblAdded");
    edit->setParent(nullptr);
    const std::unique_ptr<QLineEdit> detached(edit);

    EXPECT_EQ(index.Find<QLabel>(root.get(), "lblGone"), nullptr);
    EXPECT_EQ(index.Find<QLabel>(root.get(), "lblRenamed"), nullptr);
    EXPECT_EQ(index.Find<QLabel>(root.get(), "lblNewName"), renamed);
    EXPECT_EQ(index.Find<QLabel>(pages, "lblMoved"), moved);
    EXPECT_EQ(index.Find<QLabel>(other, "lblMoved"), nullptr);
    EXPECT_EQ(index.Find<QLabel>(root.get(), "lblAdded"), added);
    EXPECT_EQ(index.Find<QLineEdit>(root.get(), "edName"), nullptr);
    for (const char* name : {"lblGone", "lblRenamed", "lblNewName", "lblMoved", "lblAdded", "edName"})
        ExpectSearchResult<QWidget>(name);

    index.Build(root.get());
    EXPECT_EQ(index.Find<QLabel>(other, "lblAdded"), added);
    index.Clear();
    EXPECT_EQ(index.Count(), 0);
    EXPECT_EQ(index.Find<QLabel>(pages, "lblMoved"), moved);
}

} // namespace
