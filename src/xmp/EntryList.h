#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <map>

// One entry of a repeated structure: property index -> non-empty text, in ascending index order.
using StructuredEntry = std::map<int, QString>;

// The entries of one structure kind; entry n becomes item n of the XMP array.
using EntryList = QVector<StructuredEntry>;

// The items of the list members of one entry as the file holds them: property index -> items.
using EntryItems = std::map<int, QStringList>;
