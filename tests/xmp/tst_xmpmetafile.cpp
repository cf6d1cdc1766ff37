// Tests of XMPMetaFile: preset files on disk, the size limit, atomic saving, the three kinds of
// loading, and interoperability with files written by and read by other programs.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <cstdio>

#include "BuildSettings.h"
#include "base/FileKinds.h"
#include "catalogue/FieldCatalogue.h"
#include "catalogue/Messages.h"
#include "support/CapturedStandardError.h"
#include "xmp/PropertyTable.h"
#include "xmp/XMPMetaFile.h"

namespace {

// How a raw file reads: its packet, an empty preset (no metadata), or not at all.
enum RawRead { Loaded, Empty, Refused };

// Fixture folder, built by joining the string literals of the build-defined CAPTORIA_TEST_DATA
// macro; the trailing slash lets fixture names be appended directly.
const QString kFixtures = QStringLiteral(CAPTORIA_TEST_DATA "/xmp/");

using FieldId::kLicensors;
using FieldId::kLocationShown;
// Short alias for the artwork field id, used with Catalogue::MemberIndexes when reading struct
// entries back.
constexpr int kArtwork = FieldId::kArtworkOrObject;

// Succeeds only when the file opens and every byte is written; a short write counts as failure, so
// each caller can wrap it in QVERIFY.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Gives an empty array both for an unreadable file and for an empty one, so callers that test
// isEmpty cannot tell the two apart.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Ignores GetValue's result, so a field that is not set reads as an empty string; tests compare
// against empty text to check absence.
QString Value(const XMPMetaFile& document, int index) {
    QString value;
    document.GetValue(index, value);
    return value;
}

// On failure it only warns and returns whatever bytes holds, so a broken serialisation shows up as
// a failed comparison rather than stopping the test.
QByteArray Serialized(XMPMetaFile& document) {
    QByteArray bytes;
    if (!document.Wrapper().Serialize(bytes)) qWarning("serialisation failed");
    return bytes;
}

// Fills the document so that its serialised packet is exactly `size` bytes long. The headline is
// plain ASCII text, so each character adds one byte.
bool FillToSize(XMPMetaFile& document, qint64 size) {
    // Each call resets the document first, so the size depends only on the headline length; field
    // 9 keeps the same fixed text in every call.
    auto fill = [&document](qsizetype headline) {
        document.Reset();
        document.SetValue(9, QStringLiteral("A harbour at dawn"));
        document.SetValue(13, QString(headline, QLatin1Char('h')));
        return qint64(Serialized(document).size());
    };
    // Measures with a one-character headline, then widens it by the missing bytes. For a target of
    // 53248 and a base of 700, the headline grows to 1 + 52548 = 52549 characters. The final
    // comparison confirms that each added character cost exactly one byte; a target below the base
    // cannot be reached.
    const qint64 base = fill(1);
    if (base > size) return false;
    return fill(1 + (size - base)) == size;
}

// A packet in the layout our own presets have, with a recognisable headline.
QByteArray SmallPacket(const QString& headline) {
    // A default-constructed document with only field 13 set, serialised the same way Save writes
    // it.
    XMPMetaFile document;
    document.SetValue(13, headline);
    return Serialized(document);
}

// An rdf:RDF holding `headline`, without x:xmpmeta around it.
// A preset whose headline stands in a description below `levels` nested rdf:Bag/rdf:li levels of an
// unknown property: depth of the deepest element = 4 + 2 * levels.
QByteArray NestedPreset(int levels) {
    // The closing tags are prepended so they mirror the opening ones. For levels = 2, open is
    // "<rdf:Bag><rdf:li><rdf:Bag><rdf:li>" and close is "</rdf:li></rdf:Bag></rdf:li></rdf:Bag>".
    QByteArray open;
    QByteArray close;
    for (int i = 0; i < levels; ++i) {
        open += "<rdf:Bag><rdf:li>";
        close.prepend("</rdf:li></rdf:Bag>");
    }
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
           "xmlns:ex=\"http://example.org/ns/\" photoshop:Headline=\"Loaded\"><ex:deep>" +
           open + "x" + close + "</ex:deep></rdf:Description></rdf:RDF></x:xmpmeta>\n";
}

// The headline bytes are inserted verbatim, without escaping or re-encoding, so callers choose the
// encoding: Latin-1 "K\xF6ln" or UTF-8 "K\xC3\xB6ln".
QByteArray BareRdf(const QByteArray& headline) {
    return "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\""
           " xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" photoshop:Headline=\"" +
           headline + "\"/></rdf:RDF>";
}

// Lists hidden and system entries too, so a leftover temporary file shows up whatever its name;
// sorting by name makes comparisons with literal lists stable.
QStringList EntriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A little-endian TIFF whose first directory (at offset 8) has three entries, the one with tag 700
// at `tagPosition` (-1: none), followed by the packet. Offsets and counts may be spoiled on purpose.
QByteArray Tiff(const QByteArray& packet, int declaredEntries, int tagPosition, qint64 offsetShift = 0,
                qint64 countOverride = -1) {
    // Layout: an 8-byte header, then the directory at 8 with a 2-byte count, three 12-byte entries
    // and a 4-byte next pointer, then the packet. The declared count is written independently of
    // the three real entries, so it can disagree with them.
    const int realEntries = 3;
    // The explicit length keeps the NUL byte, which would otherwise end the literal; "II" marks
    // little-endian and 42 follows it.
    QByteArray tiff("II*\0", 4);
    // Both helpers append the least significant byte first, matching the "II" byte order.
    auto le16 = [&tiff](quint16 v) { tiff.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto le32 = [&tiff](quint32 v) {
        for (int shift = 0; shift < 32; shift += 8) tiff.append(char((v >> shift) & 0xFF));
    };
    // Header offset of the first directory, right after the 8-byte header.
    le32(8);
    le16(quint16(declaredEntries));
    // 10 covers the header (8) and the entry count (2); adding 3 × 12 entry bytes and the 4-byte
    // next pointer gives 50, where the packet starts.
    const quint32 packetOffset = 10 + realEntries * 12 + 4;
    const quint16 tags[realEntries] = {256, 257, 306};
    for (int i = 0; i < realEntries; ++i) {
        // A tagPosition of -1 matches no index, so that file gets the three ordinary tags and no
        // packet tag.
        if (i == tagPosition) {
            le16(700);
            le16(1);  // BYTE
            // The count defaults to the packet length in bytes; the override and offsetShift let
            // rows point the entry outside the file.
            le32(countOverride >= 0 ? quint32(countOverride) : quint32(packet.size()));
            le32(quint32(packetOffset + offsetShift));
        } else {
            // The ordinary entries are SHORT values of count 1 stored inline (64), so they point
            // nowhere and a reader needs no data for them.
            le16(tags[i]);
            le16(3);  // SHORT
            le32(1);
            le32(64);
        }
    }
    le32(0);  // no next directory
    return tiff + packet;
}

}  // namespace

// Every test works inside dir_, which init empties before each test function runs, so the folder
// listings reflect one test alone.
class TestXmpMetaFile : public QObject {
    Q_OBJECT

private slots:
    void init();

