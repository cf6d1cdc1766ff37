#pragma once

#include <QChar>
#include <QString>

// The character rules of the fields, for every path that lets text in: typing and pasting in the
// form, loading, checking before saving, and captoria-cli.
namespace TextRules {

// The characters of a US-ASCII-only field: 0x20 to 0x7E. A line break is outside.
inline bool IsPrintableAscii(QChar c) {
    return c.unicode() >= 0x20 && c.unicode() <= 0x7E;
}
inline bool IsPrintableAscii(const QString& text) {
    for (QChar c : text) {
        if (!IsPrintableAscii(c)) return false;
    }
    return true;
}

// The characters of a country-code field: A to Z in either case (stored in upper case).
inline bool IsAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}
inline bool IsAsciiLetters(const QString& text) {
    for (QChar c : text) {
        if (!IsAsciiLetter(c)) return false;
    }
    return true;
}

}  // namespace TextRules
