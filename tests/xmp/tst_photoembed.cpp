// Tests of writing metadata into photos: each kind written and read back by exiftool and by our
// reader, the image data and EXIF kept byte for byte, foreign XMP kept, the IIM block kept in step
// under a matching digest, the EXIF description, artist and copyright following the new values, a
// packet too large for one JPEG segment, damaged and hostile input, and a full disk.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include "xmp/ExifTexts.h"
#include "xmp/PhotoEmbed.h"
#include "xmp/PhotoLayout.h"
#include "xmp/PhotoReader.h"
#include "xmp/XmpToolkit.h"

namespace {

const QString kPhotos = QStringLiteral(CAPTORIA_TEST_DATA "/xmp/photos/");

constexpr char kPhotoshop[] = "http://ns.adobe.com/photoshop/1.0/";
constexpr char kXmpBasic[] = "http://ns.adobe.com/xap/1.0/";
constexpr char kCameraRaw[] = "http://ns.adobe.com/camera-raw-settings/1.0/";
constexpr char kStudio[] = "http://example.com/ns/studio/1.0/";
constexpr char kDc[] = "http://purl.org/dc/elements/1.1/";
constexpr QByteArrayView kXmpSignature("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr QByteArrayView kExtendedSignature("http://ns.adobe.com/xmp/extension/\0", 35);

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// One JPEG segment before the image data, or one PNG chunk, whole.
struct Piece {
    QByteArray kind;  // "E1", "ED"... for a JPEG marker; the chunk type for PNG
    QByteArray bytes;
};

// The segments of a JPEG up to SOS, and what follows from SOS on.
QList<Piece> JpegSegments(const QByteArray& jpeg, QByteArray& image) {
    QList<Piece> out;
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size() && static_cast<quint8>(jpeg[pos]) == 0xFF) {
        const auto marker = static_cast<quint8>(jpeg[pos + 1]);
        if (marker == 0xDA) break;
        const qsizetype length = qFromBigEndian<quint16>(jpeg.constData() + pos + 2);
        out.append(Piece{QByteArray::number(marker, 16).toUpper(), jpeg.mid(pos, 2 + length)});
        pos += 2 + length;
    }
    image = jpeg.mid(pos);
    return out;
}

QList<Piece> PngChunks(const QByteArray& png) {
    QList<Piece> out;
    qsizetype pos = 8;
    while (pos + 12 <= png.size()) {
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + pos);
        out.append(Piece{png.mid(pos + 4, 4), png.mid(pos, 12 + length)});
        pos += 12 + length;
    }
    return out;
}

bool IsMetadataSegment(const Piece& p) {
    const QByteArrayView data = QByteArrayView(p.bytes).sliced(4);
    return p.kind == "ED" ||
           (p.kind == "E1" && (data.startsWith(kXmpSignature) || data.startsWith(kExtendedSignature)));
}

// A PNG chunk with a packet: the standard one, or the raw profile ImageMagick writes.
bool IsPngPacket(const Piece& p) {
    const QByteArray data = p.bytes.mid(8);
    return (p.kind == "iTXt" && data.startsWith("XML:com.adobe.xmp")) ||
           ((p.kind == "zTXt" || p.kind == "tEXt" || p.kind == "iTXt") && data.startsWith("Raw profile type xmp"));
}

QList<QByteArray> Kept(const QList<Piece>& pieces, bool png) {
    QList<QByteArray> out;
    for (const Piece& p : pieces) {
        const bool xmp = png ? IsPngPacket(p) : IsMetadataSegment(p);
        if (!xmp) out.append(p.bytes);
    }
    return out;
}

bool HaveExiftool() {
    return !QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty();
}

// exiftool's JSON of one file, SourceFile left out.
QJsonObject Exiftool(const QStringList& arguments, const QString& path) {
    QProcess process;
    process.start(QStringLiteral("exiftool"), QStringList{QStringLiteral("-j")} + arguments + QStringList{path});
    if (!process.waitForFinished(60000)) return {};
    QJsonObject object = QJsonDocument::fromJson(process.readAllStandardOutput()).array().first().toObject();
    object.remove(QStringLiteral("SourceFile"));
    return object;
}

// The problems exiftool's validation finds in a file, one a line, without the count.
QSet<QString> Complaints(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("exiftool"), {QStringLiteral("-validate"), QStringLiteral("-warning"),
                                               QStringLiteral("-a"), QStringLiteral("-s3"), path});
    QSet<QString> out;
    if (!process.waitForFinished(60000)) return {QStringLiteral("exiftool did not finish")};
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (!line.isEmpty() && line != QLatin1String("OK") && !line.front().isDigit()) out.insert(line);
    }
    return out;
}

// ImageMagick's hash of the decoded pixels; a DNG is decoded as the TIFF it is.
QByteArray PixelHash(const QString& path) {
    QProcess process;
    const QString input = path.endsWith(QLatin1String(".dng")) ? QStringLiteral("tiff:") + path : path;
    process.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%#"), input});
    return process.waitForFinished(60000) && process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray();
}

QByteArray Property(const XmpMeta& meta, const char* schema, const char* path) {
    QByteArray value;
    meta.GetProperty(schema, path, value);
    return value;
}

// Writes the photo `embed` opened, with `meta`, to a new file `out`; errno as WriteTo left it.
bool WriteOpened(PhotoEmbed& embed, const XmpMeta& meta, const QString& out, int flags = 0) {
    const int fd = ::open(QFile::encodeName(out).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | flags, 0644);
    if (fd < 0) return false;
    const bool written = embed.WriteTo(fd, meta);
    const int error = errno;
    const bool closed = ::close(fd) == 0;
    errno = error;
    return written && closed;
}

// Opens `path`, lets `edit` change its metadata and writes the photo to `out`.
bool Rewrite(const QString& path, const QString& out, const std::function<void(XmpMeta&)>& edit) {
    PhotoEmbed embed;
    XmpMeta meta;
    if (embed.Open(path, meta) != PhotoEmbed::Result::Ok) return false;
    edit(meta);
    return WriteOpened(embed, meta, out);
}