    void saveAndLoadEveryField();
    void savedFileIsTheSerialisedPacket();

    void sizeLimit_data();
    void sizeLimit();
    void refusedSaveKeepsOldFile();

    void readOnlyTargetIsReplaced();
    void targetPath_data();
    void targetPath();
    void otherExtensionIsWrittenAsXmp();
    void failedSaveLeavesNothingBehind();
    void longestFileNameIsSaved();
    void resetStartsAnEmptyDocument();

    void loadPresetBytes_data();
    void loadPresetBytes();
    void loadRefusesWhatIsNoFile();
    void toolkitErrorsStayOffStandardError();
    void loadTopLevelNodes_data();
    void loadTopLevelNodes();
    void loadRdfOutsideXmpMeta_data();
    void loadRdfOutsideXmpMeta();

    void isRawExtension_data();
    void isRawExtension();
    void loadRaw_data();
    void loadRaw();

    void otherFilesAreNotPhotos();
    void loadRawOfEitherByteOrder_data();
    void loadRawOfEitherByteOrder();

    void deeplyNestedPacketsAreRefused_data();
    void deeplyNestedPacketsAreRefused();
    void deeplyNestedPhotoIsRefused();

    void fixturesFromOtherPrograms_data();
    void fixturesFromOtherPrograms();
    void exiftoolReadsOurPreset();

private:
    // Created once per test object and removed with its contents when the object is destroyed.
    QTemporaryDir dir_;
    // Only joins the name onto the temporary folder; it neither creates nor checks anything.
    QString Path(const QString& name) const { return dir_.filePath(name); }
};

// Permissions are restored before removal because some tests leave files without write bits, and a
// folder needs owner write and execute permission for removeRecursively to clear it. Symbolic
// links to folders are removed as links, not followed.
void TestXmpMetaFile::init() {
    // A fresh folder per test, so listings show exactly what one test left behind.
    for (const QString& name : EntriesOf(dir_.path())) {
        const QString path = Path(name);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
    QVERIFY(dir_.isValid());
}

// Sets every plain property and every struct kind, saves, reloads into a second document and
// expects each value back unchanged.
void TestXmpMetaFile::saveAndLoadEveryField() {
    XMPMetaFile written;
    QHash<int, QString> values;
    for (const auto& [index, d] : PropertyTable::All()) {
        // Struct member fields are skipped here, except those under LocationCreated and
        // ImageSupplier, which are set through SetValue; the other struct members are written
        // below through SetStructEntries.
        if (d.isStructField && d.arrayName != "LocationCreated" && d.arrayName != "ImageSupplier") continue;
        // List-valued fields get two items, for index 14 "14 a, 14 ü"; single values mix in ü and
        // € so non-ASCII text has to survive the save and the reload.
        const bool list = (d.isArray && !d.isStructField && !d.singleItem) || d.innerIsList;
        values[index] = list ? QStringLiteral("%1 a, %1 ü").arg(index) : QStringLiteral("%1 ü €").arg(index);
        written.SetValue(index, values[index]);
    }
    QHash<int, EntryList> kinds;
    for (int kind = FieldId::kFirstKind; kind <= FieldId::kLastKind; ++kind) {
        // Two entries per kind: the first sets every member, the second only the first member, so
        // a sparse entry has to come back sparse.
        EntryList list(2);
        for (int index : Catalogue::MemberIndexes(kind)) {
            // Members that hold lists get a comma-separated value such as "first, 42", which is
            // read back as items; the others get "first-42", where the dash is no list separator.
            const QString sep = PropertyTable::Find(index)->innerIsList ? QStringLiteral(", ") : QStringLiteral("-");
            list[0][index] = QStringLiteral("first%1%2").arg(sep).arg(index);
        }
        list[1][Catalogue::MemberIndexes(kind).first()] = QStringLiteral("second");
        kinds[kind] = list;
        written.SetStructEntries(list);
    }
    QVERIFY(written.Save(Path("every.xmp")));

    XMPMetaFile read;
    QVERIFY(read.Load(Path("every.xmp")));
    for (auto it = values.cbegin(); it != values.cend(); ++it) QCOMPARE(Value(read, it.key()), it.value());
    for (int kind = FieldId::kFirstKind; kind <= FieldId::kLastKind; ++kind) {
        EntryList list;
        // Reads back by the same member indexes, so the comparison covers entry order and the
        // members present in each entry.
        QVERIFY(read.GetStructEntries(Catalogue::MemberIndexes(kind), list));
        QCOMPARE(list, kinds[kind]);
    }
}

// The file on disk must hold exactly the serialised bytes: no xpacket wrapper, the CR LF in field
// 9 unchanged, LastWrittenSize equal to the packet length, and no temporary file left beside it.
void TestXmpMetaFile::savedFileIsTheSerialisedPacket() {
    XMPMetaFile document;
    document.SetValue(7, QStringLiteral("Summer"));
    document.SetValue(9, QStringLiteral("Caption\r\nsecond line"));
    const QByteArray packet = Serialized(document);
    QVERIFY(document.Save(Path("summer.xmp")));
    QCOMPARE(ReadFile(Path("summer.xmp")), packet);
    QCOMPARE(qint64(document.LastWrittenSize()), qint64(packet.size()));
    QVERIFY(packet.startsWith("<x:xmpmeta"));
    QVERIFY(!packet.contains("<?xpacket"));
    QCOMPARE(EntriesOf(dir_.path()), QStringList{"summer.xmp"});
}

// 53248 bytes is 52 × 1024; the three rows sit one byte below, on and one byte above that limit.
void TestXmpMetaFile::sizeLimit_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("saved");
    QTest::newRow("one below") << qint64(53247) << true;
    QTest::newRow("exactly the limit") << qint64(53248) << true;
    QTest::newRow("one above") << qint64(53249) << false;
}

// Below the limit the file must be exactly the requested size and must read back. Above it, Save
// reports TooLarge with the packet size and creates no file.
void TestXmpMetaFile::sizeLimit() {
    QFETCH(qint64, size);
    QFETCH(bool, saved);
    XMPMetaFile document;
    QVERIFY(FillToSize(document, size));
    if (saved) {
        QVERIFY(document.Save(Path("big.xmp")));
        QCOMPARE(QFileInfo(Path("big.xmp")).size(), size);
        QCOMPARE(qint64(document.LastWrittenSize()), size);
        XMPMetaFile reread;
        QVERIFY(reread.Load(Path("big.xmp")));
        // Compares only the lengths of the long headline, so a failure does not print some 50,000
        // characters.
        QCOMPARE(Value(reread, 13).size(), Value(document, 13).size());
    } else {
        // The Outcome carries both the reason and the packet size, which the message for the user
        // turns into whole kilobytes.
        const Outcome result = document.Save(Path("big.xmp"));
        QCOMPARE(result.problem, Outcome::Problem::TooLarge);
        QCOMPARE(result.size, size);
        // Rounded down: one byte over 52 KB is still reported as 52KB.
        QVERIFY(Messages::SaveTooLarge(result.size).endsWith(QStringLiteral(": 52KB")));
        QVERIFY(!QFile::exists(Path("big.xmp")));
    }
}

// A refused save must leave both the existing file and LastWrittenSize as they were, and the
// listing shows that no temporary file remains.
void TestXmpMetaFile::refusedSaveKeepsOldFile() {
    XMPMetaFile document;
    document.SetValue(13, QStringLiteral("small"));
    QVERIFY(document.Save(Path("other.xmp")));
    const uint32_t smallSize = document.LastWrittenSize();
    const QByteArray old = SmallPacket(QStringLiteral("the old preset"));
    QVERIFY(WriteFile(Path("preset.xmp"), old));

    // 53249 is one byte over the 53248-byte limit.
    QVERIFY(FillToSize(document, 53249));
    QCOMPARE(document.Save(Path("preset.xmp")).problem, Outcome::Problem::TooLarge);
    QCOMPARE(ReadFile(Path("preset.xmp")), old);
    QCOMPARE(document.LastWrittenSize(), smallSize);
    QCOMPARE(EntriesOf(dir_.path()), (QStringList{"other.xmp", "preset.xmp"}));
}

// The target carries no write permission, yet Save succeeds, so saving does not depend on opening
// the existing file for writing.
void TestXmpMetaFile::readOnlyTargetIsReplaced() {
    QVERIFY(WriteFile(Path("locked.xmp"), SmallPacket(QStringLiteral("old"))));
    QVERIFY(QFile::setPermissions(Path("locked.xmp"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    XMPMetaFile document;
    document.SetValue(13, QStringLiteral("new"));
    QVERIFY(document.Save(Path("locked.xmp")));
    XMPMetaFile reread;
    QVERIFY(reread.Load(Path("locked.xmp")));
    QCOMPARE(Value(reread, 13), QStringLiteral("new"));
    // The protection is the user's: the replacement keeps it.
    QCOMPARE(QFileInfo(Path("locked.xmp")).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther),
             QFileDevice::Permissions());
    QCOMPARE(EntriesOf(dir_.path()), QStringList{"locked.xmp"});
}

// Only the final suffix of the file name is replaced by a lower-case .xmp; a name without a suffix
// gets .xmp appended, and dots in folder names are left alone.
void TestXmpMetaFile::targetPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("target");
    QTest::newRow("other extension") << "/presets/summer.txt"
                                     << "/presets/summer.xmp";
    QTest::newRow("no extension") << "/presets/summer"
                                  << "/presets/summer.xmp";
    QTest::newRow("upper-case xmp") << "/presets/Summer.XMP"
                                    << "/presets/Summer.xmp";
    QTest::newRow("last extension only") << "/presets/summer.2024.txt"
                                         << "/presets/summer.2024.xmp";
    QTest::newRow("dot in a folder name") << "/pre.sets/summer"
                                          << "/pre.sets/summer.xmp";
    QTest::newRow("no folder") << "summer.txt"
                               << "summer.xmp";
}

void TestXmpMetaFile::targetPath() {
    QFETCH(QString, path);
    QFETCH(QString, target);
    QCOMPARE(XMPMetaFile::TargetPathFor(path), target);
}

// Saving to a .txt name must create only the .xmp file, never the .txt one.
void TestXmpMetaFile::otherExtensionIsWrittenAsXmp() {
    XMPMetaFile document;
    document.SetValue(13, QStringLiteral("text"));
    QVERIFY(document.Save(Path("summer.txt")));
    QCOMPARE(EntriesOf(dir_.path()), QStringList{"summer.xmp"});
}

// With the folder missing, the save fails and creates nothing at all in the test folder.
void TestXmpMetaFile::failedSaveLeavesNothingBehind() {
    XMPMetaFile document;
    document.SetValue(13, QStringLiteral("text"));
    QVERIFY(!document.Save(Path("missing/summer.xmp")));
    QVERIFY(EntriesOf(dir_.path()).isEmpty());

    // A folder in the way of the target: the rename fails, the temporary file goes again.
    QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("taken.xmp/inside")));
    // taken.xmp is a folder that is not empty, so no file can take its place.
    QVERIFY(!document.Save(Path("taken.xmp")));
    QCOMPARE(EntriesOf(dir_.path()), QStringList{"taken.xmp"});
    QCOMPARE(EntriesOf(Path("taken.xmp")), QStringList{"inside"});
}

