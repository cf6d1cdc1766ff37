/*
 * Turns a preset name into a proposed .xmp file name and picks the folder the file dialogs open
 * in, falling back from the remembered folder to the documents folder, then to the home folder.
 */
#include "app/SaveSuggestion.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace SaveSuggestion {

QString FileNameFor(const QString& presetName) {
    static const QString kUnsafe = QStringLiteral("/\\:*?\"<>|");
    QString name;
    name.reserve(presetName.size());
    for (const QChar c : presetName) {
        // Control characters of both C0 and C1, which a file dialog shows as nothing or as boxes.
        const bool unsafe = kUnsafe.contains(c) || c.category() == QChar::Other_Control;
        name.append(unsafe ? QLatin1Char('_') : c);
    }
    // Trimming comes after the replacement, so a name of only blanks gives empty; for example "
    // a/b " becomes "a_b.xmp".
    name = name.trimmed();
    if (name.isEmpty()) return QString();
    return name + QStringLiteral(".xmp");
}

QString StartFolder(const QString& remembered) {
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir()) return remembered;
    const QStringList documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    // Only the first documents location is tried, and only while it is a folder.
    if (!documents.isEmpty() && QFileInfo(documents.first()).isDir()) return documents.first();
    return QDir::homePath();
}

}  // namespace SaveSuggestion
