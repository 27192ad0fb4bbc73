#pragma once

#include "ui/CreateForm.h"

#include <QObject>

#include <utility>

// Creates the window's dialog once, on first use; its pointer empties itself when the dialog is
// freed, so the next use creates it again.
template <class TDialog, class... TArgs> TDialog* OnceDialog(TDialog*& reference, TArgs&&... args)
{
    if (!reference)
    {
        CreateForm(reference, std::forward<TArgs>(args)...);
        QObject::connect(reference, &QObject::destroyed, [&reference] { reference = nullptr; });
    }
    return reference;
}
