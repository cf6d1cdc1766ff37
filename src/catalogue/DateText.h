#pragma once

#include <QString>

// The text of a field that XMP stores as a date: "YYYY", "YYYY-MM" or "YYYY-MM-DD", the last
// optionally followed by a time "Thh:mm", "Thh:mm:ss" or "Thh:mm:ss.s..." and then optionally a
// zone "Z", "+hh:mm" or "-hh:mm". Anything else ("14.12.2026") makes other programs call the whole
// file invalid, so no path lets it in.
namespace DateText {

// Whether `text` is such a date, with a month, day, hour, minute, second and zone in their ranges
// and a day that the month has.
bool IsXmpDate(const QString& text);

// Whether typing on after `text` can still give such a date: what a field takes while it is
// typed into.
bool CanBecomeXmpDate(const QString& text);

}  // namespace DateText