// 251 + 4 = 255 characters, the longest file name common Linux file systems allow.
void TestXmpMetaFile::longestFileNameIsSaved() {
    // The temporary file beside the target must not need a longer name than the target itself.
    const QString name = QString(251, QLatin1Char('n')) + QStringLiteral(".xmp");
    XMPMetaFile document;
    document.SetValue(13, QStringLiteral("text"));
    QVERIFY(document.Save(Path(name)));
    QCOMPARE(EntriesOf(dir_.path()), QStringList{name});
}

// After Reset the document must serialise exactly as a new one does, with both plain values and
// struct entries gone.
void TestXmpMetaFile::resetStartsAnEmptyDocument() {
    XMPMetaFile document;
    const QByteArray empty = Serialized(document);
    document.SetValue(13, QStringLiteral("text"));
    // One struct entry with one member, enough to check that Reset also drops struct entries.
    document.SetStructEntries({{{42, QStringLiteral("Paris")}}});
    document.Reset();
    QCOMPARE(Serialized(document), empty);
    QVERIFY(Value(document, 13).isEmpty());
}

// Each row is a whole preset file and whether Load accepts it; a refused row must leave the
// document's previous headline in place.
void TestXmpMetaFile::loadPresetBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("loads");

    const QByteArray packet = SmallPacket(QStringLiteral("Loaded"));
    // A comment of n bytes in front of the root element.
    auto comment = [](int n) { return "<!--" + QByteArray(n - 7, 'x') + "-->"; };
    QTest::newRow("our own preset") << packet << true;
    QTest::newRow("xml declaration") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + packet << true;
    QTest::newRow("xpacket header") << "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n" + packet +
                                           "\n<?xpacket end=\"w\"?>"
                                    << true;
    QTest::newRow("UTF-8 byte-order mark") << "\xEF\xBB\xBF" + packet << true;
    // Packets taken out of photos may be UTF-16, and the root element may carry another prefix.
    const QString text = QString::fromUtf8(packet);
    // Raw QString code units copied in host byte order, without any conversion.
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QStringEncoder toUtf16be(QStringConverter::Utf16BE);
    // The leading U+FEFF in the text becomes the FE FF mark, since the encoder adds none by
    // itself; a second U+FEFF sits inside the xpacket header.
    const QByteArray utf16be =
        toUtf16be.encode(QStringLiteral("\uFEFF<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n") + text);
    QTest::newRow("UTF-16 with byte-order mark") << "\xFF\xFE" + utf16 << true;
    QTest::newRow("UTF-16 without byte-order mark") << utf16 << true;
    QTest::newRow("UTF-16 big-endian after an xpacket header") << utf16be << true;
    QByteArray otherPrefix = packet;
    // Renames the prefix of the root element, of its namespace declaration and of its x:xmptk
    // attribute; the namespace URI stays the same. Both the opening and the closing root tags are
    // covered.
    otherPrefix.replace("x:xmpmeta", "xmp:xmpmeta").replace("xmlns:x=", "xmlns:xmp=").replace(" x:xmptk", " xmp:xmptk");
    QTest::newRow("root element under another prefix") << otherPrefix << true;
    // comment(90) is 90 bytes and "<x:xmpmeta" adds 10, so the root tag's name ends at byte 100.
    QTest::newRow("tag ends at byte 100") << comment(90) + packet << true;
    // Ninety-one bytes of plain text instead of a comment push the tag name's end to byte 101.
    QTest::newRow("tag ends at byte 101 after text") << QByteArray(91, 'x') + packet << false;
    // Comments and processing instructions in front of the root element count only when they end
    // within the first 4 KiB.
    QTest::newRow("tag after a long comment") << comment(120) + "\n" + comment(3000) + packet << true;
    QTest::newRow("tag after 4 KiB of comment") << comment(5000) + packet << false;
    QTest::newRow("unclosed comment") << "<!--" + packet << false;
    QTest::newRow("NUL before the tag") << QByteArray("\n\0\n", 3) + packet << false;
    // Dropping the last 20 bytes cuts off the closing tags.
    QTest::newRow("not well-formed") << packet.left(packet.size() - 20) << false;
    // <b> is never closed before </a>, so the XML is not well-formed.
    QTest::newRow("not XMP inside") << QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><a><b></a></x:xmpmeta>")
                                    << false;
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("plain text") << QByteArray("Caption: A harbour at dawn\n") << false;
}

