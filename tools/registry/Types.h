#pragma once

#include "registrydb/RegistryTypes.h"

#include <QString>
#include <QVariant>

// A server as the tool writes it into the registry (AppendServer) or reads its parameters back
// (GetServerParameters). Passwords are in their stored form: UserPassword encrypted, ServerPassword
// (the relay password of relay and QOR.Next servers) plain.
struct TServer
{
    QString UID;
    QString Name;
    QString ServerType; // server kind UID
    QString Address;
    qint32 Port = 0;
    qint32 Protocol = 0;
    QString Comment;
    QString Company;
    QString User;
    QString UserPassword;
    QString ServerPassword;
};

// A module as the tool writes it into the registry. Password is in its stored form.
struct TModule
{
    QString UID;
    QString Name;
    QString MAC;
    QString ModuleType;
    QString Server; // server UID
    QString Identifier;
    QString UserName;
    QString Password;
    QString Comment;
    QString Iccid;
    QString PhoneNumber;
    QString Iccid2;
    QString PhoneNumber2;
    QVariant Protocol; // relay protocol of the module; null when not known
};

// The pending change a statement is built for; the same values as the registry's TOperation.
using TDBOperation = TOperation;
