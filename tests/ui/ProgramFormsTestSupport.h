#pragma once

#include "ui/ProgramRegistrySupport.h"

#include "Common/TApplicationManager.h"
#include "connection/TConnectionManager.h"
#include "ui/frame/Startup.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

// The program's forms and data modules for one test, made by start-up's own creation around the
// test's connection manager (which becomes g_ConnectionManager; its thread stays suspended until
// the test resumes it), over an application manager of the test's folders that holds the shipped
// registry, as a fresh installation has. A form the test made before (a registry over a file of its
// own) is kept, as start-up makes each form once. Everything goes in the program's order at its end:
// the manager stopped and freed, then the forms, then the application manager.
class TProgramFormsFixture
{
public:
    explicit TProgramFormsFixture(std::unique_ptr<TConnectionManager> manager) : m_Manager(std::move(manager))
    {
        EXPECT_TRUE(CreateApplicationWithShippedRegistry());
        g_ConnectionManager = m_Manager.get();
        try
        {
            m_Forms.Create(*m_Manager);
        }
        catch (...)
        {
            Free();
            throw;
        }
    }
    ~TProgramFormsFixture() { Free(); }
    TProgramFormsFixture(const TProgramFormsFixture&) = delete;
    TProgramFormsFixture& operator=(const TProgramFormsFixture&) = delete;

    TConnectionManager& Manager() { return *m_Manager; }

private:
    void Free()
    {
        m_Manager->DoBeforeDestroy();
        g_ConnectionManager = nullptr;
        m_Manager.reset();
        m_Forms.Free();
        delete std::exchange(g_ApplicationManager, nullptr);
    }

    std::unique_ptr<TConnectionManager> m_Manager;
    TProgramForms m_Forms;
};