// The first directory holding a photo's EXIF texts, as stored; empty when it has none.
TiffMetadata ExifDirectory(const QString& path) {
    TiffMetadata directory;
    qint64 size = 0;
    const int fd = PhotoLayout::OpenRegular(path, size);
    if (fd < 0) return directory;
    const PhotoBytes bytes(fd, size);
    PhotoLayout::Parts parts;
    if (!PhotoLayout::Read(bytes, parts) || !ExifTexts::ReadDirectory(bytes, parts, directory))
        directory = TiffMetadata();
    ::close(fd);
    return directory;
}

quint16 TagAt(const TiffMetadata& directory, qint64 at) {
    const char* entry = directory.entries.constData() + at;
    return directory.bigEndian ? qFromBigEndian<quint16>(entry) : qFromLittleEndian<quint16>(entry);
}

QSet<quint16> TagsOf(const TiffMetadata& directory) {
    QSet<quint16> tags;
    for (qint64 at = 0; at + 12 <= directory.entries.size(); at += 12) tags.insert(TagAt(directory, at));
    return tags;
}

// A JPEG's EXIF segment, whole.
QByteArray ExifSegment(const QByteArray& jpeg) {
    QByteArray image;
    for (const Piece& p : JpegSegments(jpeg, image)) {
        if (p.kind == "E1" && p.bytes.mid(4).startsWith(QByteArrayView("Exif\0\0", 6))) return p.bytes;
    }
    return {};
}

// The values the EXIF texts stand for; an empty one is removed.
void SetTexts(XmpMeta& meta, const QByteArrayList& creators, const QByteArray& description, const QByteArray& rights) {
    meta.DeleteProperty(kDc, "dc:creator");
    for (const QByteArray& creator : creators)
        meta.AppendArrayItem(kDc, "dc:creator", XMP_PROP_ARRAY_IS_ORDERED, creator.constData());
    meta.DeleteProperty(kDc, "dc:description");
    if (!description.isEmpty())
        meta.SetLocalizedText(kDc, "dc:description", "x-default", "x-default", description.constData());
    meta.DeleteProperty(kDc, "dc:rights");
    if (!rights.isEmpty()) meta.SetLocalizedText(kDc, "dc:rights", "x-default", "x-default", rights.constData());
}

void NewValues(XmpMeta& meta) {
    meta.SetProperty(kPhotoshop, "photoshop:Headline", "New headline");
    meta.SetProperty(kPhotoshop, "photoshop:City",
                     "L\xC3\xBC"
                     "beck");
}

}  // namespace

class TestPhotoEmbed : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void writesEachKind_data();
    void writesEachKind();
    void largePacketGoesToExtendedXmp();
    void iimValuesReachTheNewPacket();
    void exifTextsFollowTheValues_data();
    void exifTextsFollowTheValues();
    void exifSegmentAtItsLimit_data();
    void exifSegmentAtItsLimit();
    void multiPictureIndexFollowsItsImages_data();
    void multiPictureIndexFollowsItsImages();
    void largeResourceBlockIsSplitAgain();
    void damagedPhotosAreRefused_data();
    void damagedPhotosAreRefused();
    void failedWriteReportsItsError();
    void copiesAlikeWithoutTheKernel_data();
    void copiesAlikeWithoutTheKernel();

private:
    XmpToolkit::Session session_;
    QTemporaryDir dir_;
};

void TestPhotoEmbed::writesEachKind_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("foreign");  // carries xmp:Rating, crs: and a namespace of its own
    QTest::addColumn<bool>("iim");

    QTest::newRow("JPEG, XMP, EXIF, IIM and digest") << "embed-rich.jpg" << true << true;
    QTest::newRow("TIFF, IIM as LONG, no digest") << "embed-rich.tif" << true << true;
    QTest::newRow("DNG, big-endian") << "embed-rich.dng" << true << true;
    QTest::newRow("PNG, XMP after the image data") << "embed-rich.png" << true << false;
    QTest::newRow("PNG, XMP as ImageMagick keeps it") << "im-raw-profile.png" << true << false;
    QTest::newRow("JPEG without metadata") << "none.jpg" << false << false;
    QTest::newRow("JPEG with EXIF only") << "exif-only.jpg" << false << false;
    QTest::newRow("JPEG with IIM only") << "iim-only.jpg" << false << true;
    QTest::newRow("TIFF without metadata") << "none.tif" << false << false;
    QTest::newRow("TIFF with EXIF texts only") << "exif-only.tif" << false << false;
    QTest::newRow("TIFF with IIM only") << "iim-only.tif" << false << true;
    QTest::newRow("PNG without metadata") << "none.png" << false << false;
}

