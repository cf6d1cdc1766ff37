// Tests of reading photos: each format where it keeps its metadata, content that is not what the
// name says, damaged and hostile files, photos without metadata, and the cost of a large photo.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include "xmp/PhotoReader.h"
#include "xmp/XMPMetaFile.h"

namespace {

const QString kPhotos = QStringLiteral(CAPTORIA_TEST_DATA "/xmp/photos/");

constexpr int kDescription = 9;
constexpr int kHeadline = 13;
constexpr int kCreator = 19;
constexpr int kRights = 21;
constexpr int kCity = 27;

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Fixture(const char* name) {
    return ReadAll(kPhotos + QLatin1String(name));
}

const QString kBigEndianRaw = QStringLiteral(CAPTORIA_TEST_DATA "/xmp/big-endian.pef");

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString Value(const XMPMetaFile& document, int index) {
    QString value;
    document.GetValue(index, value);
    return value;
}

QByteArray Be16(quint16 v) {
    QByteArray out(2, '\0');
    qToBigEndian(v, out.data());
    return out;
}

QByteArray Be32(quint32 v) {
    QByteArray out(4, '\0');
    qToBigEndian(v, out.data());
    return out;
}

QByteArray Le16(quint16 v) {
    QByteArray out(2, '\0');
    qToLittleEndian(v, out.data());
    return out;
}

QByteArray Le32(quint32 v) {
    QByteArray out(4, '\0');
    qToLittleEndian(v, out.data());
    return out;
}

// A packet as writers embed it, with one rdf:Description of `properties`.
QByteArray Packet(const QByteArray& properties, const QByteArray& attributes = QByteArray()) {
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\" " +
           attributes + ">" + properties + "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

const QByteArray kHarbour = Packet("<photoshop:Headline>Harbour at dawn</photoshop:Headline>");
const QByteArray kBroken = Packet("<photoshop:Headline>Harbour at dawn</photoshop:Town>");

// A JPEG segment: marker, length, data.
QByteArray Segment(quint8 marker, const QByteArray& data) {
    return QByteArray("\xFF", 1) + char(marker) + Be16(quint16(data.size() + 2)) + data;
}

QByteArray XmpSegment(const QByteArray& packet) {
    return Segment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + packet);
}

// One chunk of extended XMP: GUID, full length, offset, data.
QByteArray ExtendedSegment(const QByteArray& guid, const QByteArray& whole, int offset, int length) {
    return Segment(0xE1, QByteArray("http://ns.adobe.com/xmp/extension/\0", 35) + guid + Be32(quint32(whole.size())) +
                             Be32(quint32(offset)) + whole.mid(offset, length));
}

// A real JPEG (made by ImageMagick) with `segments` right after its start of image.
QByteArray Jpeg(const QByteArray& segments) {
    QByteArray jpeg = Fixture("none.jpg");
    return jpeg.insert(2, segments);
}

// A PNG chunk with its CRC.
QByteArray PngChunk(const QByteArray& type, const QByteArray& data) {
    quint32 crc = 0xFFFFFFFF;
    for (const char c : type + data) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return Be32(quint32(data.size())) + type + data + Be32(~crc);
}

QByteArray XmpText(const QByteArray& packet, char compressed = '\0') {
    return PngChunk("iTXt", QByteArray("XML:com.adobe.xmp\0", 18) + compressed + QByteArray("\0\0\0", 3) + packet);
}

// The "raw profile" text chunk ImageMagick keeps a packet in: name, length, hexadecimal digits in
// lines of 72; `type` tEXt or zTXt. `wrongBy` misstates the length.
QByteArray RawProfile(const QByteArray& type, const QByteArray& packet, int wrongBy = 0) {
    QByteArray text = "\nxmp\n" + QByteArray::number(packet.size() + wrongBy).rightJustified(8, ' ');
    const QByteArray hex = packet.toHex();
    for (qsizetype at = 0; at < hex.size(); at += 72) text += '\n' + hex.mid(at, 72);
    text += '\n';
    const QByteArray keyword("Raw profile type xmp\0", 21);
    if (type == "zTXt") return PngChunk(type, keyword + '\0' + qCompress(text).mid(4));
    return PngChunk(type, keyword + text);
}

// A real PNG (made by ImageMagick) with `chunks` after its header chunk.
QByteArray Png(const QByteArray& chunks) {
    QByteArray png = Fixture("none.png");
    return png.insert(8 + 25, chunks);
}

// A little-endian TIFF whose first directory lists `entries` (tag, type, count, value or offset)
// and is followed by `data`, which starts at offset 8 + 2 + 12 n + 4.
struct Entry {
    quint16 tag;
    quint16 type;
    quint32 count;
    quint32 valueOrOffset;
};

qint64 TiffDataStart(int entries) {
    return 8 + 2 + 12 * entries + 4;
}

QByteArray Tiff(const QList<Entry>& entries, const QByteArray& data) {
    QByteArray tiff = QByteArray("II*\0", 4) + Le32(8) + Le16(quint16(entries.size()));
    for (const Entry& e : entries) tiff += Le16(e.tag) + Le16(e.type) + Le32(e.count) + Le32(e.valueOrOffset);
    return tiff + Le32(0) + data;
}

// A TIFF with the packet under tag 700 and a few image tags around it.
QByteArray TiffWithPacket(const QByteArray& packet) {
    return Tiff({{256, 3, 1, 8}, {700, 7, quint32(packet.size()), quint32(TiffDataStart(3))}, {257, 3, 1, 8}}, packet);
}

// An IIM block, as Photoshop image resources keep it: resource 0x0404.
QByteArray ImageResource(quint16 id, const QByteArray& data) {
    return "8BIM" + Be16(id) + QByteArray(2, '\0') + Be32(quint32(data.size())) + data +
           (data.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}

// A file of `size` bytes that begins with `head`; the rest is a hole that costs no disk.
bool WriteSparse(const QString& path, const QByteArray& head, qint64 size, const QByteArray& tail = QByteArray()) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(head) != head.size()) return false;
    if (!file.resize(size - tail.size())) return false;
    return tail.isEmpty() || (file.seek(size - tail.size()) && file.write(tail) == tail.size());
}

}  // namespace

