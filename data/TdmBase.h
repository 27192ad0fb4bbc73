#pragma once

#include <QString>

// Base of the data modules: two operations every module provides, in this order: Localize
// (reload every caption and lookup text that depends on the language) and Init (close, reopen
// and refill the module's tables).
class TdmBase
{
public:
    explicit TdmBase(QString name) : m_Name(std::move(name)) {}
    virtual ~TdmBase() = default;
    TdmBase(const TdmBase&) = delete;
    TdmBase& operator=(const TdmBase&) = delete;

    // The module's name, as its log senders carry it ("dmImportLog").
    const QString& Name() const { return m_Name; }

    virtual void Localize() = 0;
    virtual void Init() = 0;

private:
    QString m_Name;
};