void TestPhotoEmbed::writesEachKind() {
    QFETCH(QString, name);
    QFETCH(bool, foreign);
    QFETCH(bool, iim);
    const QString in = kPhotos + name;
    const QString out = dir_.filePath(QStringLiteral("out-") + name);
    const QByteArray before = ReadAll(in);
    QVERIFY(!before.isEmpty());

    PhotoEmbed embed;
    XmpMeta opened;
    QCOMPARE(embed.Open(in, opened), PhotoEmbed::Result::Ok);
    QCOMPARE(embed.HasIim(), iim);
    QVERIFY(Rewrite(in, out, NewValues));
    const QByteArray after = ReadAll(out);

    // Our reader sees the new values and every foreign property as it was.
    XmpMeta read;
    QCOMPARE(PhotoReader::Read(out, read), PhotoReader::Result::Read);
    QCOMPARE(Property(read, kPhotoshop, "photoshop:Headline"), QByteArray("New headline"));
    QCOMPARE(Property(read, kPhotoshop, "photoshop:City"), QByteArray("L\xC3\xBC"
                                                                      "beck"));
    if (foreign) {
        QCOMPARE(Property(read, kXmpBasic, "xmp:Rating"), QByteArray("4"));
        QCOMPARE(Property(read, kCameraRaw, "crs:Exposure2012"), QByteArray("+0.35"));
        XmpToolkit::RegisterNamespace(kStudio, "studio");
        QCOMPARE(Property(read, kStudio, "studio:Shoot"), QByteArray("Harbour series"));
    }

    // The image data and everything outside the metadata, byte for byte.
    if (name.endsWith(QLatin1String(".jpg"))) {
        QByteArray imageBefore;
        QByteArray imageAfter;
        const QList<Piece> segmentsBefore = JpegSegments(before, imageBefore);
        const QList<Piece> segmentsAfter = JpegSegments(after, imageAfter);
        QCOMPARE(imageAfter, imageBefore);
        QCOMPARE(Kept(segmentsAfter, false), Kept(segmentsBefore, false));
        // A JPEG without IIM gets no IIM.
        const auto photoshop = [](const QList<Piece>& s) {
            return std::count_if(s.begin(), s.end(), [](const Piece& p) { return p.kind == "ED"; });
        };
        if (!iim) QCOMPARE(photoshop(segmentsAfter), photoshop(segmentsBefore));
        // The packet stands where the old one stood, or after the JFIF and EXIF segments.
        const auto xmpIndex = [](const QList<Piece>& s) {
            for (int i = 0; i < s.size(); ++i) {
                if (s[i].kind == "E1" && s[i].bytes.mid(4).startsWith(kXmpSignature)) return i;
            }
            return -1;
        };
        int expected = xmpIndex(segmentsBefore);
        if (expected < 0) {
            expected = 0;
            while (segmentsBefore[expected].kind == "E0" || segmentsBefore[expected].bytes.mid(4).startsWith("Exif"))
                ++expected;
        }
        QCOMPARE(xmpIndex(segmentsAfter), expected);
    } else if (name.endsWith(QLatin1String(".png"))) {
        QCOMPARE(Kept(PngChunks(after), true), Kept(PngChunks(before), true));
        // One packet, the standard one, where the old one stood, or right after IHDR.
        const auto xmpIndex = [](const QList<Piece>& chunks) {
            for (int i = 0; i < chunks.size(); ++i) {
                if (IsPngPacket(chunks[i])) return i;
            }
            return -1;
        };
        const QList<Piece> chunks = PngChunks(after);
        const int old = xmpIndex(PngChunks(before));
        const int now = xmpIndex(chunks);
        QCOMPARE(now, old < 0 ? 1 : old);
        QVERIFY(chunks[now].bytes.mid(8).startsWith("XML:com.adobe.xmp"));
        QCOMPARE(std::count_if(chunks.begin(), chunks.end(), IsPngPacket), 1);
    } else {
        // Nothing moves: the whole old file follows the header, the new parts after it.
        QCOMPARE(after.mid(8, before.size() - 8), before.mid(8));
        QCOMPARE(after.left(4), before.left(4));
    }
    const QByteArray pixels = PixelHash(in);
    if (!pixels.isEmpty()) QCOMPARE(PixelHash(out), pixels);

    if (!HaveExiftool()) QSKIP("exiftool is not installed");
    const QStringList tags{QStringLiteral("-G1"),         QStringLiteral("-n"),
                           QStringLiteral("-XMP:all"),    QStringLiteral("-IPTC:all"),
                           QStringLiteral("-IPTCDigest"), QStringLiteral("-CurrentIPTCDigest"),
                           QStringLiteral("-Warning"),    QStringLiteral("-Error")};
    const QJsonObject was = Exiftool(tags, in);
    const QJsonObject now = Exiftool(tags, out);
    QVERIFY2(!now.contains(QStringLiteral("ExifTool:Warning")) || was.contains(QStringLiteral("ExifTool:Warning")),
             qPrintable(now.value(QStringLiteral("ExifTool:Warning")).toString()));
    QVERIFY(!now.contains(QStringLiteral("ExifTool:Error")));
    QCOMPARE(now.value(QStringLiteral("XMP-photoshop:Headline")).toString(), QStringLiteral("New headline"));
    QCOMPARE(now.value(QStringLiteral("XMP-photoshop:City")).toString(), QString::fromUtf8("L\xC3\xBC"
                                                                                           "beck"));
    if (foreign) {
        for (const char* key : {"XMP-xmp:Rating", "XMP-crs:Exposure2012", "XMP-studio:Shoot"})
            QCOMPARE(now.value(QLatin1String(key)), was.value(QLatin1String(key)));
    }
    // exiftool's validation finds nothing the photo did not have already.
    const QSet<QString> complaints = Complaints(out) - Complaints(in);
    QVERIFY2(complaints.isEmpty(), qPrintable(QStringList(complaints.values()).join(QLatin1String("; "))));
    // The EXIF as exiftool decodes it, every tag and value.
    const QStringList exif{QStringLiteral("-G1"), QStringLiteral("-n"), QStringLiteral("-EXIF:all")};
    QCOMPARE(Exiftool(exif, out), Exiftool(exif, in));

    // The IIM in step: its digest is the new block's, and it says what the packet says, so a reader
    // of either sees the same values.
    if (iim) {
        QVERIFY(now.contains(QStringLiteral("File:CurrentIPTCDigest")));
        QCOMPARE(now.value(QStringLiteral("Photoshop:IPTCDigest")),
                 now.value(QStringLiteral("File:CurrentIPTCDigest")));
        QCOMPARE(now.value(QStringLiteral("IPTC:Headline")).toString(), QStringLiteral("New headline"));
        QCOMPARE(now.value(QStringLiteral("IPTC:City")).toString(), QString::fromUtf8("L\xC3\xBC"
                                                                                      "beck"));
        QCOMPARE(now.value(QStringLiteral("IPTC:Keywords")), now.value(QStringLiteral("XMP-dc:Subject")));
    } else {
        QVERIFY(!now.contains(QStringLiteral("Photoshop:IPTCDigest")));
        QVERIFY(!now.contains(QStringLiteral("File:CurrentIPTCDigest")));
    }

    // What we wrote opens again, and a JPEG or PNG written again unchanged comes out the same (a
    // TIFF grows by a directory each time, by design). A packet first made from the EXIF texts
    // declares its namespaces in the order they were added, which its next parse orders otherwise:
    // from its second writing on it stays as it is.
    QString settled = out;
    if (name.startsWith(QLatin1String("exif-only"))) {
        settled = out + QStringLiteral(".settled");
        QVERIFY(Rewrite(out, settled, [](XmpMeta&) {}));
    }
    const QString again = settled + QStringLiteral(".again");
    QVERIFY(Rewrite(settled, again, [](XmpMeta&) {}));
    if (!name.endsWith(QLatin1String(".tif")) && !name.endsWith(QLatin1String(".dng")))
        QCOMPARE(ReadAll(again), ReadAll(settled));
}

