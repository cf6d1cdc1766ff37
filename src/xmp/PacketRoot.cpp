#include "xmp/PacketRoot.h"

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QVector>
#include <QXmlStreamReader>
#include <algorithm>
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

bool IsRdf(const QXmlStreamReader& reader, QLatin1String name) {
    return reader.namespaceUri() == kRdfNamespace && reader.name() == name;
}

// Where the start tag that the reader has just read begins: the reader stands just after it, and no
// "<" stands inside a tag after its first character (attribute values cannot hold one).
qsizetype StartTagBegin(const QString& text, qsizetype tagEnd) {
    return text.lastIndexOf(QLatin1Char('<'), tagEnd - 1);
}

// Tags without their rdf:nodeID attribute (and the white space before it), whatever its prefix.
class AttributeRemover {
public:
    QString operator()(const QString& tag, const QString& qualifiedName) {
        if (qualifiedName.isEmpty()) return tag;
        if (qualifiedName != name_) {
            name_ = qualifiedName;
            pattern_.setPattern(QStringLiteral("\\s+") + QRegularExpression::escape(qualifiedName) +
                                QStringLiteral("\\s*=\\s*(\"[^\"]*\"|'[^']*')"));
        }
        QString result = tag;
        return result.remove(pattern_);
    }

private:
    QString name_;
    QRegularExpression pattern_;
};

// An empty-element tag ("<p .../>") as a start tag ("<p ...>").
QString AsStartTag(const QString& tag) {
    static const QRegularExpression selfClosing(QStringLiteral("\\s*/>$"));
    QString result = tag;
    if (result.contains(selfClosing)) result.replace(selfClosing, QStringLiteral(">"));
    return result;
}

struct Edit {
    qsizetype start = 0;
    qsizetype end = 0;
    QString replacement;
};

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
                rdfStart = StartTagBegin(text, skipped + static_cast<qsizetype>(reader.characterOffset()));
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