class TestPhotoReader : public QObject {
    Q_OBJECT

private slots:
    void init();

    void eachFormat_data();
    void eachFormat();
    void extendedXmp_data();
    void extendedXmp();
    void exifTextsFillWhatIsMissing_data();
    void exifTextsFillWhatIsMissing();
    void photoWithoutMetadata_data();
    void photoWithoutMetadata();
    void iimOnlyPhotosLoadTheirValues_data();
    void iimOnlyPhotosLoadTheirValues();

    void refused_data();
    void refused();
    void packetOver16MiBIsRefused_data();
    void packetOver16MiBIsRefused();
    void largePhotoReadsOnlyItsMetadata_data();
    void largePhotoReadsOnlyItsMetadata();
    void readOnlyPhoto();
    void fifoDoesNotBlock();

private:
    QString Path(const QString& name) const { return dir_->filePath(name); }
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestPhotoReader::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestPhotoReader::eachFormat_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("city");
    const QString harbour = QStringLiteral("Harbour at dawn");
    const QString hamburg = QStringLiteral("Hamburg");
    QTest::newRow("JPEG") << Fixture("xmp.jpg") << "a.jpg" << harbour << hamburg;
    QTest::newRow("TIFF") << Fixture("xmp.tif") << "a.tif" << harbour << hamburg;
    QTest::newRow("PNG") << Fixture("xmp.png") << "a.png" << harbour << hamburg;
    QTest::newRow("raw, big-endian") << ReadAll(kBigEndianRaw) << "a.pef"
                                     << "Loaded" << QString();
    // The content decides, not the name: web ".jpg" files are often PNGs, and raw files are TIFFs.
    QTest::newRow("TIFF named .jpg") << Fixture("xmp.tif") << "tiff.jpg" << harbour << hamburg;
    QTest::newRow("PNG named .dng") << Fixture("xmp.png") << "png.dng" << harbour << hamburg;
    QTest::newRow("JPEG named .nef") << Fixture("xmp.jpg") << "jpeg.nef" << harbour << hamburg;
    QTest::newRow("TIFF named .DNG") << Fixture("xmp.tif") << "tiff.DNG" << harbour << hamburg;
    const QByteArray kiel = Packet("<photoshop:City>Kiel</photoshop:City>");
    // Fill bytes before a marker, and markers without a length, are stepped over.
    QTest::newRow("JPEG with fill bytes and a restart marker")
        << Jpeg(QByteArray("\xFF\xFF\xFF\xD0", 4) + XmpSegment(kiel)) << "fill.jpg" << QString() << "Kiel";
    // A PNG's packet as other writers keep it: compressed, or as ImageMagick's raw profile, which
    // counts only where no standard packet stands.
    QTest::newRow("PNG, compressed packet")
        << Png(XmpText(qCompress(kiel).mid(4), '\x01')) << "z.png" << QString() << "Kiel";
    QTest::newRow("PNG, ImageMagick's raw profile") << Fixture("im-raw-profile.png") << "im.png"
                                                    << "Old headline" << hamburg;
    QTest::newRow("PNG, raw profile in a tEXt") << Png(RawProfile("tEXt", kiel)) << "t.png" << QString() << "Kiel";
    QTest::newRow("PNG, standard packet and a raw profile")
        << Png(RawProfile("zTXt", Packet("<photoshop:City>Bonn</photoshop:City>")) + XmpText(kiel)) << "both.png"
        << QString() << "Kiel";
    // The TIFF-like headers of two raw formats.
    QTest::newRow("ORF header") << TiffWithPacket(kiel).replace(0, 4, "IIRO") << "a.orf" << QString() << "Kiel";
    QTest::newRow("RW2 header") << TiffWithPacket(kiel).replace(0, 4, QByteArray("IIU\0", 4)) << "a.rw2" << QString()
                                << "Kiel";
    QTest::newRow("big-endian TIFF header, packet as BYTE")
        << QByteArray("MM\0*\0\0\0\x08\0\x01", 10) + Be16(700) + Be16(1) + Be32(quint32(kiel.size())) + Be32(26) +
               QByteArray(4, '\0') + kiel
        << "mm.tif" << QString() << "Kiel";
}