void TestPhotoEmbed::largePacketGoesToExtendedXmp() {
    const QString in = kPhotos + QStringLiteral("embed-rich.jpg");
    const QString big = dir_.filePath(QStringLiteral("big.jpg"));
    // 150 KB of history and 60 KB of keywords: neither fits beside the rest in one segment.
    QByteArray history;
    for (int i = 0; i < 3000; ++i) history += "Step " + QByteArray::number(i) + ": levels adjusted on layer 1. ";
    {
        PhotoEmbed embed;
        XmpMeta meta;
        QCOMPARE(embed.Open(in, meta), PhotoEmbed::Result::Ok);
        NewValues(meta);
        meta.SetProperty(kPhotoshop, "photoshop:History", history.constData());
        for (int i = 0; i < 900; ++i)
            meta.AppendArrayItem(
                kDc, "dc:subject", XMP_PROP_ARRAY_IS_UNORDERED,
                ("keyword " + QByteArray::number(i) + " of a list that needs a segment of its own").constData());
        QVERIFY(WriteOpened(embed, meta, big));
        // The split works on copies: the caller's metadata is as it was.
        QCOMPARE(Property(meta, kPhotoshop, "photoshop:History"), history);
        QCOMPARE(meta.ArrayItemValues(kDc, "dc:subject").size(), 900);
        QCOMPARE(Property(meta, kCameraRaw, "crs:Exposure2012"), QByteArray("+0.35"));
    }

    // One standard packet within the limit naming the MD5 of the extended one, which the chunks
    // carry whole, each with the full length and its offset.
    QByteArray image;
    QByteArray standard;
    QByteArray extended;
    QByteArray guid;
    quint32 fullLength = 0;
    for (const Piece& p : JpegSegments(ReadAll(big), image)) {
        const QByteArray data = p.bytes.mid(4);
        if (data.startsWith(kXmpSignature)) {
            QVERIFY(standard.isEmpty());
            standard = data.mid(kXmpSignature.size());
        } else if (data.startsWith(kExtendedSignature)) {
            const QByteArray head = data.mid(kExtendedSignature.size(), 40);
            if (guid.isEmpty()) guid = head.left(32);
            QCOMPARE(head.left(32), guid);
            QCOMPARE(qFromBigEndian<quint32>(head.constData() + 36), quint32(extended.size()));
            fullLength = qFromBigEndian<quint32>(head.constData() + 32);
            extended += data.mid(kExtendedSignature.size() + 40);
            QVERIFY(data.size() - kExtendedSignature.size() - 40 <= 65400);
        }
    }
    QCOMPARE(fullLength, quint32(extended.size()));
    QVERIFY(standard.size() + kXmpSignature.size() <= 65502);
    QVERIFY(standard.contains("<?xpacket end=\"w\"?>"));
    QCOMPARE(guid, QCryptographicHash::hash(extended, QCryptographicHash::Md5).toHex().toUpper());
    QVERIFY(standard.contains("HasExtendedXMP"));
    QVERIFY(standard.contains(guid));
    QVERIFY(extended.contains("levels adjusted"));

    XmpMeta read;
    QCOMPARE(PhotoReader::Read(big, read), PhotoReader::Result::Read);
    QCOMPARE(Property(read, kPhotoshop, "photoshop:History"), history);
    QCOMPARE(read.ArrayItemValues(kDc, "dc:subject").size(), 900);
    QCOMPARE(Property(read, kCameraRaw, "crs:Exposure2012"), QByteArray("+0.35"));
    QCOMPARE(Property(read, kPhotoshop, "photoshop:Headline"), QByteArray("New headline"));
    QCOMPARE(Property(read, kXmpBasic, "xmp:Rating"), QByteArray("4"));

    // Written again small, the old extended chunks go.
    const QString small = dir_.filePath(QStringLiteral("small.jpg"));
    QVERIFY(Rewrite(big, small, [&](XmpMeta& meta) {
        // Open read the extended packet in.
        QCOMPARE(Property(meta, kPhotoshop, "photoshop:History"), history);
        meta.DeleteProperty(kPhotoshop, "photoshop:History");
        meta.DeleteProperty(kDc, "dc:subject");
    }));
    const QByteArray smallBytes = ReadAll(small);
    QVERIFY(!smallBytes.contains(QByteArray(kExtendedSignature.data(), kExtendedSignature.size())));
    QVERIFY(!smallBytes.contains("HasExtendedXMP"));
    XmpMeta readSmall;
    QCOMPARE(PhotoReader::Read(small, readSmall), PhotoReader::Result::Read);
    QCOMPARE(Property(readSmall, kPhotoshop, "photoshop:Headline"), QByteArray("New headline"));

    if (!HaveExiftool()) QSKIP("exiftool is not installed");
    const QJsonObject now =
        Exiftool({QStringLiteral("-G1"), QStringLiteral("-XMP:all"), QStringLiteral("-Warning")}, big);
    QVERIFY2(!now.contains(QStringLiteral("ExifTool:Warning")),
             qPrintable(now.value(QStringLiteral("ExifTool:Warning")).toString()));
    QCOMPARE(now.value(QStringLiteral("XMP-photoshop:History")).toString().toUtf8(), history);
    QCOMPARE(now.value(QStringLiteral("XMP-dc:Subject")).toArray().size(), 900);
    QCOMPARE(now.value(QStringLiteral("XMP-photoshop:Headline")).toString(), QStringLiteral("New headline"));
}

void TestPhotoEmbed::iimValuesReachTheNewPacket() {
    // The IIM is newer than the XMP (the digest does not match): its values win, so the packet
    // written carries what readers of the IIM saw, and the values the preset does not set stay so.
    const QString out = dir_.filePath(QStringLiteral("stale.jpg"));
    QVERIFY(Rewrite(kPhotos + QStringLiteral("iim-stale-digest.jpg"), out, [](XmpMeta& meta) {
        QCOMPARE(Property(meta, kPhotoshop, "photoshop:Headline"), QByteArray("IIM headline"));
        meta.SetProperty(kPhotoshop, "photoshop:City", "Kiel");
    }));
    XmpMeta read;
    QCOMPARE(PhotoReader::Read(out, read), PhotoReader::Result::Read);
    QCOMPARE(Property(read, kPhotoshop, "photoshop:Headline"), QByteArray("IIM headline"));
    QCOMPARE(Property(read, kPhotoshop, "photoshop:City"), QByteArray("Kiel"));
    if (!HaveExiftool()) QSKIP("exiftool is not installed");
    const QJsonObject now = Exiftool({QStringLiteral("-G1"), QStringLiteral("-XMP:all"), QStringLiteral("-IPTCDigest"),
                                      QStringLiteral("-CurrentIPTCDigest")},
                                     out);
    QCOMPARE(now.value(QStringLiteral("XMP-photoshop:Headline")).toString(), QStringLiteral("IIM headline"));
    QCOMPARE(now.value(QStringLiteral("Photoshop:IPTCDigest")), now.value(QStringLiteral("File:CurrentIPTCDigest")));
}