// The "Before" headline tells a failed load (value kept) apart from a successful one (value
// replaced by "Loaded").
void TestXmpMetaFile::loadPresetBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, loads);
    QVERIFY(WriteFile(Path("preset.xmp"), bytes));
    XMPMetaFile document;
    document.SetValue(13, QStringLiteral("Before"));
    QCOMPARE(document.Load(Path("preset.xmp")), loads);
    // A failed load leaves the document as it was.
    QCOMPARE(Value(document, 13), loads ? QStringLiteral("Loaded") : QStringLiteral("Before"));
}

// Rows pair a packet with the headline expected after loading; an empty expectation means the load
// succeeds and clears the document.
void TestXmpMetaFile::loadRdfOutsideXmpMeta_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("headline");

    // The preset reader wants to see the root tag early; these packets show it in a comment only.
    const QByteArray note = "<!-- no <x:xmpmeta> here -->\n";
    const QByteArray rdf = BareRdf("Loaded");
    const QByteArray meta = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">";
    const QByteArray emptyRdf = "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>";
    QTest::newRow("bare rdf:RDF") << note + rdf << "Loaded";
    // The 100 spaces stand in the place of the padding written inside a packet wrapper.
    QTest::newRow("bare rdf:RDF in a packet wrapper")
        << "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n" + note + rdf + "\n" +
               QByteArray(100, ' ') + "\n<?xpacket end=\"w\"?>"
        << "Loaded";
    QTest::newRow("bare rdf:RDF after a byte-order mark") << "\xEF\xBB\xBF" + note + rdf << "Loaded";
    // The byte F6 is not valid UTF-8, so the packet must be read as Latin-1 to give "Köln".
    QTest::newRow("bare rdf:RDF in 8-bit text") << note + BareRdf("K\xF6ln") << "K\u00F6ln";
    QTest::newRow("bare rdf:RDF with a non-ASCII headline") << note + BareRdf("K\xC3\xB6ln") << "K\u00F6ln";
    // The namespace URI lacks its final slash, so this x:xmpmeta is not the root element, and the
    // rdf:RDF inside it must still be found.
    QTest::newRow("x:xmpmeta of another namespace") << "<x:xmpmeta xmlns:x=\"adobe:ns:meta\">" + rdf + "</x:xmpmeta>"
                                                    << "Loaded";
    QTest::newRow("rdf:RDF inside another element of x:xmpmeta")
        << meta + "<wrapper xmlns=\"urn:example\">" + rdf + "</wrapper></x:xmpmeta>"
        << "Loaded";
    // Empty packets load empty, with x:xmpmeta or without.
    QTest::newRow("empty rdf:RDF inside x:xmpmeta") << meta + emptyRdf + "</x:xmpmeta>"
                                                    << "";
    QTest::newRow("empty bare rdf:RDF") << note + emptyRdf << "";
    QTest::newRow("x:xmpmeta without rdf:RDF") << meta + "</x:xmpmeta>"
                                               << "";
    // The toolkit takes the rdf:RDF inside x:xmpmeta over any other, as it always did.
    QTest::newRow("empty rdf:RDF inside x:xmpmeta, then a bare one")
        << "<wrapper xmlns=\"urn:example\">" + meta + emptyRdf + "</x:xmpmeta>" + rdf + "</wrapper>"
        << "";
}