void TestPhotoReader::eachFormat() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, headline);
    QFETCH(QString, city);
    QVERIFY(!bytes.isEmpty());
    QVERIFY(WriteFile(Path(name), bytes));
    XMPMetaFile document;
    document.SetValue(kHeadline, QStringLiteral("Before"));
    QVERIFY(document.Load(Path(name)));
    QVERIFY(!document.LastLoadHeldNoMetadata());
    QCOMPARE(Value(document, kHeadline), headline);
    QCOMPARE(Value(document, kCity), city);
}

void TestPhotoReader::extendedXmp_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("description");

    const QByteArray guid = "0123456789ABCDEF0123456789ABCDEF";
    const QByteArray main =
        Packet("<photoshop:Headline>Harbour at dawn</photoshop:Headline>", "xmpNote:HasExtendedXMP=\"" + guid + "\"");
    // What the writer moved out: a property the main packet lacks, a language alternative, and
    // one the main packet holds as well (the main packet's value stays).
    const QByteArray extended = Packet(
        "<photoshop:City>Hamburg</photoshop:City><photoshop:Headline>Not this one</photoshop:Headline>"
        "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">Boats leaving</rdf:li>"
        "<rdf:li xml:lang=\"de\">Boote laufen aus</rdf:li></rdf:Alt></dc:description>");
    const int half = extended.size() / 2;
    const QByteArray first = ExtendedSegment(guid, extended, 0, half);
    const QByteArray second = ExtendedSegment(guid, extended, half, extended.size() - half);
    const QByteArray stray = ExtendedSegment("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "<garbage/>", 0, 10);

    QTest::newRow("two chunks") << Jpeg(XmpSegment(main) + first + second) << true << "Hamburg"
                                << "Boats leaving";
    QTest::newRow("chunks out of order, another GUID between")
        << Jpeg(second + stray + XmpSegment(main) + first) << true << "Hamburg"
        << "Boats leaving";
    QTest::newRow("a chunk missing: the main packet alone")
        << Jpeg(XmpSegment(main) + second) << true << QString() << QString();
    QTest::newRow("chunks of another GUID only") << Jpeg(XmpSegment(main) + stray) << true << QString() << QString();
    QTest::newRow("no GUID named: chunks passed over")
        << Jpeg(XmpSegment(kHarbour) + first + second) << true << QString() << QString();
    const QByteArray broken = kBroken;
    QTest::newRow("extended packet does not parse")
        << Jpeg(XmpSegment(main) + ExtendedSegment(guid, broken, 0, broken.size())) << false << QString() << QString();
}

