// Tests of the depth bound inside the toolkit's own XML parser (ParseDepthGuard) and of keeping the
// toolkit's error texts, and nothing else, off standard error (XmpToolkit::Quiet).

#include <dlfcn.h>
#include <expat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <iostream>
#include <optional>
#include <thread>

#include "BuildSettings.h"
#include "support/CapturedStandardError.h"
#include "support/DeepPackets.h"
#include "xmp/PacketLimits.h"
#include "xmp/ParseDepthGuard.h"
#include "xmp/XMPMetaFile.h"
#include "xmp/XmpToolkit.h"

using DeepPackets::Encoded;
using DeepPackets::Encoding;

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString Headline(const XMPMetaFile& document) {
    QString value;
    document.GetValue(13, value);
    return value;
}

// What a parser of our own reports: the deepest element it was told of.
struct DepthCount {
    int depth = 0;
    int deepest = 0;
};

void XMLCALL CountStart(void* data, const XML_Char*, const XML_Char**) {
    auto* count = static_cast<DepthCount*>(data);
    count->deepest = std::max(count->deepest, ++count->depth);
}

void XMLCALL CountEnd(void* data, const XML_Char*) {
    --static_cast<DepthCount*>(data)->depth;
}

}  // namespace

class TestParseDepth : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void toolkitCallsReachTheBound();
    void deepPacketsAreRefused_data();
    void deepPacketsAreRefused();
    void deepPacketsInPhotosAreRefused_data();
    void deepPacketsInPhotosAreRefused();
    void packetAtTheBoundLoads_data();
    void packetAtTheBoundLoads();
    void otherParsersAreNotBounded_data();
    void otherParsersAreNotBounded();

    void quietHoldsBackOnlyTheToolkitsText();

private:
    QTemporaryDir dir_;
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString RawPath() const {
        return Path(QStringLiteral("deep") + QString::fromUtf8(BuildSettings::kRawExtensions[0]));
    }
};

void TestParseDepth::initTestCase() {
    QVERIFY(dir_.isValid());
}

// The bound holds only where the toolkit's calls reach our functions; a small preset read shows
// they do in this program, which, as the shipped ones, does not link the toolkit but has it opened
// on the first read.
void TestParseDepth::toolkitCallsReachTheBound() {
    QVERIFY(ParseDepthGuard::InEffect());
    QVERIFY2(!::dlopen(BuildSettings::kExempiLibrary, RTLD_LAZY | RTLD_NOLOAD), "the toolkit is loaded already");
    QVERIFY(WriteFile(Path("small.xmp"), Encoded(DeepPackets::Preset(QStringLiteral("x")), Encoding::Utf8)));
    const ParseDepthGuard::Tally before = ParseDepthGuard::ThreadTally();
    XMPMetaFile document;
    QVERIFY(document.Load(Path("small.xmp")));
    QCOMPARE(Headline(document), QStringLiteral("Loaded"));
    const ParseDepthGuard::Tally after = ParseDepthGuard::ThreadTally();
    QVERIFY(after.bound > before.bound);
    QCOMPARE(after.refused, before.refused);
}

namespace {

QByteArray Plain(Encoding encoding) {
    return Encoded(DeepPackets::Preset(DeepPackets::Bags(DeepPackets::kDeep)), encoding);
}

}  // namespace

void TestParseDepth::deepPacketsAreRefused_data() {
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("raw");
    // Whether the bound refuses it, rather than a check before the parse or the parser's first bytes:
    // a preset must show x:xmpmeta at its start, and the toolkit reads no UTF-32 at all.
    QTest::addColumn<bool>("byTheBound");
    const struct {
        const char* name;
        QByteArray packet;
        bool presetByTheBound;
        bool rawByTheBound;
    } shapes[] = {
        {"instructions holding end tags", Encoded(DeepPackets::InstructionsHoldingEndTags(), Encoding::Utf8), true,
         true},
        {"UTF-16BE, names ending in byte 0x2F", DeepPackets::NamesEndingInSlashByte(), true, true},
        {"UTF-16LE, values holding byte 0x22", DeepPackets::ValuesHoldingQuoteByte(), true, true},
        {"comment holding the root's end", Encoded(DeepPackets::CommentHoldingRootEnd(), Encoding::Utf8), true, true},
        {"fake packet trailer inside", Encoded(DeepPackets::FakeTrailerInside(), Encoding::Utf8), true, true},
        {"no x:xmpmeta or packet header", Encoded(DeepPackets::WithoutRoot(), Encoding::Utf8), false, true},
        {"plain, UTF-8", Plain(Encoding::Utf8), true, true},
        {"plain, UTF-16LE", Plain(Encoding::Utf16LE), true, true},
        {"plain, UTF-16BE", Plain(Encoding::Utf16BE), true, true},
        {"plain, UTF-32LE", Plain(Encoding::Utf32LE), false, false},
        {"plain, UTF-32BE", Plain(Encoding::Utf32BE), false, false},
    };
    for (const auto& shape : shapes) {
        QTest::addRow("%s, preset", shape.name) << shape.packet << false << shape.presetByTheBound;
        QTest::addRow("%s, raw file", shape.name) << shape.packet << true << shape.rawByTheBound;
    }
}