// Expected columns are field 13 (headline), field 14 (keywords, list items joined with ", ") and
// field 27 (city); an empty expectation means the field stays unset.
void TestXmpMetaFile::loadTopLevelNodes_data() {
    QTest::addColumn<QByteArray>("rdf");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<QString>("city");

    const QByteArray about = "<rdf:Description rdf:about=\"\" photoshop:Headline=\"Loaded\">";
    const QByteArray bag = "<rdf:Bag rdf:nodeID=\"k\"><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Bag>";
    // The bag is declared before the description and named by nodeID, so its items must reach
    // dc:subject.
    QTest::newRow("keywords named by nodeID") << bag + about + "<dc:subject rdf:nodeID=\"k\"/></rdf:Description>"
                                              << "Loaded"
                                              << "a, b"
                                              << "";
    QTest::newRow("reference before the container, other attributes kept")
        << about + "<dc:subject xmlns:ex=\"urn:ex\" rdf:nodeID='k'  ></dc:subject></rdf:Description>" + bag << "Loaded"
        << "a, b"
        << "";
    QTest::newRow("container nobody names") << bag + about + "</rdf:Description>"
                                            << "Loaded"
                                            << ""
                                            << "";
    // A reference to an unknown nodeID yields no keywords, but the rest of the packet still loads.
    QTest::newRow("reference to no container") << bag + about + "<dc:subject rdf:nodeID=\"other\"/></rdf:Description>"
                                               << "Loaded"
                                               << ""
                                               << "";
    QTest::newRow("description written as a typed node")
        << "<ex:Photo xmlns:ex=\"urn:ex\" rdf:about=\"\"><photoshop:City>Paris</photoshop:City></ex:Photo>" + about +
               "</rdf:Description>"
        << "Loaded"
        << ""
        << "Paris";
    QTest::newRow("empty typed node") << "<ex:Photo xmlns:ex=\"urn:ex\" rdf:about=\"\" photoshop:City=\"Oslo\"/>" +
                                             about + "</rdf:Description>"
                                      << "Loaded"
                                      << ""
                                      << "Oslo";
}

// The toolkit refuses a whole packet whose rdf:RDF holds a node element other than rdf:Description;
// such packets read as other readers take them, in 8-bit text and in UTF-16. The 8-bit packet's
// xpacket header holds a control byte, as one writer's does.
void TestXmpMetaFile::loadTopLevelNodes() {
    QFETCH(QByteArray, rdf);
    QFETCH(QString, headline);
    QFETCH(QString, keywords);
    QFETCH(QString, city);
    // The xpacket header holds the byte 0x1A where a byte-order character normally stands.
    const QByteArray packet =
        "<?xpacket begin=\"\x1A\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">" +
        rdf + "</rdf:RDF></x:xmpmeta><?xpacket end=\"r\"?>";
    for (const bool asUtf16 : {false, true}) {
        // The toolkit passes over the control byte in 8-bit text only.
        const QString text = QString::fromLatin1(packet).replace(QChar(0x1A), QChar(0xFEFF));
        const QByteArray bytes =
            asUtf16 ? QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2) : packet;
        QVERIFY(WriteFile(Path("typed.xmp"), bytes));
        XMPMetaFile document;
        QVERIFY(document.Load(Path("typed.xmp")));
        QCOMPARE(Value(document, 13), headline);
        QCOMPARE(Value(document, 14), keywords);
        QCOMPARE(Value(document, 27), city);
    }
    // A packet that is not well-formed stays refused.
    QVERIFY(WriteFile(Path("broken.xmp"), packet.left(packet.size() - 40)));
    XMPMetaFile document;
    QVERIFY(!document.Load(Path("broken.xmp")));

    // One large container named from thousands of places would grow the packet a thousandfold.
    QByteArray items;
    // 1000 items named from 2000 references would expand to 2,000,000 keyword copies, so the load
    // must fail instead of expanding them.
    for (int i = 0; i < 1000; ++i) items += "<rdf:li>keyword " + QByteArray::number(i) + "</rdf:li>";
    QByteArray references;
    for (int i = 0; i < 2000; ++i) references += "<ex:p" + QByteArray::number(i) + " rdf:nodeID=\"k\"/>";
    const QByteArray amplifying =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:ex=\"urn:ex\">"
        "<rdf:Bag rdf:nodeID=\"k\">" +
        items + "</rdf:Bag><rdf:Description rdf:about=\"\">" + references + "</rdf:Description></rdf:RDF></x:xmpmeta>";
    QVERIFY(WriteFile(Path("amplifying.xmp"), amplifying));
    // Reuses the document from the broken packet; this load must fail as well.
    QVERIFY(!document.Load(Path("amplifying.xmp")));
}

// The toolkit's parser, asked to require x:xmpmeta, passes over any other rdf:RDF and reports an
// empty packet; the preset reader takes such a packet's rdf:RDF as the toolkit does unasked.
void TestXmpMetaFile::loadRdfOutsideXmpMeta() {
    // Every row loads, so "Before" is replaced even where the expected headline is empty.
    QFETCH(QByteArray, bytes);
    QFETCH(QString, headline);
    QVERIFY(WriteFile(Path("bare.xmp"), bytes));
    XMPMetaFile document;
    document.SetValue(13, QStringLiteral("Before"));
    QVERIFY(document.Load(Path("bare.xmp")));
    QCOMPARE(Value(document, 13), headline);
}

// A missing file, a folder and FIFOs are each refused, and the document keeps its "Before"
// headline through all of them.
void TestXmpMetaFile::loadRefusesWhatIsNoFile() {
    XMPMetaFile document;
    document.SetValue(13, QStringLiteral("Before"));
    QVERIFY(!document.Load(Path("missing.xmp")));
    QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("folder.xmp")));
    QVERIFY(!document.Load(Path("folder.xmp")));
    // A FIFO would block a reader forever; it must be refused without reading.
    QCOMPARE(::mkfifo(QFile::encodeName(Path("fifo.xmp")).constData(), 0600), 0);
    QVERIFY(!document.Load(Path("fifo.xmp")));
    // FIFOs under other extensions too, so the refusal does not depend on which reader the
    // extension selects.
    for (const QString& name : {QStringLiteral("fifo.dng"), QStringLiteral("fifo.txt")}) {
        QCOMPARE(::mkfifo(QFile::encodeName(Path(name)).constData(), 0600), 0);
        QVERIFY(!document.Load(Path(name)));
    }
    QCOMPARE(Value(document, 13), QStringLiteral("Before"));
}

// The toolkit prints the text of each error it meets; captoria-cli and the window say it in their
// own words instead, and nothing else may reach the terminal.
void TestXmpMetaFile::toolkitErrorsStayOffStandardError() {
    // A typed node straight under rdf:RDF, as some photo managers write it: the toolkit refuses it
    // (and says so) before the packet is read again rewritten. A document type the toolkit refuses.
    QVERIFY(WriteFile(Path("doctype.xmp"), "<!DOCTYPE x:xmpmeta>" + SmallPacket(QStringLiteral("Loaded"))));
    QVERIFY(WriteFile(Path("typed.xmp"),
                      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:Thing rdf:about=\"\"/>"
                      "</rdf:RDF></x:xmpmeta>"));
    // A JPEG start marker, then an APP1 segment declaring 4 bytes, then filler that forms no valid
    // packet.
    QVERIFY(WriteFile(Path("broken.jpg"), QByteArray("\xFF\xD8\xFF\xE1\x00\x04", 6) + QByteArray(64, '\x01')));

    // Standard error is captured from here until Take, so anything the toolkit prints shows up in
    // printed.
    CapturedStandardError captured;
    QVERIFY(captured.IsCapturing());
    bool typedLoaded = false;
    bool otherLoaded = false;
    {
        XMPMetaFile document;
        typedLoaded = document.Load(Path("typed.xmp"));
        // Both loads are expected to fail; the || only evaluates the second when the first returns
        // false, which is why both calls run.
        otherLoaded = document.Load(Path("doctype.xmp")) || document.Load(Path("broken.jpg"));
        std::fputs("after\n", stderr);  // standard error works again after each toolkit call
    }
    const QByteArray printed = captured.Take();
    QVERIFY(typedLoaded);
    QVERIFY(!otherLoaded);
    // Only the test's own line may appear, so neither the refusals nor the typed-node load printed
    // anything.
    QCOMPARE(printed, QByteArray("after\n"));
}

