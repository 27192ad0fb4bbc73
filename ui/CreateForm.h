#pragma once

#include "Common/TLogger.h"

#include <QString>

#include <exception>
#include <typeinfo>
#include <utility>

// Creates a form once: nothing when reference already holds one; otherwise a new TForm (built from
// args) whose after-creation hook, when it has one, is run. A failure is logged and passed on, and
// leaves reference empty so the next call tries again.
template <class TForm, class... TArgs> void CreateForm(TForm*& reference, TArgs&&... args)
{
    if (reference)
        return;
    QString className;
    if constexpr (requires { TForm::staticMetaObject.className(); })
        className = QString::fromLatin1(TForm::staticMetaObject.className());
    else
        className = QString::fromLatin1(typeid(TForm).name());
    TForm* instance = nullptr;
    try
    {
        instance = new TForm(std::forward<TArgs>(args)...);
        if constexpr (requires { instance->DoAfterCreated(); })
            instance->DoAfterCreated();
        reference = instance;
    }
    catch (const std::exception& e)
    {
        delete instance;
        LogLine(ltError, "CreateForm", "classname: " + className + ", message: " + QString::fromUtf8(e.what()));
        throw;
    }
}