bool ShowsMetaRoot(QByteArrayView head, int characters) {
    using Encoding = QStringConverter::Encoding;
    const std::optional<Encoding> detected = QStringConverter::encodingForData(head, u'<');
    QString text;
    if (detected && *detected != Encoding::Utf8) {
        QStringDecoder decoder(*detected, QStringConverter::Flag::ConvertInitialBom);
        text = decoder.decode(head);
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    } else {
        // The markup is ASCII; the bytes before it are counted as they stand, and a NUL ends the text.
        const qsizetype nul = head.indexOf('\0');
        text = QString::fromLatin1(nul < 0 ? head : head.first(nul));
    }
    static const QRegularExpression root(QStringLiteral("<([A-Za-z_][A-Za-z0-9._-]*:)?x[am]pmeta(?![A-Za-z0-9._:-])"));
    if (text.left(characters).contains(root)) return true;
    // A longer prolog (comments, processing instructions) is passed over when it ends in `head`.
    qsizetype at = 0;
    for (;;) {
        while (at < text.size() && text.at(at).isSpace()) ++at;
        qsizetype end = -1;
        if (text.mid(at, 2) == QLatin1String("<?")) {
            end = text.indexOf(QLatin1String("?>"), at + 2);
            if (end >= 0) end += 2;
        } else if (text.mid(at, 4) == QLatin1String("<!--")) {
            end = text.indexOf(QLatin1String("-->"), at + 4);
            if (end >= 0) end += 3;
        } else {
            break;
        }
        if (end < 0) return false;
        at = end;
    }
    return root.match(text, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
        .hasMatch();
}

NodesOutcome ResolveTopLevelNodes(QByteArrayView packet, QByteArray& rewritten) {
    const std::optional<DecodedPacket> decoded = DecodeExactly(packet);
    if (!decoded) return NodesOutcome::Unchanged;
    const QString& text = decoded->text;
    const qsizetype skipped = text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    // Control characters (an xpacket header may hold one) stop the reader; the same number of
    // spaces keeps every offset.
    QString readable = text.mid(skipped);
    for (QChar& c : readable)
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') c = u' ';

    struct Container {
        qsizetype start, end;
        QString nodeId;
        QString nodeIdName;
    };
    struct Reference {
        qsizetype start, tagEnd, end;
        QString qualifiedName;
        QString nodeId;
        QString nodeIdName;
    };
    struct Open {
        qsizetype start;
        qsizetype tagEnd;
        QString qualifiedName;
        QString nodeId;
        QString nodeIdName;
        bool hasContent = false;
    };
    QVector<Container> containers;
    QVector<Reference> references;
    QVector<Edit> edits;
    QVector<Open> open;
    QString rdfPrefix;
    qsizetype rdfDepth = -1;  // depth of the first rdf:RDF; -1 before it, -2 after it
    bool typedNodes = false;

    QXmlStreamReader reader(readable);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (!open.isEmpty()) open.last().hasContent = true;
            const qsizetype tagEnd = skipped + static_cast<qsizetype>(reader.characterOffset());
            const qsizetype start = StartTagBegin(text, tagEnd);
            if (start < skipped) return NodesOutcome::Unchanged;
            Open element{start, tagEnd, reader.qualifiedName().toString(), {}, {}};
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                if (attribute.namespaceUri() == kRdfNamespace && attribute.name() == QLatin1String("nodeID")) {
                    element.nodeId = attribute.value().toString();
                    element.nodeIdName = attribute.qualifiedName().toString();
                }
            }
            if (rdfDepth == -1 && IsRdf(reader, QLatin1String("RDF"))) {
                rdfDepth = open.size();
                rdfPrefix = reader.prefix().toString();
            } else if (rdfDepth >= 0 && open.size() == rdfDepth + 1 && !IsRdf(reader, QLatin1String("Description"))) {
                typedNodes = true;
            }
            open.append(element);
        } else if (token == QXmlStreamReader::Characters) {
            if (!open.isEmpty() && !reader.isWhitespace()) open.last().hasContent = true;
        } else if (token == QXmlStreamReader::EndElement) {
            if (open.isEmpty()) break;
            const Open element = open.takeLast();
            const qsizetype end = skipped + static_cast<qsizetype>(reader.characterOffset());
            if (rdfDepth >= 0 && open.size() == rdfDepth) {
                rdfDepth = -2;  // only the first rdf:RDF counts
            } else if (rdfDepth >= 0 && open.size() == rdfDepth + 1) {
                const bool isDescription =
                    reader.namespaceUri() == kRdfNamespace && reader.name() == QLatin1String("Description");
                const bool isContainer =
                    reader.namespaceUri() == kRdfNamespace &&
                    (reader.name() == QLatin1String("Bag") || reader.name() == QLatin1String("Seq") ||
                     reader.name() == QLatin1String("Alt"));
                if (isContainer) {
                    containers.append({element.start, end, element.nodeId, element.nodeIdName});
                    edits.append({element.start, end, QString()});
                } else if (!isDescription) {
                    // A typed node reads as a description of the same resource.
                    const QString description = rdfPrefix.isEmpty() ? QStringLiteral("Description")
                                                                    : rdfPrefix + QStringLiteral(":Description");
                    const qsizetype nameEnd = element.start + 1 + element.qualifiedName.size();
                    edits.append({element.start + 1, nameEnd, description});
                    if (end > element.tagEnd) {
                        const qsizetype endTag = text.lastIndexOf(QLatin1Char('<'), end - 1);
                        edits.append({endTag, end, QStringLiteral("</") + description + QLatin1Char('>')});
                    }
                }
            } else if (rdfDepth >= 0 && open.size() > rdfDepth + 1 && !element.nodeId.isEmpty() &&
                       !element.hasContent) {
                references.append(
                    {element.start, element.tagEnd, end, element.qualifiedName, element.nodeId, element.nodeIdName});
            }
        }
    }
    if (reader.hasError() || !typedNodes) return NodesOutcome::Unchanged;

    // Containers stand side by side at the top level, in document order.
    QHash<QString, qsizetype> containerNamed;
    for (qsizetype i = containers.size() - 1; i >= 0; --i)
        if (!containers[i].nodeId.isEmpty()) containerNamed.insert(containers[i].nodeId, i);
    // Each container copied into place adds to the packet; a packet that names one container from
    // many places would grow without bound, and is read without them.
    qsizetype added = 0;
    AttributeRemover withoutNodeId;
    for (const Reference& reference : references) {
        // A reference inside a container that is moved elsewhere goes with it, as it stands.
        const auto after = std::upper_bound(containers.begin(), containers.end(), reference.start,
                                            [](qsizetype at, const Container& c) { return at < c.start; });
        if (after != containers.begin() && reference.end <= std::prev(after)->end) continue;
        const auto named = containerNamed.constFind(reference.nodeId);
        if (named == containerNamed.cend()) continue;
        const Container& container = containers[*named];
        added += container.end - container.start;
        if (added > text.size()) return NodesOutcome::Unchanged;
        const QString startTag = AsStartTag(
            withoutNodeId(text.mid(reference.start, reference.tagEnd - reference.start), reference.nodeIdName));
        const qsizetype containerTagEnd = text.indexOf(QLatin1Char('>'), container.start) + 1;
        const QString containerTag = text.mid(container.start, containerTagEnd - container.start);
        QString replacement = startTag + withoutNodeId(containerTag, container.nodeIdName);
        replacement += QStringView(text).mid(containerTagEnd, container.end - containerTagEnd);
        replacement += QStringLiteral("</") + reference.qualifiedName + QLatin1Char('>');
        edits.append({reference.start, reference.end, std::move(replacement)});
    }

    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
    QString result;
    result.reserve(text.size() + added);
    qsizetype copied = 0;
    for (const Edit& edit : edits) {
        result += QStringView(text).mid(copied, edit.start - copied);
        result += edit.replacement;
        copied = edit.end;
    }
    result += QStringView(text).mid(copied);
    QStringEncoder encoder(decoded->encoding, QStringConverter::Flag::Stateless);
    rewritten = encoder.encode(result);
    return encoder.hasError() ? NodesOutcome::Unchanged : NodesOutcome::Rewritten;
}

}  // namespace PacketRoot
