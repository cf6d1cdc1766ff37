#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtTest>

#include "BuildSettings.h"

// Small file helpers shared by the tests that lay out presets, cart slots and cards on disk.

// Writes `content` to `path`, creating the missing folders; fails the calling test when it cannot.
inline void WriteFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

// The whole file, or nothing when it cannot be read.
inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The smallest readable preset: one title.
inline QByteArray MinimalPreset(const QByteArray& title) {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt>"
           "<rdf:li xml:lang=\"x-default\">" +
           title + "</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>\n";
}

// A preset as another program may leave it: a Preset Name with letters beyond US-ASCII, or
// Keywords whose list is longer than the form takes. Both load, but no save from here writes them.
inline QByteArray PresetFailingSaveChecks(bool foreignName) {
    QByteArray keywords;
    for (int i = 1; i <= 40; ++i) keywords += "<rdf:li>keyword " + QByteArray::number(i) + "</rdf:li>";
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:quvoiptc=\"" +
           QByteArray(BuildSettings::kPrivateNamespace) + "\">" +
           (foreignName ? QByteArray("<quvoiptc:BaseName>R\xC3\xA9gion</quvoiptc:BaseName>")
                        : "<dc:subject><rdf:Bag>" + keywords + "</rdf:Bag></dc:subject>") +
           "</rdf:Description></rdf:RDF></x:xmpmeta>\n";
}
