#pragma once

#include "platform/TInputLimits.h"
#include "platform/TMemField.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <vector>

class TMemData;
class TMemRowStore;

// The in-memory table's binary form: a magic word, a version, the stored (not calculated) fields'
// names, types and sizes, then every row in the order the rows were added, each value with a null
// flag. Everything is little-endian; texts are UTF-8 with their length in bytes.
namespace MemDataBinary
{
struct TFieldDefinition
{
    QString name;
    TFieldType type = TFieldType::Integer;
    int size = 0;
};

// What a good input holds, ready for the table to take.
struct TImage
{
    // The fields to make first, when the table had none (then the cells follow these); otherwise the
    // cells follow the table's own fields, and those the input does not hold stay null.
    bool createFields = false;
    std::vector<TFieldDefinition> fields;
    std::vector<QVariant> cells; // stored values, row after row
};

QByteArray Write(const TMemData& table, const TMemRowStore& rows);

// Reads the whole input without reading past its end and without trusting a count beyond what the
// bytes can hold. With limits (bytes from outside) the field and row counts are checked against them
// before any row is built. False, with a text naming what is wrong, when the input is not good.
[[nodiscard]] bool Read(const QByteArray& data, const TMemData& table, const TInputLimits* limits, TImage* image,
                        QString* errorText);
} // namespace MemDataBinary
