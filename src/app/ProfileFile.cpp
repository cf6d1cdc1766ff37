#include "app/ProfileFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace ProfileFile {

namespace {

// An update address is a few hundred characters; a profile larger than this is no profile of ours.
constexpr qint64 kReadLimit = 1024 * 1024;

QString Decoded(const QByteArray& bytes) {
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(marked.value_or(QStringConverter::Utf8));
    return decoder.decode(bytes);
}

QStringView Unquoted(QStringView value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

}  // namespace

QString ReadString(const QString& path, const QString& section, const QString& key) {
    if (!QFileInfo(path).isFile()) return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    const QString text = Decoded(file.read(kReadLimit));

    bool inSection = false;
    bool sectionSeen = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'[')) {
            // Only the first section of the name is read; later ones of the same name are not.
            if (sectionSeen) return QString();
            const qsizetype close = line.indexOf(u']');
            const QStringView name = line.sliced(1, (close < 0 ? line.size() : close) - 1).trimmed();
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            sectionSeen = inSection;
            continue;
        }
        if (!inSection) continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0) continue;
        if (line.first(equals).trimmed().compare(key, Qt::CaseInsensitive) != 0) continue;
        return Unquoted(line.sliced(equals + 1).trimmed()).toString();
    }
    return QString();
}

}  // namespace ProfileFile
