#pragma once

#include "Common/TLogger.h"

#include <QObject>
#include <QString>

#include <exception>
#include <type_traits>
#include <typeinfo>
#include <utility>

// The one way a form (a window, a dialog or a data module) is made: once, on first use. Nothing is
// made when reference already holds one; otherwise a new TForm (built from args) whose after-creation
// hook, when it has one, is run. A form that is freed empties reference, so the next use makes it
// again. A failure is logged and passed on, and leaves reference empty so the next call tries again.
// Returns the form.
template <class TForm, class... TArgs> TForm* CreateForm(TForm*& reference, TArgs&&... args)
{
    if (reference)
        return reference;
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
    if constexpr (std::is_base_of_v<QObject, TForm>)
        QObject::connect(instance, &QObject::destroyed, [&reference, instance] {
            if (reference == instance)
                reference = nullptr;
        });
    return reference;
}