void TestPhotoEmbed::exifTextsFollowTheValues_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArrayList>("creators");
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<QByteArray>("rights");
    // The texts the photo's tags hold afterwards, without their last NUL; a null one for a tag it lacks.
    QTest::addColumn<QByteArray>("artistTag");
    QTest::addColumn<QByteArray>("descriptionTag");
    QTest::addColumn<QByteArray>("copyrightTag");

    const QByteArrayList creators{"Bo Li", "Zo\xC3\xAB Example"};
    const QByteArray artist("Bo Li; Zo\xC3\xAB Example");
    const QByteArray description("Boats leaving the harbour at dawn");
    const QByteArray rights("\xC2\xA9 2026 Example Agency");
    const QByteArray camera("OLYMPUS DIGITAL CAMERA");
    for (const char* name :
         {"exif-texts.jpg", "exif-texts-le.jpg", "exif-texts.tif", "exif-texts.dng", "exif-texts.png"}) {
        QTest::addRow("%s", name) << name << creators << description << rights << artist << description << rights;
        // 4 bytes or less with the NUL lie inside the entry; a value the metadata lacks leaves its tag.
        QTest::addRow("%s, short texts", name)
            << name << QByteArrayList{"Ida"} << QByteArray() << QByteArray("\xC2\xA9") << QByteArray("Ida") << camera
            << QByteArray("\xC2\xA9");
    }
    QTest::newRow("JPEG, the values it holds")
        << "exif-texts.jpg" << QByteArrayList{"Ann Example"} << camera << QByteArray("Example Agency")
        << QByteArray("Ann Example") << camera << QByteArray("Example Agency");
    // The editor's copyright after the photographer's and its NUL is kept.
    QTest::newRow("JPEG, copyright with an editor's") << "exif-editor.jpg" << creators << description << rights
                                                      << artist << QByteArray() << rights + '\0' + "Ed Itor";
    QTest::newRow("JPEG with an Artist only")
        << "embed-rich.jpg" << creators << description << rights << artist << QByteArray() << QByteArray();
    QTest::newRow("TIFF without the tags")
        << "none.tif" << creators << description << rights << QByteArray() << QByteArray() << QByteArray();
}

