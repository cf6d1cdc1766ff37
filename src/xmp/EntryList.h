#pragma once

#include <QString>
#include <QVector>
#include <map>

// One entry of a repeated structure: property index -> non-empty text, in ascending index order.
using StructuredEntry = std::map<int, QString>;

// The entries of one structure kind; entry n becomes item n of the XMP array.
using EntryList = QVector<StructuredEntry>;