// Each refused by the bound itself (not by some other failure on the way), the document unchanged.
void TestParseDepth::deepPacketsAreRefused() {
    QFETCH(QByteArray, packet);
    QFETCH(bool, raw);
    QFETCH(bool, byTheBound);
    const QString path = raw ? RawPath() : Path("deep.xmp");
    QVERIFY(WriteFile(path, raw ? DeepPackets::RawFile(packet) : packet));
    XMPMetaFile document;
    document.SetValue(13, QStringLiteral("Before"));
    const ParseDepthGuard::Tally before = ParseDepthGuard::ThreadTally();
    QVERIFY(!document.Load(path));
    QCOMPARE(Headline(document), QStringLiteral("Before"));
    QCOMPARE(ParseDepthGuard::ThreadTally().refused > before.refused, byTheBound);
}

// The same shapes where photos keep their packet: a JPEG's extended XMP (the only place there
// large enough), a TIFF's tag 700 and a PNG's text chunk. A photo's packet has no start-of-file
// check, so every shape that the toolkit reads at all reaches the bound.
void TestParseDepth::deepPacketsInPhotosAreRefused_data() {
    QTest::addColumn<QByteArray>("photo");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("byTheBound");
    const struct {
        const char* name;
        QByteArray packet;
        bool byTheBound;
    } shapes[] = {
        {"instructions holding end tags", Encoded(DeepPackets::InstructionsHoldingEndTags(), Encoding::Utf8), true},
        {"UTF-16BE, names ending in byte 0x2F", DeepPackets::NamesEndingInSlashByte(), true},
        {"UTF-16LE, values holding byte 0x22", DeepPackets::ValuesHoldingQuoteByte(), true},
        {"comment holding the root's end", Encoded(DeepPackets::CommentHoldingRootEnd(), Encoding::Utf8), true},
        {"fake packet trailer inside", Encoded(DeepPackets::FakeTrailerInside(), Encoding::Utf8), true},
        {"no x:xmpmeta or packet header", Encoded(DeepPackets::WithoutRoot(), Encoding::Utf8), true},
        {"plain, UTF-8", Plain(Encoding::Utf8), true},
        {"plain, UTF-32BE", Plain(Encoding::Utf32BE), false},
    };
    for (const auto& shape : shapes) {
        QTest::addRow("%s, JPEG", shape.name)
            << DeepPackets::JpegWithExtendedXmp(shape.packet) << "deep.jpg" << shape.byTheBound;
        QTest::addRow("%s, TIFF", shape.name)
            << DeepPackets::BigEndianTiff(shape.packet) << "deep.tif" << shape.byTheBound;
        QTest::addRow("%s, PNG", shape.name) << DeepPackets::Png(shape.packet) << "deep.png" << shape.byTheBound;
        // The kind is judged by the content: a PNG named as a raw file is still read as a PNG.
        QTest::addRow("%s, PNG named .dng", shape.name)
            << DeepPackets::Png(shape.packet) << "deep.dng" << shape.byTheBound;
    }
}

void TestParseDepth::deepPacketsInPhotosAreRefused() {
    QFETCH(QByteArray, photo);
    QFETCH(QString, name);
    QFETCH(bool, byTheBound);
    // The same container around a shallow packet loads, so the refusal is the depth's.
    QByteArray shallow =
        name.endsWith(QLatin1String(".jpg"))
            ? DeepPackets::JpegWithExtendedXmp(Encoded(DeepPackets::Preset(DeepPackets::Bags(20)), Encoding::Utf8))
        : name.endsWith(QLatin1String(".tif"))
            ? DeepPackets::BigEndianTiff(Encoded(DeepPackets::Preset(DeepPackets::Bags(20)), Encoding::Utf8))
            : DeepPackets::Png(Encoded(DeepPackets::Preset(DeepPackets::Bags(20)), Encoding::Utf8));
    QVERIFY(WriteFile(Path(name), shallow));
    XMPMetaFile document;
    QVERIFY(document.Load(Path(name)));
    QCOMPARE(Headline(document), QStringLiteral("Loaded"));

    QVERIFY(WriteFile(Path(name), photo));
    document.SetValue(13, QStringLiteral("Before"));
    const ParseDepthGuard::Tally before = ParseDepthGuard::ThreadTally();
    QVERIFY(!document.Load(Path(name)));
    QCOMPARE(Headline(document), QStringLiteral("Before"));
    QCOMPARE(ParseDepthGuard::ThreadTally().refused > before.refused, byTheBound);
}

void TestParseDepth::packetAtTheBoundLoads_data() {
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("raw");
    QTest::addColumn<bool>("loads");
    const struct {
        const char* name;
        Encoding encoding;
    } encodings[] = {{"UTF-8", Encoding::Utf8}, {"UTF-16LE", Encoding::Utf16LE}, {"UTF-16BE", Encoding::Utf16BE}};
    const int bound = PacketLimits::kMaxNesting;
    for (const auto& e : encodings) {
        for (const bool raw : {false, true}) {
            const char* kind = raw ? "raw file" : "preset";
            const QByteArray at = Encoded(DeepPackets::Preset(DeepPackets::Bags(bound)), e.encoding);
            const QByteArray beyond = Encoded(DeepPackets::Preset(DeepPackets::Bags(bound + 1)), e.encoding);
            QTest::addRow("%s, %s, %d levels", e.name, kind, bound) << at << raw << true;
            QTest::addRow("%s, %s, %d levels", e.name, kind, bound + 1) << beyond << raw << false;
        }
    }
}

