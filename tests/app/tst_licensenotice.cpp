// The licence notices cover exactly the libraries that the shipped programs are linked against: a new
// dependency without a notice fails here, and so does a notice for a library no program uses.
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "app/IPTCLicenseDialog.h"

namespace {

// From a library's file name (its soname) to the name its notice carries. One notice may cover
// several files of one project (Qt's modules, ICU's parts, the GL entry points of libglvnd). The XMP
// Toolkit SDK has no file of its own: exempi carries it inside, so exempi brings both notices.
// An empty name marks the C library and the compiler's runtime (sanitizer runtimes included, for the
// checking build): they are the system every program runs on, not libraries the product chose.
struct Mapping {
    const char* pattern;
    QStringList notices;
};
const Mapping kMappings[] = {
    {R"(^libQt6\w+\.so)", {"Qt 6"}},
    {R"(^libexempi\.so)", {"exempi", "XMPToolkitSDK"}},
    {R"(^libexpat\.so)", {"expat"}},
    {R"(^libz\.so)", {"zlib"}},
    {R"(^libicu(uc|i18n|data)\.so)", {"ICU"}},
    {R"(^libglib-2\.0\.so)", {"GLib"}},
    {R"(^libdouble-conversion\.so)", {"double-conversion"}},
    {R"(^libb2\.so)", {"libb2"}},
    {R"(^libxxhash\.so)", {"xxHash"}},
    {R"(^libpcre2-(8|16|32)\.so)", {"PCRE2"}},
    {R"(^libzstd\.so)", {"Zstandard"}},
    {R"(^lib(EGL|GLX|OpenGL|GL|GLdispatch)\.so)", {"libglvnd"}},
    {R"(^libfontconfig\.so)", {"Fontconfig"}},
    {R"(^libX11\.so)", {"libX11"}},
    {R"(^libxkbcommon\.so)", {"libxkbcommon"}},
    {R"(^libpng16\.so)", {"libpng"}},
    {R"(^libharfbuzz\.so)", {"HarfBuzz"}},
    {R"(^libmd4c\.so)", {"MD4C"}},
    {R"(^libfreetype\.so)", {"FreeType"}},
    {R"(^libgssapi_krb5\.so)", {"MIT Kerberos"}},
    {R"(^libbrotli(dec|common|enc)\.so)", {"Brotli"}},
    {R"(^libproxy\.so)", {"libproxy"}},
    {R"(^libdbus-1\.so)", {"D-Bus"}},
    {R"(^(libc|libm|libdl|libpthread|librt|libstdc\+\+|libgcc_s|libasan|libubsan|ld-linux[-\w]*)\.so)", {}},
};

bool IsQt(const QString& soname) {
    return soname.startsWith(QLatin1String("libQt6"));
}

// Runs a tool and returns what it printed; fails the test when it cannot run.
QString Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QTest::qFail(qPrintable(program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                                QString::fromLocal8Bit(process.readAllStandardError()) + process.errorString()),
                     __FILE__, __LINE__);
        return QString();
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The NEEDED entries of an ELF file: the libraries it names itself.
QStringList Needed(const QString& file) {
    QStringList names;
    static const QRegularExpression needed(QStringLiteral(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"));
    auto it = needed.globalMatch(Run(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral("-W"), file}));
    while (it.hasNext()) names << it.next().captured(1);
    return names;
}

// Where the dynamic loader finds each library of a program: soname -> path.
QMap<QString, QString> Resolved(const QString& program) {
    QMap<QString, QString> paths;
    static const QRegularExpression line(QStringLiteral(R"(^\s*(\S+)\s+=>\s+(/\S+))"),
                                         QRegularExpression::MultilineOption);
    auto it = line.globalMatch(Run(QStringLiteral("ldd"), {program}));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        paths.insert(match.captured(1), match.captured(2));
    }
    // The dynamic loader itself is listed by its path alone.
    static const QRegularExpression loader(QStringLiteral(R"(^\s*(/\S+/(ld-linux[^\s/]*))\s+\()"),
                                           QRegularExpression::MultilineOption);
    it = loader.globalMatch(Run(QStringLiteral("ldd"), {program}));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        paths.insert(match.captured(2), match.captured(1));
    }
    return paths;
}

}  // namespace