void TestPhotoReader::extendedXmp() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, loads);
    QFETCH(QString, city);
    QFETCH(QString, description);
    QVERIFY(WriteFile(Path("extended.jpg"), bytes));
    XMPMetaFile document;
    document.SetValue(kHeadline, QStringLiteral("Before"));
    QCOMPARE(document.Load(Path("extended.jpg")), loads);
    QCOMPARE(Value(document, kHeadline), loads ? QStringLiteral("Harbour at dawn") : QStringLiteral("Before"));
    QCOMPARE(Value(document, kCity), city);
    QCOMPARE(Value(document, kDescription), description);
}

void TestPhotoReader::exifTextsFillWhatIsMissing_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("creator");
    QTest::addColumn<QString>("rights");
    const QString boats = QStringLiteral("Boats leaving");
    const QString ann = QStringLiteral("Ann Example");
    const QString agency = QStringLiteral("Example Agency");
    QTest::newRow("JPEG, EXIF only") << Fixture("exif-only.jpg") << boats << ann << agency;
    QTest::newRow("TIFF, EXIF only") << Fixture("exif-only.tif") << boats << ann << agency;
    QTest::newRow("PNG, EXIF only") << Fixture("exif-texts.png") << "OLYMPUS DIGITAL CAMERA" << ann << agency;
    // The XMP description stays; the EXIF artist and copyright fill what the XMP lacks.
    QTest::newRow("XMP and EXIF") << Fixture("xmp-exif.jpg") << boats << ann << agency;
    // A text that is not UTF-8 is Latin-1; a copyright's editor part (after a NUL) is left out.
    const QByteArray texts = QByteArray("Ren\xE9 Muster\0", 12) + QByteArray("Agency\0Editor\0", 14);
    const quint32 at = quint32(TiffDataStart(2));
    QTest::newRow("Latin-1 artist, copyright with an editor")
        << Jpeg(Segment(0xE1, QByteArray("Exif\0\0", 6) + Tiff({{315, 2, 12, at}, {33432, 2, 14, at + 12}}, texts)))
        << QString() << QString::fromUtf8("Ren\u00E9 Muster") << "Agency";
    // A damaged EXIF block costs only its own texts.
    QTest::newRow("damaged EXIF block beside XMP")
        << Jpeg(Segment(0xE1, QByteArray("Exif\0\0II*\0\xFF\xFF\xFF\x0F", 14)) + XmpSegment(kHarbour)) << QString()
        << QString() << QString();
}

void TestPhotoReader::exifTextsFillWhatIsMissing() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, description);
    QFETCH(QString, creator);
    QFETCH(QString, rights);
    QVERIFY(!bytes.isEmpty());
    QVERIFY(WriteFile(Path("exif.jpg"), bytes));
    XMPMetaFile document;
    QVERIFY(document.Load(Path("exif.jpg")));
    QVERIFY(!document.LastLoadHeldNoMetadata());
    QCOMPARE(Value(document, kDescription), description);
    QCOMPARE(Value(document, kCreator), creator);
    QCOMPARE(Value(document, kRights), rights);
}