// The configured extension strings are appended directly, so they carry their dot; each is tried
// as written and in upper case.
void TestXmpMetaFile::isRawExtension_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("raw");
    for (const char* extension : BuildSettings::kRawExtensions) {
        const QString e = QString::fromUtf8(extension);
        QTest::addRow("%s", extension) << "/card/DSC0001" + e << true;
        QTest::addRow("%s upper case", extension) << "/card/DSC0001" + e.toUpper() << true;
    }
    QTest::newRow("preset") << "/card/IPTC_001.xmp" << false;
    QTest::newRow("jpeg") << "/card/DSC0001.jpg" << false;
    QTest::newRow("no dot") << "/card/dng" << false;
    // Only the last component's suffix counts: a folder named like a raw file does not make its
    // contents raw.
    QTest::newRow("extension of the folder") << "/card/raw.dng/DSC0001" << false;
    QTest::newRow("raw extension inside the name") << "/card/DSC0001.dng.txt" << false;
}

void TestXmpMetaFile::isRawExtension() {
    QFETCH(QString, path);
    QFETCH(bool, raw);
    QCOMPARE(FileKinds::IsRaw(path), raw);
}

// The loads column holds a RawRead as int, so loadRaw can use it as an index into its array of
// expected headlines.
void TestXmpMetaFile::loadRaw_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("loads");  // a RawRead
    // Raw files carry the packet with its wrapper and padding.
    const QByteArray packet = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>" +
                              SmallPacket(QStringLiteral("Loaded")) + QByteArray(200, ' ') + "<?xpacket end=\"w\"?>";
    // 50 bytes of header and directory plus the packet; the offset rows below are measured against
    // this size.
    const qint64 fileSize = Tiff(packet, 3, 1).size();
    QTest::newRow("tag 700 in the middle") << Tiff(packet, 3, 1) << int(Loaded);
    QTest::newRow("tag 700 first") << Tiff(packet, 3, 0) << int(Loaded);
    QTest::newRow("bytes after the packet") << Tiff(packet, 3, 2) + QByteArray(1000, '\0') << int(Loaded);
    // A raw file without a packet is a photo without metadata: an empty preset.
    QTest::newRow("no tag 700") << Tiff(packet, 3, -1) << int(Empty);
    // The directory declares only 2 entries, so the tag-700 entry in third place is never read,
    // and the file reads as having no metadata.
    QTest::newRow("tag 700 beyond the entry count") << Tiff(packet, 2, 2) << int(Empty);
    // The stored offset becomes 50 + fileSize, past the end of the file.
    QTest::newRow("offset past the end") << Tiff(packet, 3, 1, fileSize) << int(Refused);
    QTest::newRow("count past the end") << Tiff(packet, 3, 1, 0, packet.size() + 1) << int(Refused);
    // The offset becomes 0xFFFFFFF0; adding the count of 64 overflows 32 bits to 0x30 = 48, which
    // would look in range if the sum were not checked.
    QTest::newRow("offset wraps around") << Tiff(packet, 3, 1, qint64(0xFFFFFFF0) - 50, 64) << int(Refused);
    QTest::newRow("huge count") << Tiff(packet, 3, 1, 0, 0xFFFFFFFF) << int(Refused);
    QTest::newRow("zero count") << Tiff(packet, 3, 1, 0, 0) << int(Empty);
    // 65535 declared entries would need 786420 bytes of directory, far more than the file holds.
    QTest::newRow("absurd entry count") << Tiff(packet, 0xFFFF, 1) << int(Refused);
    // The first 40 bytes stop before the 50 bytes the directory needs.
    QTest::newRow("directory cut short") << Tiff(packet, 3, 2).left(40) << int(Refused);
    // Nine bytes: the header with offset 8, then only one of the two bytes of the entry count.
    QTest::newRow("no directory") << QByteArray("II*\0\x08\0\0\0\x01", 9) << int(Refused);
    QTest::newRow("empty file") << QByteArray() << int(Refused);
    QTest::newRow("packet not XMP") << Tiff(QByteArray(300, 'x'), 3, 1) << int(Refused);
    const QByteArray bare = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>" + BareRdf("Loaded") +
                            QByteArray(200, ' ') + "<?xpacket end=\"w\"?>";
    QTest::newRow("bare rdf:RDF") << Tiff(bare, 3, 1) << int(Loaded);
    const QString utf16Text = QString::fromUtf8(BareRdf("Loaded"));
    const QByteArray utf16(reinterpret_cast<const char*>(utf16Text.utf16()), utf16Text.size() * 2);
    // The FF FE mark is written before the code units to mark the packet as little-endian UTF-16.
    QTest::newRow("bare rdf:RDF in UTF-16") << Tiff("\xFF\xFE" + utf16, 3, 1) << int(Loaded);
}

// The upper-case raw extension shows that the extension is matched regardless of case.
void TestXmpMetaFile::loadRaw() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, loads);
    const QString path =
        Path(QStringLiteral("DSC0001") + QString::fromUtf8(BuildSettings::kRawExtensions[0]).toUpper());
    QVERIFY(WriteFile(path, bytes));
    XMPMetaFile document;
    document.SetValue(13, QStringLiteral("Before"));
    QCOMPARE(document.Load(path), loads != Refused);
    QCOMPARE(document.LastLoadHeldNoMetadata(), loads == Empty);
    // Indexed by RawRead: Loaded reads "Loaded", Empty clears the headline, and Refused keeps
    // "Before".
    const QString values[] = {QStringLiteral("Loaded"), QString(), QStringLiteral("Before")};
    QCOMPARE(Value(document, 13), values[loads]);
}