class TestLicenseNotice : public QObject {
    Q_OBJECT

private slots:
    void noticesMatchTheLinkedLibraries();
};

void TestLicenseNotice::noticesMatchTheLinkedLibraries() {
    // The libraries a program uses: those it links itself, and those that its own dependencies link
    // (expat and zlib come with exempi, ICU and the rest with Qt). Qt counts as one dependency, so
    // what any of its modules links counts as brought in by Qt (Qt D-Bus brings libdbus).
    QSet<QString> linked;
    const QStringList programs = QStringLiteral(CAPTORIA_PROGRAMS).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QVERIFY(!programs.isEmpty());
    // The update module, which the window program loads when a check starts, counts as part of it
    // (CAPTORIA_PROGRAMS); exempi, which both programs open on their first read, counts as linked,
    // and so does what it links.
    const QStringList opened = QStringLiteral(CAPTORIA_OPENED).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const QString& library : opened) linked << QFileInfo(library).fileName();
    for (const QString& program : programs + opened) {
        const QMap<QString, QString> paths = Resolved(program);
        QStringList direct = Needed(program);
        if (QTest::currentTestFailed()) return;
        QVERIFY2(!direct.isEmpty(), qPrintable(program));
        QSet<QString> seenQt;
        for (int i = 0; i < direct.size(); ++i) {
            const QString library = direct.at(i);
            linked << library;
            QVERIFY2(paths.contains(library),
                     qPrintable(program + QStringLiteral(": ldd does not resolve ") + library));
            for (const QString& brought : Needed(paths.value(library))) {
                linked << brought;
                if (IsQt(brought) && !seenQt.contains(brought) && !direct.contains(brought)) direct << brought;
            }
            if (IsQt(library)) seenQt << library;
        }
    }
    if (QTest::currentTestFailed()) return;

    QSet<QString> expected;
    QStringList unknown;
    for (const QString& library : std::as_const(linked)) {
        bool mapped = false;
        for (const Mapping& mapping : kMappings) {
            if (!QRegularExpression(QString::fromLatin1(mapping.pattern)).match(library).hasMatch()) continue;
            for (const QString& notice : mapping.notices) expected << notice;
            mapped = true;
            break;
        }
        if (!mapped) unknown << library;
    }
    unknown.sort();
    QVERIFY2(unknown.isEmpty(),
             qPrintable(QStringLiteral("linked without a notice (add one to resources/licensing-info.txt and a line "
                                       "to the table of this test): ") +
                        unknown.join(QStringLiteral(", "))));

    QSet<QString> noticed;
    for (const QString& line : IPTCLicenseDialog::NoticeText().split(QStringLiteral("\r\n")))
        if (line.startsWith(QLatin1String("- ")) || line.startsWith(QStringLiteral("\uFEFF- ")))
            noticed << line.mid(line.indexOf(QLatin1Char('-')) + 2);

    QStringList missing = QStringList(expected.begin(), expected.end());
    missing.erase(std::remove_if(missing.begin(), missing.end(), [&](const QString& n) { return noticed.contains(n); }),
                  missing.end());
    QStringList unused = QStringList(noticed.begin(), noticed.end());
    unused.erase(std::remove_if(unused.begin(), unused.end(), [&](const QString& n) { return expected.contains(n); }),
                 unused.end());
    missing.sort();
    unused.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no notice for: ") + missing.join(QStringLiteral(", "))));
    QVERIFY2(unused.isEmpty(), qPrintable(QStringLiteral("notices for libraries no program links: ") +
                                          unused.join(QStringLiteral(", "))));
}

QTEST_GUILESS_MAIN(TestLicenseNotice)
#include "tst_licensenotice.moc"