void TestPhotoReader::photoWithoutMetadata_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("JPEG") << Fixture("none.jpg");
    QTest::newRow("PNG") << Fixture("none.png");
    QTest::newRow("TIFF") << Fixture("none.tif");
    // A blank EXIF text is no text; other APP segments and chunks are no metadata.
    QTest::newRow("JPEG, blank EXIF description")
        << Jpeg(Segment(0xE1, QByteArray("Exif\0\0", 6) + Tiff({{270, 2, 4, 0x20202020}}, QByteArray())));
    QTest::newRow("JPEG, comment and unknown APP1")
        << Jpeg(Segment(0xFE, "a comment") + Segment(0xE1, "http://example.org/other\0"));
    QTest::newRow("PNG, text chunk of another keyword")
        << Png(PngChunk("iTXt", QByteArray("Comment\0\0\0\0\0a comment", 21)));
    QTest::newRow("TIFF, empty packet") << Tiff({{700, 1, 0, 0}}, QByteArray());
}

// A photo without metadata is still a photo: it makes an empty preset, and the caller hears so.
void TestPhotoReader::photoWithoutMetadata() {
    QFETCH(QByteArray, bytes);
    QVERIFY(!bytes.isEmpty());
    QVERIFY(WriteFile(Path("none.photo"), bytes));
    XMPMetaFile document;
    document.SetValue(kHeadline, QStringLiteral("Before"));
    QVERIFY(document.Load(Path("none.photo")));
    QVERIFY(document.LastLoadHeldNoMetadata());
    QCOMPARE(Value(document, kHeadline), QString());
    QCOMPARE(Value(document, kDescription), QString());
    // The next load that finds metadata says so again.
    QVERIFY(document.Load(kPhotos + QStringLiteral("xmp.jpg")));
    QVERIFY(!document.LastLoadHeldNoMetadata());
}

void TestPhotoReader::iimOnlyPhotosLoadTheirValues_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("city");
    const QString harbour = QStringLiteral("Harbour at dawn");
    const QString hamburg = QStringLiteral("Hamburg");
    QTest::newRow("JPEG") << Fixture("iim-only.jpg") << harbour << hamburg;
    QTest::newRow("TIFF") << Fixture("iim-only.tif") << harbour << hamburg;
    // Latin-1 text, as its coded character set declares.
    QTest::newRow("JPEG, Latin-1") << Fixture("iim-latin1-declared.jpg") << QString::fromUtf8("l'Affiche présentait")
                                   << QString::fromUtf8("Zürich");
    // The stored digest reaches the merge: one that fits no block says the IIM is the newer side, so
    // its headline replaces the XMP's, and the city only the XMP holds stays.
    QTest::newRow("JPEG, XMP and IIM, stale digest") << Fixture("iim-stale-digest.jpg") << "IIM headline"
                                                     << "XMP city";
    // The IIM block in the Photoshop image resources of a TIFF, as Photoshop keeps it.
    const QByteArray iim =
        QByteArray("\x1C\x02\x69\x00\x0F", 5) + "Harbour at dawn" + QByteArray("\x1C\x02\x5A\x00\x07", 5) + "Hamburg";
    const QByteArray resources = ImageResource(0x03ED, QByteArray(16, 'r')) + ImageResource(0x0404, iim);
    QTest::newRow("TIFF, image resources")
        << Tiff({{34377, 7, quint32(resources.size()), quint32(TiffDataStart(1))}}, resources) << harbour << hamburg;
}

