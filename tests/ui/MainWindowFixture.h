#pragma once

#include "MainWindowLookup.h"
#include "data/TdmMain.h"
#include "platform/TMemData.h"
#include "ui/frame/TfrmMain.h"

#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

// The main window with the main data module behind it, as the program has them after start-up.
class TMainWindowFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Dm = std::make_unique<TdmMain>();
        dmMain = m_Dm.get();
        m_Dm->DoAfterCreated();
    }
    void TearDown() override
    {
        m_Window.reset();
        dmMain = nullptr;
        m_Dm.reset();
    }
    TfrmMain& Window()
    {
        if (!m_Window)
        {
            m_Window = std::make_unique<TfrmMain>();
            frmMain = m_Window.get();
            m_Window->DoAfterCreated();
            VisitEveryPage(*m_Window);
        }
        return *m_Window;
    }
    void NewWindow()
    {
        m_Window.reset();
        Window();
    }
    // A window as the program starts it: no page shown but the first.
    TfrmMain& StartedWindow()
    {
        m_Window.reset();
        m_Window = std::make_unique<TfrmMain>();
        frmMain = m_Window.get();
        m_Window->DoAfterCreated();
        return *m_Window;
    }

    // Sets a field of a one-row table as an editor would (a row kept in edit stays in edit).
    static void SetField(TMemData& table, const QString& field, const QVariant& value)
    {
        const bool editing = table.Editing();
        if (!editing)
            table.Edit();
        table.FieldByName(field).SetValue(value);
        if (!editing)
            table.Post();
    }
    static void SetProperty(const QString& field, const QVariant& value)
    {
        SetField(dmMain->mdModuleProperties, field, value);
    }
    static QString Property(const QString& field) { return dmMain->mdModuleProperties.FieldByName(field).AsString(); }

    std::unique_ptr<TdmMain> m_Dm;
    std::unique_ptr<TfrmMain> m_Window;
};
