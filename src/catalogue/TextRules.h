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

// Whether a field can keep `c` at all. A preset is XML, which has no place for the control
// characters other than tab and the line breaks (the file would read back with a space or be cut
// short), for DEL (read back as a space) nor for U+FFFE and U+FFFF (the file cannot be written).
// Line feed and carriage return pass here; whether the field takes a line break is the caller's
// rule (only the multi-line fields do).
inline bool IsKeptInField(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x20) return u == u'\t' || u == u'\n' || u == u'\r';
    return u != 0x7F && u != 0xFFFE && u != 0xFFFF;
}
// The first character of `text` that no field can keep, or -1.
inline qsizetype FirstNotKeptInField(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!IsKeptInField(text.at(i))) return i;
    }
    return -1;
}

}  // namespace TextRules