void TestPhotoEmbed::exifTextsFollowTheValues() {
    QFETCH(QString, name);
    QFETCH(QByteArrayList, creators);
    QFETCH(QByteArray, description);
    QFETCH(QByteArray, rights);
    QFETCH(QByteArray, artistTag);
    QFETCH(QByteArray, descriptionTag);
    QFETCH(QByteArray, copyrightTag);
    const QString in = kPhotos + name;
    const QString out = dir_.filePath(QStringLiteral("texts-%1-%2").arg(QTest::currentDataTag()).arg(name));
    QVERIFY(Rewrite(in, out, [&](XmpMeta& meta) { SetTexts(meta, creators, description, rights); }));

    // Each tag the photo has holds the new text as written, UTF-8 with its NUL; no tag is added.
    const TiffMetadata was = ExifDirectory(in);
    const TiffMetadata now = ExifDirectory(out);
    const auto expect = [](const QByteArray& text) { return text.isNull() ? QByteArray() : text + '\0'; };
    QCOMPARE(now.artist, expect(artistTag));
    QCOMPARE(now.description, expect(descriptionTag));
    QCOMPARE(now.copyright, expect(copyrightTag));
    QCOMPARE(TagsOf(now) - QSet<quint16>{700}, TagsOf(was) - QSet<quint16>{700});

    // Every byte of the EXIF block outside the entries of the three tags stays where it was: the
    // other directories, the thumbnail and the maker note keep their offsets. A TIFF keeps the
    // whole old file.
    const QByteArray before = ReadAll(in);
    const QByteArray after = ReadAll(out);
    const bool png = name.endsWith(QLatin1String(".png"));
    if (name.endsWith(QLatin1String(".jpg")) || png) {
        // A JPEG's segment after its signature, a PNG's eXIf data.
        const auto exifBlock = [png](const QByteArray& photo) {
            if (!png) return ExifSegment(photo).mid(10);
            for (const Piece& chunk : PngChunks(photo))
                if (chunk.kind == "eXIf") return chunk.bytes.mid(8, chunk.bytes.size() - 12);
            return QByteArray();
        };
        QByteArray oldBlock = exifBlock(before);
        QByteArray newBlock = exifBlock(after);
        QVERIFY(!oldBlock.isEmpty() && !newBlock.isEmpty());
        const bool same = ExifTexts::Decoded(was.artist) == artistTag &&
                          ExifTexts::Decoded(was.description) == descriptionTag &&
                          ExifTexts::Decoded(was.copyright) == copyrightTag;
        if (same) QCOMPARE(newBlock, oldBlock);
        QVERIFY(newBlock.size() >= oldBlock.size());
        for (qint64 at = 0; at < was.entries.size(); at += 12) {
            const quint16 tag = TagAt(was, at);
            if (tag != 270 && tag != 315 && tag != 33432) continue;
            oldBlock.replace(was.directoryAt + 2 + at, 12, QByteArray(12, '\0'));
            newBlock.replace(was.directoryAt + 2 + at, 12, QByteArray(12, '\0'));
        }
        QCOMPARE(newBlock.left(oldBlock.size()), oldBlock);
    } else {
        QCOMPARE(after.mid(8, before.size() - 8), before.mid(8));
    }

    if (!HaveExiftool()) QSKIP("exiftool is not installed");
    // Readers that prefer the EXIF texts see the new values.
    const QJsonObject mwg = Exiftool({QStringLiteral("-use"), QStringLiteral("MWG"), QStringLiteral("-MWG:Creator"),
                                      QStringLiteral("-MWG:Description"), QStringLiteral("-MWG:Copyright")},
                                     out);
    const auto text = [&](const char* key) {
        const QJsonValue value = mwg.value(QLatin1String(key));
        if (!value.isArray()) return value.toVariant().toString().toUtf8();
        QByteArrayList items;
        for (const QJsonValue& item : value.toArray()) items.append(item.toString().toUtf8());
        return items.join("; ");
    };
    QCOMPARE(text("Creator"), artistTag.isNull() ? creators.join("; ") : artistTag);
    QCOMPARE(text("Description"), descriptionTag.isNull() ? description : descriptionTag);
    QCOMPARE(text("Copyright"), copyrightTag.isNull() ? rights : QByteArray(copyrightTag).replace('\0', '\n'));
    // The rest of the EXIF as it was, the thumbnail included, and nothing exiftool finds amiss.
    const QStringList exif{QStringLiteral("-G1"), QStringLiteral("-n"), QStringLiteral("-EXIF:all")};
    QJsonObject exifBefore = Exiftool(exif, in);
    QJsonObject exifAfter = Exiftool(exif, out);
    for (const char* key : {"IFD0:Artist", "IFD0:ImageDescription", "IFD0:Copyright"}) {
        exifBefore.remove(QLatin1String(key));
        exifAfter.remove(QLatin1String(key));
    }
    QCOMPARE(exifAfter, exifBefore);
    const auto thumbnail = [](const QString& path) {
        QProcess process;
        process.start(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-ThumbnailImage"), path});
        return process.waitForFinished(60000) ? process.readAllStandardOutput() : QByteArray();
    };
    QCOMPARE(thumbnail(out), thumbnail(in));
    if (name.startsWith(QLatin1String("exif-texts")) && name.endsWith(QLatin1String(".jpg")))
        QVERIFY(!thumbnail(in).isEmpty());
    const QSet<QString> complaints = Complaints(out) - Complaints(in);
    QVERIFY2(complaints.isEmpty(), qPrintable(QStringList(complaints.values()).join(QLatin1String("; "))));
}

void TestPhotoEmbed::exifSegmentAtItsLimit_data() {
    QTest::addColumn<int>("past");  // bytes the grown segment would hold beyond its limit
    QTest::newRow("grown to the limit") << 0;
    QTest::newRow("one byte past") << 1;
}

void TestPhotoEmbed::exifSegmentAtItsLimit() {
    QFETCH(int, past);
    if (!HaveExiftool()) QSKIP("exiftool is not installed");
    // A long user comment fills the EXIF segment nearly to its 65533 bytes of data.
    const QString in = dir_.filePath(QStringLiteral("full-exif-%1.jpg").arg(past));
    QVERIFY(QFile::copy(kPhotos + QStringLiteral("exif-texts.jpg"), in));
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"),
                   {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                    QStringLiteral("-EXIF:UserComment=") + QString(64000, QLatin1Char('x')), in});
    QVERIFY(exiftool.waitForFinished(60000) && exiftool.exitCode() == 0);
    const QByteArray segment = ExifSegment(ReadAll(in));
    const qint64 block = segment.size() - 10;
    // Only the Artist changes: its text goes after the block's end, at an even offset.
    const qint64 room = 65533 - 6 - block - (block & 1);
    QVERIFY(room > 100);
    const QByteArray artist = QByteArray(room - 1 + past, 'A');
    const QString out = dir_.filePath(QStringLiteral("full-exif-out-%1.jpg").arg(past));
    QVERIFY(
        Rewrite(in, out, [&](XmpMeta& meta) { SetTexts(meta, {artist}, "OLYMPUS DIGITAL CAMERA", "Example Agency"); }));

    const QByteArray written = ExifSegment(ReadAll(out));
    if (past > 0) {
        // The segment cannot grow: it stays as it was, and the packet still carries the value.
        QCOMPARE(written, segment);
        XmpMeta read;
        QCOMPARE(PhotoReader::Read(out, read), PhotoReader::Result::Read);
        QCOMPARE(Property(read, kDc, "dc:creator[1]"), artist);
    } else {
        QCOMPARE(written.size(), 2 + 65535);
        QCOMPARE(ExifDirectory(out).artist, artist + '\0');
    }
    const QJsonObject now = Exiftool({QStringLiteral("-G1"), QStringLiteral("-IFD0:Artist"),
                                      QStringLiteral("-ExifIFD:UserComment"), QStringLiteral("-Warning")},
                                     out);
    QVERIFY(!now.contains(QStringLiteral("ExifTool:Warning")));
    QCOMPARE(now.value(QStringLiteral("ExifIFD:UserComment")).toString(), QString(64000, QLatin1Char('x')));
    QCOMPARE(now.value(QStringLiteral("IFD0:Artist")).toString().toUtf8(),
             past > 0 ? QByteArray("Ann Example") : artist);
}

void TestPhotoEmbed::multiPictureIndexFollowsItsImages_data() {
    QTest::addColumn<QString>("primary");
    QTest::addColumn<bool>("afterExif");     // the index follows the EXIF segment, as cameras write it
    QTest::addColumn<QByteArray>("artist");  // a new creator, longer than the EXIF Artist; none: NewValues

    QTest::newRow("IIM after the index") << "iim-only.jpg" << false << QByteArray();
    const QByteArray artist("Someone with a far longer name than Ann");
    QTest::newRow("EXIF texts after the index") << "exif-only.jpg" << false << artist;
    QTest::newRow("EXIF texts before the index") << "exif-only.jpg" << true << artist;
}

