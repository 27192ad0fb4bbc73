#pragma once

#include "data/status/TStatusSurroundings.h"
#include "platform/TMemData.h"

#include <QString>
#include <QStringList>

#include <functional>

// The status tree shown to the user (mdModuleStatus2): the status items of the connected module in
// five groups (module, counters, network, inputs and outputs, notification channels), each with its
// caption, its raw value and the value as the user reads it. Which items a group holds depends on the
// link (USB or not), on the module being a Wi-Fi one and on its input count. Main thread only.
class TModuleStatusTree
{
public:
    // statusValue gives a raw value of the status row by field name.
    TModuleStatusTree(TMemData& tree, const TStatusSurroundings& surroundings,
                      std::function<QString(const QString&)> statusValue);
    TModuleStatusTree(const TModuleStatusTree&) = delete;
    TModuleStatusTree& operator=(const TModuleStatusTree&) = delete;

    // The tree's fields; the raw value's change sets the shown value.
    void DefineFields();
    // The items of the five groups anew, without values.
    void Init();
    // The captions again (a new language, new channel names); the tree is built when it is empty.
    void Refresh();
    // The raw value of the item whose key is key (matched exactly, case included).
    void SetValue(const QString& key, const QString& value);

private:
    QString ItemCaption(const QString& key) const;
    // The value of an item as the user reads it; a null text leaves the shown value as it was.
    QString DisplayText(const QString& key, const QString& value) const;
    void AppendGroup(int group, const QStringList& keys);

    TMemData& m_Tree;
    const TStatusSurroundings& m_Surroundings;
    std::function<QString(const QString&)> m_StatusValue;
};