// A photo whose only metadata is a legacy IIM block loads with its values.
void TestPhotoReader::iimOnlyPhotosLoadTheirValues() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, headline);
    QFETCH(QString, city);
    QVERIFY(!bytes.isEmpty());
    QVERIFY(WriteFile(Path("iim.photo"), bytes));
    XMPMetaFile document;
    QVERIFY(document.Load(Path("iim.photo")));
    QVERIFY(!document.LastLoadHeldNoMetadata());
    QCOMPARE(Value(document, kHeadline), headline);
    QCOMPARE(Value(document, kCity), city);
}

void TestPhotoReader::refused_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray jpeg = Fixture("xmp.jpg");
    const QByteArray tiff = Fixture("xmp.tif");
    const QByteArray png = Fixture("xmp.png");
    QVERIFY(!jpeg.isEmpty() && !tiff.isEmpty() && !png.isEmpty());

    // Not a photo at all.
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("zeros") << QByteArray(4096, '\0');
    QTest::newRow("text") << QByteArray("just some text\n");
    QTest::newRow("a preset") << kHarbour;
    QTest::newRow("GIF") << QByteArray("GIF89a\x08\x00\x08\x00", 10);
    QTest::newRow("BigTIFF") << QByteArray("II+\0\x08\0\0\0\0\0\0\0\0\0\0\0", 16);

    // Damaged or cut short: every range comes from the file and is checked against its size.
    QTest::newRow("JPEG, start of image only") << jpeg.left(2);
    QTest::newRow("JPEG cut inside the XMP segment") << jpeg.left(200);
    QTest::newRow("JPEG cut before the image data") << Jpeg(XmpSegment(kHarbour)).left(2 + 4 + 29 + kHarbour.size());
    QByteArray longSegment = Jpeg(XmpSegment(kHarbour));
    longSegment[4] = char(0xFF), longSegment[5] = char(0xF0);
    QTest::newRow("JPEG segment longer than the file") << longSegment;
    QByteArray shortSegment = Jpeg(XmpSegment(kHarbour));
    shortSegment[4] = 0, shortSegment[5] = 1;
    QTest::newRow("JPEG segment length below 2") << shortSegment;
    QTest::newRow("JPEG, no marker after a segment") << Jpeg(XmpSegment(kHarbour) + "junk");
    QTest::newRow("JPEG, 70,000 fill bytes") << Jpeg(QByteArray(70000, '\xFF'));
    QTest::newRow("JPEG, broken packet") << Jpeg(XmpSegment(kBroken));
    QTest::newRow("JPEG, packet not XMP") << Jpeg(XmpSegment(QByteArray(300, 'x')));

    QTest::newRow("TIFF cut inside the packet") << tiff.left(1000);
    QTest::newRow("TIFF cut inside the directory") << tiff.left(40);
    QTest::newRow("TIFF header only") << tiff.left(8);
    QByteArray farDirectory = tiff;
    farDirectory.replace(4, 4, Le32(0x7FFFFFF0));
    QTest::newRow("TIFF directory past the end") << farDirectory;
    const QByteArray packet = kHarbour;
    QTest::newRow("TIFF packet offset past the end") << Tiff({{700, 7, quint32(packet.size()), 0xFFFFFFF0}}, packet);
    QTest::newRow("TIFF packet count past the end")
        << Tiff({{700, 7, quint32(packet.size() + 1), quint32(TiffDataStart(1))}}, packet);
    QTest::newRow("TIFF entry count beyond the file")
        << Tiff({{700, 7, quint32(packet.size()), quint32(TiffDataStart(1))}}, packet).replace(8, 2, Le16(0xFFFF));
    QTest::newRow("TIFF IIM block past the end") << Tiff({{33723, 4, 0x100, 20}}, QByteArray());
    QTest::newRow("TIFF, broken packet") << TiffWithPacket(kBroken);

    QTest::newRow("PNG cut inside a chunk") << png.left(100);
    QTest::newRow("PNG without its end chunk") << png.left(png.size() - 12);
    QTest::newRow("PNG chunk longer than the file")
        << Png(Be32(0x7FFFFFFF) + "tEXt" + QByteArray("Comment\0hello", 13));
    QTest::newRow("PNG, broken packet") << Png(XmpText(kBroken));
    QTest::newRow("PNG, compressed packet that does not inflate") << Png(XmpText(kHarbour, '\x01'));
    QTest::newRow("PNG, compressed packet cut short") << Png(XmpText(qCompress(kHarbour).mid(4).chopped(8), '\x01'));
    QTest::newRow("PNG, raw profile of a wrong length") << Png(RawProfile("tEXt", kHarbour, 1));
    QTest::newRow("PNG, text without its fields") << Png(PngChunk("iTXt", QByteArray("XML:com.adobe.xmp\0\0", 20)));
}

