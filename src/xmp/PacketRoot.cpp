#include "xmp/PacketRoot.h"

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QVector>
#include <QXmlStreamReader>
#include <optional>

namespace {

const QString kRdfNamespace = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");
const QString kMetaNamespace = QStringLiteral("adobe:ns:meta/");

// The toolkit goes by the namespace, not the prefix. A prefix of our own keeps clear of a document
// that binds "x" to something else around its rdf:RDF.
const QString kOpenWrapper = QStringLiteral("<xwrap:xmpmeta xmlns:xwrap=\"adobe:ns:meta/\">");
const QString kCloseWrapper = QStringLiteral("</xwrap:xmpmeta>");

struct DecodedPacket {
    QString text;
    QStringConverter::Encoding encoding;
};

// The packet as text, only when encoding the text again gives back exactly the packet's bytes: the
// wrapped packet then differs from it by the two tags alone.
std::optional<DecodedPacket> DecodeExactly(QByteArrayView packet) {
    using Encoding = QStringConverter::Encoding;
    // UTF-16 and UTF-32 show themselves by a byte-order mark or by the NULs around the first "<".
    // Anything else is UTF-8, or, where it is not valid UTF-8, 8-bit text that the toolkit reads
    // as Latin-1; the markup is ASCII either way.
    const std::optional<Encoding> detected = QStringConverter::encodingForData(packet, u'<');
    const QVector<Encoding> candidates = detected && *detected != Encoding::Utf8
                                             ? QVector<Encoding>{*detected}
                                             : QVector<Encoding>{Encoding::Utf8, Encoding::Latin1};
    for (const Encoding encoding : candidates) {
        QStringDecoder decoder(encoding, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
        QString text = decoder.decode(packet);
        if (decoder.hasError()) continue;
        QStringEncoder encoder(encoding, QStringConverter::Flag::Stateless);
        const QByteArray again = encoder.encode(text);
        if (!encoder.hasError() && QByteArrayView(again) == packet) return DecodedPacket{std::move(text), encoding};
    }
    return std::nullopt;
}

bool IsMetaElement(const QXmlStreamReader& reader) {
    return reader.namespaceUri() == kMetaNamespace &&
           (reader.name() == QLatin1String("xmpmeta") || reader.name() == QLatin1String("xapmeta"));
}

}  // namespace

namespace PacketRoot {

Outcome WrapBareRdf(QByteArrayView packet, QByteArray& wrapped) {
    const std::optional<DecodedPacket> decoded = DecodeExactly(packet);
    if (!decoded) return Outcome::NoBareRdf;
    const QString& text = decoded->text;

    // The reader would take a byte-order mark for content before the document.
    const qsizetype skipped = text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    QXmlStreamReader reader(text.mid(skipped));
    QVector<bool> openIsMeta;  // per open element: whether it is x:xmpmeta or x:xapmeta
    qsizetype rdfStart = -1;
    qsizetype rdfDepth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (rdfStart < 0 && reader.namespaceUri() == kRdfNamespace && reader.name() == QLatin1String("RDF")) {
                if (!openIsMeta.isEmpty() && openIsMeta.last()) return Outcome::NoBareRdf;
                // The reader stands just after the start tag, and no "<" stands inside a tag after
                // its first character: attribute values cannot hold one.
                const qsizetype tagEnd = skipped + static_cast<qsizetype>(reader.characterOffset());
                rdfStart = text.lastIndexOf(QLatin1Char('<'), tagEnd - 1);
                if (rdfStart < skipped) return Outcome::Unreadable;
                rdfDepth = openIsMeta.size();
            }
            openIsMeta.append(IsMetaElement(reader));
        } else if (token == QXmlStreamReader::EndElement) {
            openIsMeta.removeLast();
            if (rdfStart >= 0 && openIsMeta.size() == rdfDepth) {
                const qsizetype rdfEnd = skipped + static_cast<qsizetype>(reader.characterOffset());
                const QString result = text.left(rdfStart) + kOpenWrapper + text.mid(rdfStart, rdfEnd - rdfStart) +
                                       kCloseWrapper + text.mid(rdfEnd);
                QStringEncoder encoder(decoded->encoding, QStringConverter::Flag::Stateless);
                wrapped = encoder.encode(result);
                return encoder.hasError() ? Outcome::Unreadable : Outcome::Wrapped;
            }
            // The document ended without an rdf:RDF; whatever follows it does not count.
            if (openIsMeta.isEmpty()) return Outcome::NoBareRdf;
        }
    }
    return rdfStart >= 0 ? Outcome::Unreadable : Outcome::NoBareRdf;
}

}  // namespace PacketRoot