void TestPhotoEmbed::multiPictureIndexFollowsItsImages() {
    QFETCH(QString, primary);
    QFETCH(bool, afterExif);
    QFETCH(QByteArray, artist);
    if (!HaveExiftool()) QSKIP("exiftool is not installed");
    // A camera JPEG with a second image after the first one's end (a preview), indexed by an APP2
    // "MPF" segment whose offsets count from that segment. The IIM block or the EXIF segment changes
    // size: after the index, the offsets must move with the preview; before it, they stay.
    const QByteArray photoBytes = ReadAll(kPhotos + primary);
    const QByteArray preview = ReadAll(kPhotos + QStringLiteral("none.jpg"));
    QVERIFY(photoBytes.startsWith("\xFF\xD8") && !preview.isEmpty());
    qsizetype at = 2;
    if (afterExif) {
        const QByteArray exif = ExifSegment(photoBytes);
        at = photoBytes.indexOf(exif) + exif.size();
        QVERIFY(!exif.isEmpty());
    }
    const auto be16 = [](quint16 v) {
        QByteArray b(2, '\0');
        qToBigEndian(v, b.data());
        return b;
    };
    const auto be32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToBigEndian(v, b.data());
        return b;
    };
    const auto entry = [&](quint16 tag, quint16 type, quint32 count, const QByteArray& value) {
        return be16(tag) + be16(type) + be32(count) + value;
    };
    const int entries = 3;
    const quint32 indexAt = 8 + 2 + entries * 12 + 4;  // the MP entries after the directory
    QByteArray tiff = QByteArray("MM\0*", 4) + be32(8) + be16(entries) + entry(0xB000, 7, 4, "0100") +
                      entry(0xB001, 4, 1, be32(2)) + entry(0xB002, 7, 32, be32(indexAt)) + be32(0);
    const QByteArray data = QByteArray("MPF\0", 4) + tiff + QByteArray(32, '\0');
    const QByteArray segment = QByteArray("\xFF\xE2") + be16(quint16(2 + data.size())) + data;
    QByteArray photo = photoBytes.left(at) + segment + photoBytes.mid(at);
    const qint64 header = at + 4 + 4;  // what precedes it, marker and length, "MPF\0"
    const qint64 indexEntries = header + indexAt;
    const QByteArray first = be32(0x20030000) + be32(quint32(photo.size())) + be32(0) + be32(0);
    const QByteArray second =
        be32(0x00010002) + be32(quint32(preview.size())) + be32(quint32(photo.size() - header)) + be32(0);
    photo.replace(indexEntries, 32, first + second);
    photo += preview;
    const QString in = dir_.filePath(QStringLiteral("mpf-%1.jpg").arg(QTest::currentDataTag()));
    QVERIFY(WriteFile(in, photo));
    const auto extractPreview = [](const QString& path) {
        QProcess process;
        process.start(QStringLiteral("exiftool"),
                      {QStringLiteral("-b"), QStringLiteral("-MPImage2:PreviewImage"), path});
        return process.waitForFinished(60000) ? process.readAllStandardOutput() : QByteArray();
    };
    QCOMPARE(extractPreview(in), preview);

    const QString out = dir_.filePath(QStringLiteral("mpf-out-%1.jpg").arg(QTest::currentDataTag()));
    QVERIFY(Rewrite(in, out, [&](XmpMeta& meta) {
        if (artist.isEmpty()) return NewValues(meta);
        SetTexts(meta, {artist}, "Boats leaving", "Example Agency");
    }));
    QVERIFY(ReadAll(out).size() != photo.size());
    if (!artist.isEmpty()) QVERIFY(ExifSegment(ReadAll(out)).size() > ExifSegment(photo).size());
    QCOMPARE(extractPreview(out), preview);
}

void TestPhotoEmbed::largeResourceBlockIsSplitAgain() {
    if (!HaveExiftool()) QSKIP("exiftool is not installed");
    // exiftool makes an IIM block over 64 KB, which needs two APP13 segments.
    const QString in = dir_.filePath(QStringLiteral("many-keywords.jpg"));
    QVERIFY(QFile::copy(kPhotos + QStringLiteral("none.jpg"), in));
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-overwrite_original")};
    // No digest: the keywords reach the packet, and from there the block written.
    for (int i = 0; i < 1000; ++i)
        arguments << QStringLiteral("-IPTC:Keywords=") +
                         QStringLiteral("keyword %1 ").arg(i).leftJustified(64, QLatin1Char('x'));
    arguments << in;
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), arguments);
    QVERIFY(exiftool.waitForFinished(60000) && exiftool.exitCode() == 0);
    QByteArray image;
    const auto photoshopSegments = [&](const QString& path) {
        const QList<Piece> all = JpegSegments(ReadAll(path), image);
        return std::count_if(all.begin(), all.end(), [](const Piece& p) { return p.kind == "ED"; });
    };
    QVERIFY(photoshopSegments(in) >= 2);

    const QString out = dir_.filePath(QStringLiteral("many-keywords-out.jpg"));
    QVERIFY(Rewrite(in, out, NewValues));
    QVERIFY(photoshopSegments(out) >= 2);
    const QStringList tags{QStringLiteral("-G1"), QStringLiteral("-IPTC:Keywords"), QStringLiteral("-IPTCDigest"),
                           QStringLiteral("-CurrentIPTCDigest"), QStringLiteral("-Warning")};
    const QJsonObject now = Exiftool(tags, out);
    QVERIFY(!now.contains(QStringLiteral("ExifTool:Warning")));
    QCOMPARE(now.value(QStringLiteral("IPTC:Keywords")).toArray().size(), 1000);
    QCOMPARE(now.value(QStringLiteral("Photoshop:IPTCDigest")), now.value(QStringLiteral("File:CurrentIPTCDigest")));
}

namespace {

// The offset of IFD0's entry for `tag` in a little-endian TIFF.
qsizetype EntryOf(const QByteArray& tiff, quint16 tag) {
    const qsizetype directory = qFromLittleEndian<quint32>(tiff.constData() + 4);
    const int count = qFromLittleEndian<quint16>(tiff.constData() + directory);
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = directory + 2 + 12 * i;
        if (qFromLittleEndian<quint16>(tiff.constData() + entry) == tag) return entry;
    }
    return -1;
}

QByteArray Patched(QByteArray bytes, qsizetype at, quint32 value) {
    if (at >= 0) qToLittleEndian(value, bytes.data() + at);
    return bytes;
}

}  // namespace