void TestParseDepth::packetAtTheBoundLoads() {
    QFETCH(QByteArray, packet);
    QFETCH(bool, raw);
    QFETCH(bool, loads);
    const QString path = raw ? RawPath() : Path("bound.xmp");
    QVERIFY(WriteFile(path, raw ? DeepPackets::RawFile(packet) : packet));
    XMPMetaFile document;
    document.SetValue(13, QStringLiteral("Before"));
    const ParseDepthGuard::Tally before = ParseDepthGuard::ThreadTally();
    QCOMPARE(document.Load(path), loads);
    QCOMPARE(Headline(document), loads ? QStringLiteral("Loaded") : QStringLiteral("Before"));
    QCOMPARE(ParseDepthGuard::ThreadTally().refused > before.refused, !loads);
}

void TestParseDepth::otherParsersAreNotBounded_data() {
    QTest::addColumn<bool>("createdInGuard");
    QTest::addColumn<bool>("parsedInGuard");
    QTest::addColumn<int>("levels");
    QTest::addColumn<int>("deepest");
    const int bound = PacketLimits::kMaxNesting;
    // Only a parser set up while a toolkit call runs is bounded; where it is parsed does not count.
    QTest::newRow("outside, deep") << false << false << DeepPackets::kDeep << DeepPackets::kDeep;
    QTest::newRow("set up outside, parsed inside") << false << true << DeepPackets::kDeep << DeepPackets::kDeep;
    QTest::newRow("inside, at the bound") << true << true << bound << bound;
    QTest::newRow("inside, one beyond") << true << true << bound + 1 << bound;
    QTest::newRow("set up inside, parsed outside") << true << false << DeepPackets::kDeep << bound;
}

// fontconfig and other libraries in the same process read their own XML with expat.
void TestParseDepth::otherParsersAreNotBounded() {
    QFETCH(bool, createdInGuard);
    QFETCH(bool, parsedInGuard);
    QFETCH(int, levels);
    QFETCH(int, deepest);
    const QByteArray document = DeepPackets::Nest(QStringLiteral("<a>"), QStringLiteral("</a>"), levels).toUtf8();
    DepthCount count;
    XML_Parser parser = nullptr;
    {
        std::optional<ParseDepthGuard> guard;
        if (createdInGuard) guard.emplace();
        parser = XML_ParserCreate(nullptr);
        QVERIFY(parser);
        XML_SetUserData(parser, &count);
        XML_SetElementHandler(parser, CountStart, CountEnd);
    }
    XML_Status status;
    {
        std::optional<ParseDepthGuard> guard;
        if (parsedInGuard) guard.emplace();
        status = XML_Parse(parser, document.constData(), int(document.size()), XML_TRUE);
    }
    const XML_Error error = XML_GetErrorCode(parser);
    XML_ParserFree(parser);
    QCOMPARE(count.deepest, deepest);
    QCOMPARE(status == XML_STATUS_OK, levels == deepest);
    if (levels != deepest) QCOMPARE(error, XML_ERROR_ABORTED);
}

// The toolkit prints its errors on std::cerr; standard error itself must stay open, for a sanitizer's
// report on a crash and for what other threads write meanwhile.
void TestParseDepth::quietHoldsBackOnlyTheToolkitsText() {
    const XmpToolkit::Session session;
    // The toolkit's own parse, past the wrapper's quiet; the program opened the library globally.
    const auto parse = reinterpret_cast<decltype(&xmp_parse)>(::dlsym(RTLD_DEFAULT, "xmp_parse"));
    QVERIFY(parse);
    const QByteArray broken = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF>";
    auto toolkitFails = [&broken, parse] {
        XmpMeta meta;
        return !parse(meta.get(), broken.constData(), size_t(broken.size()));
    };

    CapturedStandardError loud;
    QVERIFY(loud.IsCapturing());
    QVERIFY(toolkitFails());
    const QByteArray toolkitText = loud.Take();
    QVERIFY2(!toolkitText.isEmpty(), "the toolkit no longer prints its errors; this test shows nothing");

    CapturedStandardError captured;
    QVERIFY(captured.IsCapturing());
    {
        const XmpToolkit::Quiet quiet;
        QVERIFY(toolkitFails());
        QCOMPARE(::write(STDERR_FILENO, "written\n", 8), ssize_t(8));
        std::thread([] { std::cerr << "other thread" << std::endl; }).join();
    }
    QVERIFY(toolkitFails());
    QCOMPARE(captured.Take(), "written\nother thread\n" + toolkitText);
}

QTEST_GUILESS_MAIN(TestParseDepth)
#include "tst_parsedepth.moc"