// A file that is no photo, or a damaged one, is not read, and the document keeps what it held.
void TestPhotoReader::refused() {
    QFETCH(QByteArray, bytes);
    for (const QString& name : {QStringLiteral("photo.jpg"), QStringLiteral("photo.dng")}) {
        QVERIFY(WriteFile(Path(name), bytes));
        XMPMetaFile document;
        document.SetValue(kHeadline, QStringLiteral("Before"));
        QVERIFY2(!document.Load(Path(name)), qPrintable(name));
        QCOMPARE(Value(document, kHeadline), QStringLiteral("Before"));
    }
}

void TestPhotoReader::packetOver16MiBIsRefused_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("tail");
    const quint32 over = quint32(kMaxPacketBytes + 1);
    const quint32 at = quint32(TiffDataStart(1));
    QTest::newRow("TIFF packet") << Tiff({{700, 7, over, at}}, kHarbour) << qint64(at + over) << QByteArray();
    QTest::newRow("TIFF IIM block") << Tiff({{33723, 7, over, at}}, QByteArray()) << qint64(at + over) << QByteArray();
    QTest::newRow("TIFF image resources")
        << Tiff({{34377, 1, over, at}}, QByteArray()) << qint64(at + over) << QByteArray();
    // An iTXt chunk of 16 MiB and a few bytes: its keyword is read, its text is not.
    const QByteArray png = Fixture("none.png");
    const QByteArray head =
        png.left(33) + Be32(over + 40) + "iTXt" + QByteArray("XML:com.adobe.xmp\0\0\0\0\0", 22) + kHarbour;
    QTest::newRow("PNG text") << head << qint64(33 + 8 + over + 40 + 4) + png.size() - 33 << png.mid(33);
    // The full length that an extended packet claims is checked before any chunk is read.
    const QByteArray guid = "0123456789ABCDEF0123456789ABCDEF";
    const QByteArray main = Packet("", "xmpNote:HasExtendedXMP=\"" + guid + "\"");
    QByteArray chunk = ExtendedSegment(guid, QByteArray(100, ' '), 0, 100);
    chunk.replace(4 + 35 + 32, 4, Be32(over));
    QTest::newRow("JPEG extended packet") << Jpeg(XmpSegment(main) + chunk) << qint64(0) << QByteArray();
}

void TestPhotoReader::packetOver16MiBIsRefused() {
    QFETCH(QByteArray, head);
    QFETCH(qint64, size);
    QFETCH(QByteArray, tail);
    const QString path = Path("large.tif");
    QVERIFY(WriteSparse(path, head, std::max<qint64>(size, head.size()), tail));
    XMPMetaFile document;
    document.SetValue(kHeadline, QStringLiteral("Before"));
    const quint64 before = PhotoReader::FileBytesRead();
    QVERIFY(!document.Load(path));
    QCOMPARE(Value(document, kHeadline), QStringLiteral("Before"));
    QVERIFY(PhotoReader::FileBytesRead() - before < 64 * 1024);
}

