#pragma once

#include <QByteArray>
#include <QString>
#include <QStringEncoder>

// Packets nested far beyond the toolkit's bound (PacketLimits::kMaxNesting), made at run time. Each
// is well-formed XML, so without the bound the toolkit's parser would build the whole tree and its
// RDF reader would recurse through it. The shapes are the ones that once slipped past a count of
// our own made before the toolkit parsed: markup inside a processing instruction or a comment,
// bytes of UTF-16 text that read as "/" or a quote when taken one at a time, and the rest.
namespace DeepPackets {

enum class Encoding { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

inline QByteArray Encoded(const QString& text, Encoding encoding) {
    QStringConverter::Encoding to = QStringConverter::Utf8;
    switch (encoding) {
        case Encoding::Utf8:
            return text.toUtf8();
        case Encoding::Utf16LE:
            to = QStringConverter::Utf16LE;
            break;
        case Encoding::Utf16BE:
            to = QStringConverter::Utf16BE;
            break;
        case Encoding::Utf32LE:
            to = QStringConverter::Utf32LE;
            break;
        case Encoding::Utf32BE:
            to = QStringConverter::Utf32BE;
            break;
    }
    QStringEncoder encoder(to, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

// A preset whose headline is "Loaded", with `inner` as the value of a property ex:deep, which
// stands at depth 4 (x:xmpmeta, rdf:RDF, rdf:Description, ex:deep). Unprefixed elements fall into
// ex:deep's namespace.
inline QString Preset(const QString& inner, bool withRoot = true) {
    const QString rdf = QStringLiteral(
                            "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                            "<rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
                            "xmlns:ex=\"http://example.org/ns/\" xmlns=\"http://example.org/ns/\" "
                            "photoshop:Headline=\"Loaded\"><ex:deep>") +
                        inner + QStringLiteral("</ex:deep></rdf:Description></rdf:RDF>");
    if (!withRoot) return rdf;
    return QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">") + rdf + QStringLiteral("</x:xmpmeta>\n");
}

// rdf:Bag and rdf:li in turn below ex:deep, so that the deepest element stands at `depth` (at least
// 5); an odd count ends in a structure field.
inline QString Bags(int depth) {
    const int pairs = (depth - 4) / 2;
    const bool field = (depth - 4) % 2 != 0;
    QString text;
    text.reserve(pairs * 40 + 64);
    for (int i = 0; i < pairs; ++i) text += QStringLiteral("<rdf:Bag><rdf:li>");
    if (field) {
        if (pairs > 0) {
            text.chop(1);
            text += QStringLiteral(" rdf:parseType=\"Resource\">");
        }
        text += QStringLiteral("<ex:leaf>x</ex:leaf>");
    } else {
        text += QStringLiteral("x");
    }
    for (int i = 0; i < pairs; ++i) text += QStringLiteral("</rdf:li></rdf:Bag>");
    return text;
}

// `count` elements `open` (a start tag) inside each other, around `inside`, each closed by `close`.
inline QString Nest(const QString& open, const QString& close, int count, const QString& inside = QStringLiteral("x")) {
    QString text;
    text.reserve((open.size() + close.size()) * count + inside.size());
    for (int i = 0; i < count; ++i) text += open;
    text += inside;
    for (int i = 0; i < count; ++i) text += close;
    return text;
}

// Levels enough to overflow the toolkit's stack without the bound.
inline constexpr int kDeep = 100000;

// Runs of 90 start tags, each followed by a processing instruction whose text holds 91 end tags.
inline QString InstructionsHoldingEndTags() {
    QString run;
    for (int i = 0; i < 45; ++i) run += QStringLiteral("<rdf:Bag><rdf:li>");
    run += QStringLiteral("<?q ");
    for (int i = 0; i < 45; ++i) run += QStringLiteral("</rdf:li></rdf:Bag>");
    run += QStringLiteral("</rdf:li> ?>");
    QString text;
    const int runs = kDeep / 90 + 1;
    for (int i = 0; i < runs; ++i) text += run;
    text += QStringLiteral("x");
    for (int i = 0; i < runs * 45; ++i) text += QStringLiteral("</rdf:li></rdf:Bag>");
    return Preset(text);
}

// Elements named U+4E2F: in UTF-16BE its second byte, 0x2F, stands just before ">" as in "/>".
inline QByteArray NamesEndingInSlashByte() {
    return Encoded(Preset(Nest(QStringLiteral("<\u4E2F>"), QStringLiteral("</\u4E2F>"), kDeep)), Encoding::Utf16BE);
}

// U+2200 in an attribute value: in UTF-16LE its second byte, 0x22, is a quote that never closes.
inline QByteArray ValuesHoldingQuoteByte() {
    return Encoded(Preset(Nest(QStringLiteral("<a v=\"\u2200\">"), QStringLiteral("</a>"), kDeep)), Encoding::Utf16LE);
}

// A comment that holds the end tag of the root before the nest.
inline QString CommentHoldingRootEnd() {
    return Preset(QStringLiteral("<!-- </x:xmpmeta> -->") + Bags(kDeep));
}

// A processing instruction that reads like a packet's trailer, inside the nest.
inline QString FakeTrailerInside() {
    return Preset(Nest(QStringLiteral("<rdf:Bag><rdf:li>"), QStringLiteral("</rdf:li></rdf:Bag>"), 10,
                       QStringLiteral("<?xpacket endX?>") + Bags(kDeep)));
}

// rdf:RDF alone, without x:xmpmeta or a packet header before it.
inline QString WithoutRoot() {
    return Preset(Bags(kDeep), false);
}

// A TIFF-based raw file ("II", one directory at 8) whose only entry, tag 700, holds `packet`.
inline QByteArray RawFile(const QByteArray& packet) {
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    auto le16 = [&tiff](quint16 v) { tiff.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto le32 = [&tiff](quint32 v) {
        for (int shift = 0; shift < 32; shift += 8) tiff.append(char((v >> shift) & 0xFF));
    };
    le16(1);
    le16(700);
    le16(7);  // UNDEFINED
    le32(quint32(packet.size()));
    le32(8 + 2 + 12 + 4);
    le32(0);  // no next directory
    return tiff + packet;
}

// A TIFF ("MM", big-endian, one directory at 8) whose only entry, tag 700, holds `packet`.
inline QByteArray BigEndianTiff(const QByteArray& packet) {
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    auto be16 = [&tiff](quint16 v) { tiff.append(char(v >> 8)).append(char(v & 0xFF)); };
    auto be32 = [&tiff](quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8) tiff.append(char((v >> shift) & 0xFF));
    };
    be16(1);
    be16(700);
    be16(1);  // BYTE
    be32(quint32(packet.size()));
    be32(8 + 2 + 12 + 4);
    be32(0);
    return tiff + packet;
}

// A PNG of one grey pixel whose iTXt chunk "XML:com.adobe.xmp" holds `packet`, uncompressed.
inline QByteArray Png(const QByteArray& packet) {
    const auto crc32 = [](const QByteArray& bytes) {
        quint32 crc = 0xFFFFFFFFu;
        for (char c : bytes) {
            crc ^= static_cast<unsigned char>(c);
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return crc ^ 0xFFFFFFFFu;
    };
    const auto be32 = [](quint32 v) {
        QByteArray out;
        for (int shift = 24; shift >= 0; shift -= 8) out.append(char((v >> shift) & 0xFF));
        return out;
    };
    const auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray typed = QByteArray(type) + data;
        return be32(quint32(data.size())) + typed + be32(crc32(typed));
    };
    const QByteArray header = be32(1) + be32(1) + QByteArray("\x08\x00\x00\x00\x00", 5);
    const QByteArray pixels("\x78\x01\x01\x02\x00\xFD\xFF\x00\x80\x00\x81\x00\x81", 13);  // zlib: filter 0, 0x80
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) +
           chunk("iTXt", QByteArray("XML:com.adobe.xmp\0\0\0\0\0", 22) + packet) + chunk("IDAT", pixels) +
           chunk("IEND", QByteArray());
}

// A JPEG whose main packet names extended XMP that holds `packet`, in chunks of at most 65,000
// bytes: the one place of a JPEG where a packet larger than a segment can stand.
inline QByteArray JpegWithExtendedXmp(const QByteArray& packet) {
    const QByteArray guid("0123456789ABCDEF0123456789ABCDEF");
    const QByteArray main =
        QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) +
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\" "
        "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" photoshop:City=\"Kiel\" xmpNote:HasExtendedXMP=\"" +
        guid + "\"/></rdf:RDF></x:xmpmeta>";
    const auto be16 = [](int v) { return QByteArray(1, char((v >> 8) & 0xFF)) + char(v & 0xFF); };
    const auto be32 = [](quint32 v) {
        QByteArray out;
        for (int shift = 24; shift >= 0; shift -= 8) out.append(char((v >> shift) & 0xFF));
        return out;
    };
    QByteArray jpeg("\xFF\xD8", 2);
    jpeg += QByteArray("\xFF\xE1", 2) + be16(int(main.size()) + 2) + main;
    constexpr int kChunk = 65000;
    for (int at = 0; at < packet.size(); at += kChunk) {
        const QByteArray data = packet.mid(at, kChunk);
        const QByteArray segment = QByteArray("http://ns.adobe.com/xmp/extension/\0", 35) + guid +
                                   be32(quint32(packet.size())) + be32(quint32(at)) + data;
        jpeg += QByteArray("\xFF\xE1", 2) + be16(int(segment.size()) + 2) + segment;
    }
    // A minimal scan: start of scan, one byte of data, end of image.
    jpeg += QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x00\xFF\xD9", 13);
    return jpeg;
}

}  // namespace DeepPackets