void TestXmpMetaFile::otherFilesAreNotPhotos() {
    // A file that is neither a preset nor a photo by its content is not read, even with a wrapped
    // packet inside: nothing scans a file for packets.
    const QByteArray packet = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>" +
                              SmallPacket(QStringLiteral("Loaded")) + "<?xpacket end=\"w\"?>";
    // The wrapped packet sits among text lines; refusing this file shows that packets are not
    // searched for in arbitrary files.
    QVERIFY(WriteFile(Path("notes.txt"), "Some notes\n" + packet + "\nmore notes\n"));
    QVERIFY(WriteFile(Path("plain.txt"), "Some notes without metadata\n"));

    XMPMetaFile document;
    document.SetValue(13, QStringLiteral("Before"));
    QVERIFY(!document.Load(Path("plain.txt")));
    QVERIFY(!document.Load(Path("missing.txt")));
    QVERIFY(!document.Load(Path("notes.txt")));
    QCOMPARE(Value(document, 13), QStringLiteral("Before"));
    // The listing shows that none of the loads created a file, not even beside missing.txt.
    QCOMPARE(EntriesOf(dir_.path()), (QStringList{"notes.txt", "plain.txt"}));
}

// By NestedPreset's depth rule, 48 levels put the deepest element at 100 and 49 levels at 102, so
// the bound lies between these two.
void TestXmpMetaFile::deeplyNestedPacketsAreRefused_data() {
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("raw");
    QTest::addColumn<bool>("loads");
    // 30,000 levels used to overflow the stack inside the toolkit; the bound refuses it before.
    QTest::newRow("48 levels, within the bound") << 48 << false << true;
    QTest::newRow("49 levels, beyond it") << 49 << false << false;
    QTest::newRow("30,000 levels") << 30000 << false << false;
    // The same deep packet placed at tag 700 of a raw file must be refused as well.
    QTest::newRow("30,000 levels in a raw file") << 30000 << true << false;
}

void TestXmpMetaFile::deeplyNestedPhotoIsRefused() {
    // A deep packet where a photo keeps its metadata (a JPEG's APP1 segment, a TIFF's tag 700) is
    // refused before the toolkit parses it; one that merely follows the image data is not the
    // photo's and is never read.
    const QByteArray jpeg = ReadFile(kFixtures + QStringLiteral("photo-iptc.jpg"));
    QVERIFY(!jpeg.isEmpty());
    XMPMetaFile document;
    QVERIFY(WriteFile(Path("plain.jpg"), jpeg));
    QVERIFY(document.Load(Path("plain.jpg")));
    const auto wrapped = [](int levels) {
        return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>" + NestedPreset(levels) +
               "<?xpacket end=\"w\"?>";
    };
    const QByteArray deep = wrapped(30000);
    // A 29-byte namespace identifier including its NUL, then a 1500-level packet; the nesting is
    // kept this small so the segment fits in one APP1 segment.
    const QByteArray segment = QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + wrapped(1500);
    // The 2-byte length field counts itself, so the payload can be at most 65533 bytes.
    QVERIFY(segment.size() < 65533);
    QByteArray deepJpeg = jpeg;
    // Inserted right after the 2-byte start marker; the big-endian length is the segment size plus
    // 2 for the length field itself.
    deepJpeg.insert(
        2, QByteArray("\xFF\xE1", 2) + char((segment.size() + 2) >> 8) + char((segment.size() + 2) & 0xFF) + segment);
    QVERIFY(WriteFile(Path("deep.jpg"), deepJpeg));
    QVERIFY(WriteFile(Path("deep.tif"), Tiff(deep, 3, 1)));
    // The deep packet follows the JPEG's own bytes, outside any segment, so it is not read and the
    // photo loads.
    QVERIFY(WriteFile(Path("after.jpg"), jpeg + deep));
    QVERIFY(!document.Load(Path("deep.jpg")));
    QVERIFY(!document.Load(Path("deep.tif")));
    QVERIFY(document.Load(Path("after.jpg")));
}

// Raw rows use the first configured extension and place the preset at tag 700 of a TIFF; other
// rows write it as a plain .xmp preset.
void TestXmpMetaFile::deeplyNestedPacketsAreRefused() {
    QFETCH(int, levels);
    QFETCH(bool, raw);
    QFETCH(bool, loads);
    const QByteArray preset = NestedPreset(levels);
    const QString path =
        raw ? Path(QStringLiteral("deep") + QString::fromUtf8(BuildSettings::kRawExtensions[0])) : Path("deep.xmp");
    QVERIFY(WriteFile(path, raw ? Tiff(preset, 3, 1) : preset));
    XMPMetaFile document;
    document.SetValue(13, QStringLiteral("Before"));
    QCOMPARE(document.Load(path), loads);
    QCOMPARE(Value(document, 13), loads ? QStringLiteral("Loaded") : QStringLiteral("Before"));
}

void TestXmpMetaFile::loadRawOfEitherByteOrder_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("loads");
    const QByteArray packet = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>" +
                              SmallPacket(QStringLiteral("Loaded")) + "<?xpacket end=\"w\"?>";
    // Big-endian ("MM"), first directory at 24 behind maker data: as most NEF and PEF files.
    QTest::newRow("big-endian fixture") << ReadFile(kFixtures + QStringLiteral("big-endian.pef")) << true;
    // Little-endian with the directory moved: the header's offset counts, not a fixed 8.
    QByteArray moved = Tiff(packet, 3, 1);
    // Sixteen bytes inserted at 8 move the directory to 24, and byte 4, the low byte of the
    // little-endian header offset, is set to match.
    moved.insert(8, QByteArray(16, 'm'));
    moved[4] = char(24);
    // The directory now starts at 24; its entries begin at 26, entry 1 at 38, and that entry's
    // offset field at 38 + 8 = 46.
    const int packetOffsetAt = 10 + 1 * 12 + 8 + 16;  // the XMP entry's offset moves with the directory
    // The packet moved 16 bytes too, so its stored offset grows from 50 to 66.
    qToLittleEndian<quint32>(qFromLittleEndian<quint32>(moved.constData() + packetOffsetAt) + 16,
                             moved.data() + packetOffsetAt);
    QTest::newRow("little-endian, directory at 24") << moved << true;
    // Where the directory cannot be read, the file is not a raw file that reads: nothing scans it.
    QByteArray badMark = ReadFile(kFixtures + QStringLiteral("big-endian.pef"));
    // Replacing the first byte leaves the file without a valid byte-order mark.
    badMark[0] = 'X';
    QTest::newRow("no byte-order mark, packet inside") << badMark << false;
    QByteArray pastEnd = ReadFile(kFixtures + QStringLiteral("big-endian.pef"));
    // In a big-endian header, byte 4 is the most significant byte of the directory offset, so 0x7F
    // puts the directory past the end of the file.
    pastEnd[4] = char(0x7F);
    QTest::newRow("directory offset past the end, packet inside") << pastEnd << false;
    // Keeps only the bytes before the first xpacket header, which leaves neither a readable
    // directory nor a packet.
    QByteArray noPacket = pastEnd.left(pastEnd.indexOf("<?xpacket"));
    QTest::newRow("no directory and no packet") << noPacket << false;
}