void TestPhotoReader::largePhotoReadsOnlyItsMetadata_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<bool>("loads");
    const qint64 gib = qint64(1) << 30;
    // The image data of a 4 GB TIFF lies after its metadata, as cameras and scanners write it.
    QTest::newRow("4 GB TIFF") << TiffWithPacket(kHarbour) << 4 * gib - 1 << QByteArray() << true;
    QTest::newRow("3 GB raw, big-endian") << ReadAll(kBigEndianRaw) << 3 * gib << QByteArray() << true;
    // A JPEG's image data follows the start-of-scan marker; nothing after it is read.
    const QByteArray jpeg = Jpeg(XmpSegment(kHarbour));
    const qint64 scan = jpeg.indexOf("\xFF\xDA");
    QTest::newRow("1 GB JPEG") << jpeg.left(scan + 2) << gib << QByteArray() << true;
    // A PNG's image data is one chunk of 2 GB, stepped over to the end chunk.
    const QByteArray png = Png(XmpText(kHarbour));
    const qint64 idat = 0x7FFFFF00;
    QTest::newRow("2 GB PNG") << png.left(png.size() - 12) + Be32(quint32(idat)) + "IDAT"
                              << png.size() - 12 + 8 + idat + 4 + 12 << png.right(12) << true;
    // A large file that is no photo is refused after its first bytes.
    QTest::newRow("900 MB of zeros named .jpg")
        << QByteArray(8, '\0') << 900 * qint64(1 << 20) << QByteArray() << false;
}

// Reading a large photo costs what reading a small one does: the image data is never read.
void TestPhotoReader::largePhotoReadsOnlyItsMetadata() {
    QFETCH(QByteArray, head);
    QFETCH(qint64, size);
    QFETCH(QByteArray, tail);
    QFETCH(bool, loads);
    QVERIFY(!head.isEmpty());
    const QString path = Path("large.jpg");
    if (!WriteSparse(path, head, size, tail)) QSKIP("the file system takes no sparse file this large");
    XMPMetaFile document;
    const quint64 before = PhotoReader::FileBytesRead();
    QCOMPARE(document.Load(path), loads);
    const quint64 read = PhotoReader::FileBytesRead() - before;
    QVERIFY2(read < 16 * 1024, qPrintable(QString::number(read)));
    if (loads) QVERIFY(!Value(document, kHeadline).isEmpty());
}

// Reading never asks for write: a photo that may not be changed reads as any other.
void TestPhotoReader::readOnlyPhoto() {
    const QString folder = Path("card");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/DSC_0001.JPG");
    bool mounted = false;
    const auto unmount = qScopeGuard([&] {
        if (mounted) QProcess::execute(QStringLiteral("umount"), {folder});
    });
    if (::geteuid() == 0) {
        // Root may write any file whatever its mode: a file system mounted read-only stops it.
        mounted = QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "tmpfs", folder}) == 0;
        if (!mounted) QSKIP("running as root, and no read-only file system can be mounted");
        QVERIFY(WriteFile(path, Fixture("xmp.jpg")));
        if (QProcess::execute(QStringLiteral("mount"), {"-o", "remount,ro", folder}) != 0)
            QSKIP("the file system cannot be made read-only");
        QVERIFY(::open(QFile::encodeName(path).constData(), O_RDWR) < 0);
    } else {
        QVERIFY(WriteFile(path, Fixture("xmp.jpg")));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    XMPMetaFile document;
    QVERIFY(document.Load(path));
    QCOMPARE(Value(document, kHeadline), QStringLiteral("Harbour at dawn"));
}

// A FIFO behind a photo's name would block a reader that opens it without care, and stream without end.
void TestPhotoReader::fifoDoesNotBlock() {
    for (const QString& name : {QStringLiteral("fifo.jpg"), QStringLiteral("fifo.tif"), QStringLiteral("fifo.dng")}) {
        QCOMPARE(::mkfifo(QFile::encodeName(Path(name)).constData(), 0600), 0);
        XMPMetaFile document;
        QVERIFY(!document.Load(Path(name)));
    }
    XMPMetaFile document;
    QVERIFY(!document.Load(dir_->path()));  // a folder
}

QTEST_GUILESS_MAIN(TestPhotoReader)
#include "tst_photoreader.moc"