void TestPhotoEmbed::damagedPhotosAreRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");
    const int unreadable = int(PhotoEmbed::Result::Unreadable);
    const int unsupported = int(PhotoEmbed::Result::Unsupported);
    const QByteArray jpeg = ReadAll(kPhotos + QStringLiteral("embed-rich.jpg"));
    const QByteArray tiff = ReadAll(kPhotos + QStringLiteral("embed-rich.tif"));
    const QByteArray png = ReadAll(kPhotos + QStringLiteral("embed-rich.png"));
    QVERIFY(!jpeg.isEmpty() && !tiff.isEmpty() && !png.isEmpty());
    const qsizetype xmpAt = jpeg.indexOf(QByteArray(kXmpSignature.data(), kXmpSignature.size()));
    const qsizetype sosAt = jpeg.indexOf("\xFF\xDA");
    const qsizetype directory = qFromLittleEndian<quint32>(tiff.constData() + 4);
    const qsizetype nextAt = directory + 2 + 12 * qFromLittleEndian<quint16>(tiff.constData() + directory);

    QTest::newRow("empty") << QByteArray() << unreadable;
    QTest::newRow("text") << QByteArray("just some text, not a photo") << unreadable;
    QTest::newRow("JPEG cut inside the XMP segment") << jpeg.left(xmpAt + 100) << unreadable;
    QTest::newRow("JPEG ending before the image data") << jpeg.left(sosAt) << unreadable;
    QByteArray longSegment = jpeg;
    longSegment[4] = '\xFF';
    longSegment[5] = '\xF0';
    QTest::newRow("JPEG segment longer than the file") << longSegment << unreadable;
    QTest::newRow("TIFF directory outside the file") << Patched(tiff, 4, 0x7FFFFFF0) << unreadable;
    QTest::newRow("TIFF directory over the header") << Patched(tiff, 4, 0) << unreadable;
    QTest::newRow("TIFF XMP outside the file") << Patched(tiff, EntryOf(tiff, 700) + 8, 0xFFFFFF00) << unreadable;
    QTest::newRow("TIFF IIM longer than the file") << Patched(tiff, EntryOf(tiff, 33723) + 4, 0x3FFFFFFF) << unreadable;
    QTest::newRow("TIFF naming itself as the next directory")
        << Patched(tiff, nextAt, quint32(directory)) << unreadable;
    QTest::newRow("TIFF cut inside its directory") << tiff.left(directory + 20) << unreadable;
    QTest::newRow("PNG cut in half") << png.left(png.size() / 2) << unreadable;
    QByteArray longChunk = png;
    qToBigEndian<quint32>(0x7FFFFFF0, longChunk.data() + 8);
    QTest::newRow("PNG chunk longer than the file") << longChunk << unreadable;
    QByteArray bigTiff = tiff;
    bigTiff[2] = '+';
    QTest::newRow("BigTIFF") << bigTiff << unsupported;
    QByteArray olympus = tiff;
    olympus[2] = 'R';
    olympus[3] = 'O';
    QTest::newRow("raw with a TIFF-like header") << olympus << unsupported;
}

void TestPhotoEmbed::damagedPhotosAreRefused() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    const QString path = dir_.filePath(QStringLiteral("damaged.jpg"));
    QVERIFY(WriteFile(path, bytes));
    PhotoEmbed embed;
    XmpMeta meta;
    QCOMPARE(int(embed.Open(path, meta)), result);
    QVERIFY(!embed.HasIim());
    // Nothing opened, nothing written.
    QVERIFY(!WriteOpened(embed, meta, dir_.filePath(QStringLiteral("damaged-out"))));
    QCOMPARE(errno, 0);
}

void TestPhotoEmbed::failedWriteReportsItsError() {
    PhotoEmbed embed;
    XmpMeta meta;
    // Neither a folder nor a FIFO is opened (a FIFO would block).
    QCOMPARE(embed.Open(dir_.path(), meta), PhotoEmbed::Result::Unreadable);
    const QString fifo = dir_.filePath(QStringLiteral("fifo.jpg"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(embed.Open(fifo, meta), PhotoEmbed::Result::Unreadable);

    QCOMPARE(embed.Open(kPhotos + QStringLiteral("embed-rich.tif"), meta), PhotoEmbed::Result::Ok);
    NewValues(meta);
    // A full disk: the system's error comes back.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full >= 0) {
        QVERIFY(!embed.WriteTo(full, meta));
        QCOMPARE(errno, ENOSPC);
        ::close(full);
    }
    // A descriptor not open for writing.
    const int readOnly = ::open(QFile::encodeName(kPhotos + QStringLiteral("none.jpg")).constData(), O_RDONLY);
    QVERIFY(readOnly >= 0);
    QVERIFY(!embed.WriteTo(readOnly, meta));
    QCOMPARE(errno, EBADF);
    ::close(readOnly);

    // Metadata no JPEG can carry (an extended packet past the 16 MiB the reader takes): false, and
    // errno 0 since no write failed.
    QCOMPARE(embed.Open(kPhotos + QStringLiteral("none.jpg"), meta), PhotoEmbed::Result::Ok);
    meta.SetProperty(kPhotoshop, "photoshop:History", QByteArray(17 * 1024 * 1024, 'h').constData());
    QVERIFY(!WriteOpened(embed, meta, dir_.filePath(QStringLiteral("huge.jpg"))));
    QCOMPARE(errno, 0);
}

void TestPhotoEmbed::copiesAlikeWithoutTheKernel_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("JPEG") << "embed-rich.jpg";
    QTest::newRow("TIFF") << "embed-rich.tif";
    QTest::newRow("PNG") << "embed-rich.png";
}

void TestPhotoEmbed::copiesAlikeWithoutTheKernel() {
    // The kernel does not copy into a file open for appending: the copy through our own buffer
    // must give the same photo.
    QFETCH(QString, name);
    QByteArray written[2];
    for (int append = 0; append < 2; ++append) {
        PhotoEmbed embed;
        XmpMeta meta;
        QCOMPARE(embed.Open(kPhotos + name, meta), PhotoEmbed::Result::Ok);
        NewValues(meta);
        const QString out = dir_.filePath(QStringLiteral("copy-%1-").arg(append) + name);
        QVERIFY(WriteOpened(embed, meta, out, append ? O_APPEND : 0));
        written[append] = ReadAll(out);
    }
    QVERIFY(written[0].size() > ReadAll(kPhotos + name).size() / 2);
    QCOMPARE(written[1], written[0]);
}

QTEST_GUILESS_MAIN(TestPhotoEmbed)
#include "tst_photoembed.moc"