void TestXmpMetaFile::loadRawOfEitherByteOrder() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, loads);
    // Guards against a missing fixture, which ReadFile would turn into an empty array.
    QVERIFY(!bytes.isEmpty());
    const QString path = Path(QStringLiteral("IMGP0001") + QString::fromUtf8(BuildSettings::kRawExtensions[0]));
    QVERIFY(WriteFile(path, bytes));
    XMPMetaFile document;
    document.SetValue(13, QStringLiteral("Before"));
    QCOMPARE(document.Load(path), loads);
    QCOMPARE(Value(document, 13), loads ? QStringLiteral("Loaded") : QStringLiteral("Before"));
}

void TestXmpMetaFile::fixturesFromOtherPrograms_data() {
    QTest::addColumn<QString>("fixture");
    for (const char* name : {"attribute-form.xmp", "element-form.xmp", "several-descriptions.xmp", "packet-wrapper.xmp",
                             "bare-rdf.xmp", "typed-nodes.xmp", "utf16-packet.xmp", "other-prefix-root.xmp"})
        QTest::newRow(name) << kFixtures + QString::fromUtf8(name);
}

// Each fixture holds the same metadata in the layout another writer uses, so all of them must give
// the same values and the same struct entries.
void TestXmpMetaFile::fixturesFromOtherPrograms() {
    QFETCH(QString, fixture);
    XMPMetaFile document;
    QVERIFY(document.Load(fixture));

    const QHash<int, QString> values{
        {9, QStringLiteral("A harbour at dawn")},
        {13, QStringLiteral("Harbour")},
        {14, QStringLiteral("boats, sea")},
        {19, QStringLiteral("Ann Example")},
        {21, QStringLiteral("© Example Agency")},
        {51, QStringLiteral("Final")},
        {53, QStringLiteral("Travel")},
        {54, QStringLiteral("Europe")},
        {35, QStringLiteral("Marseille")},
        {38, QStringLiteral("FRA")},
        {58, QStringLiteral("Lyon")},
        {62, QStringLiteral("ann@example.com")},
        {71, QStringLiteral("Example Supply")},
    };
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        QString value;
        QVERIFY2(document.GetValue(it.key(), value), qPrintable(QString::number(it.key())));
        QCOMPARE(value, it.value());
    }
    QString none;
    // Fields 55 and 7 are absent from the fixtures, so GetValue must report false for both.
    QVERIFY(!document.GetValue(55, none));
    QVERIFY(!document.GetValue(7, none));

    EntryList shown;
    QVERIFY(document.GetStructEntries(Catalogue::MemberIndexes(kLocationShown), shown));
    // Two LocationShown entries: the first has members 41 and 42, the second only 42.
    QCOMPARE(shown, (EntryList{{{41, QStringLiteral("Old Port")}, {42, QStringLiteral("Marseille")}},
                               {{42, QStringLiteral("Cassis")}}}));
    EntryList licensors;
    QVERIFY(document.GetStructEntries(Catalogue::MemberIndexes(kLicensors), licensors));
    QCOMPARE(licensors,
             (EntryList{{{78, QStringLiteral("Example Licensing")}, {89, QStringLiteral("lic@example.com")}}}));
    EntryList artwork;
    QVERIFY(document.GetStructEntries(Catalogue::MemberIndexes(kArtwork), artwork));
    QCOMPARE(
        artwork,
        (EntryList{{{108, QStringLiteral("Bea Example, Carl Example")}, {114, QStringLiteral("Harbour Painting")}}}));
}

// Saves a preset and reads it with exiftool; the test is skipped where exiftool is not found.
void TestXmpMetaFile::exiftoolReadsOurPreset() {
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (exiftool.isEmpty()) QSKIP("exiftool is not installed");

    XMPMetaFile document;
    document.SetValue(9, QStringLiteral("A harbour at dawn"));
    document.SetValue(14, QStringLiteral("boats, sea"));
    document.SetValue(19, QStringLiteral("Ann Example, Bob Example"));
    // Field 53 is set empty while 54 holds "Europe"; exiftool then reports SupplementalCategories
    // as ["", "Europe"], so the empty item keeps its place.
    document.SetValue(53, QString());
    document.SetValue(54, QStringLiteral("Europe"));
    document.SetValue(7, QStringLiteral("Summer"));
    document.SetValue(51, QStringLiteral("Final"));
    document.SetValue(58, QStringLiteral("Lyon"));
    document.SetStructEntries(
        {{{41, QStringLiteral("Old Port")}, {42, QStringLiteral("Marseille")}}, {{42, QStringLiteral("Cassis")}}});
    // Members are given in the order 114, 108; the list value of 108, "Bea, Carl", must reach
    // exiftool as two items.
    document.SetStructEntries({{{114, QStringLiteral("Harbour Painting")}, {108, QStringLiteral("Bea, Carl")}}});
    QVERIFY(document.Save(Path("interop.xmp")));

    QProcess process;
    // -j asks for JSON output and -struct keeps structures as nested objects instead of flattening
    // them.
    process.start(exiftool, {QStringLiteral("-j"), QStringLiteral("-struct"), Path("interop.xmp")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    // exiftool's JSON is an array with one object per file read, so the first object holds this
    // preset's tags.
    const QJsonObject tags = QJsonDocument::fromJson(process.readAllStandardOutput()).array().at(0).toObject();

    QCOMPARE(tags.value("Description").toString(), QStringLiteral("A harbour at dawn"));
    QCOMPARE(tags.value("Subject").toArray(), (QJsonArray{"boats", "sea"}));
    QCOMPARE(tags.value("Creator").toArray(), (QJsonArray{"Ann Example", "Bob Example"}));
    QCOMPARE(tags.value("SupplementalCategories").toArray(), (QJsonArray{"", "Europe"}));
    QCOMPARE(tags.value("BaseName").toString(), QStringLiteral("Summer"));
    QCOMPARE(tags.value("EditStatus").toString(), QStringLiteral("Final"));
    QCOMPARE(tags.value("CreatorContactInfo").toObject().value("CiAdrCity").toString(), QStringLiteral("Lyon"));
    const QJsonArray shown = tags.value("LocationShown").toArray();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0).toObject().value("Sublocation").toString(), QStringLiteral("Old Port"));
    QCOMPARE(shown.at(1).toObject().value("City").toString(), QStringLiteral("Cassis"));
    const QJsonObject artwork = tags.value("ArtworkOrObject").toArray().at(0).toObject();
    QCOMPARE(artwork.value("AOTitle").toString(), QStringLiteral("Harbour Painting"));
    QCOMPARE(artwork.value("AOCreator").toArray(), (QJsonArray{"Bea", "Carl"}));
}

// Builds main with a QCoreApplication, since no test here needs a GUI.
QTEST_GUILESS_MAIN(TestXmpMetaFile)
#include "tst_xmpmetafile.moc"
