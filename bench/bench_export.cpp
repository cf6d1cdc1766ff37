// Export of a full cart (20 presets near 52 KB) to a mounted card, against a plain copy of the
// same 20 files onto the same card followed by a sync, in one run. The budget is 1.3 times the
// plain copy. The presets enter the cart as the window and captoria-cli put them there, checked
// and recorded; the export reads every file back from the card before it reports success, which
// the plain copy does not. A second line times a cart without records (one written before the
// cart kept them), where the export reads every preset again.
//
// The card is, in order of preference: the folder named by CAPTORIA_BENCH_CARD (a mount point the
// caller prepared), a loop-mounted ext4 image (root only; closest to a card: a block device with
// its own flushes), a tmpfs (root only), or a plain temporary folder (with a warning, since a
// folder on the system disk measures the system disk).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchPresets.h"
#include "card/CardExport.h"
#include "cart/CartChanges.h"
#include "cart/CartStore.h"
#include "cart/SlotRecord.h"
#include "catalogue/FieldCatalogue.h"
#include "catalogue/Vocabularies.h"
#include "xmp/PresetRecord.h"
#include "xmp/XMPMetaFile.h"

namespace {

constexpr double kBudget = 1.3;

// Writes the largest full preset that the size limit allows; returns its size, or 0. A save over
// the limit writes nothing, so the file keeps the last preset that fitted.
qint64 WriteLargestPreset(int seed, const QString& path) {
    XMPMetaFile document;
    qint64 written = 0;
    for (int entries = 1; entries <= 12; ++entries) {
        const Outcome saved = BenchPresets::FullPreset(seed, entries, QStringLiteral("Harbour preset %1").arg(seed))
                                  .WriteToFile(document, path);
        if (!saved) break;
        written = saved.size;
    }
    return written;
}

bool RunTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

struct Fixture {
    QTemporaryDir home;
    QTemporaryDir work;
    QString card;  // mount point
    QString kind;  // what the card is
    bool mounted = false;
    QStringList sources;  // the 20 cart files
    qint64 bytes = 0;

    ~Fixture() {
        if (mounted) ::umount2(QFile::encodeName(card).constData(), MNT_DETACH);
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

bool MountCard(Fixture& f) {
    const QString given = qEnvironmentVariable("CAPTORIA_BENCH_CARD");
    if (!given.isEmpty()) {
        f.card = given;
        f.kind = CardExport::IsMountPoint(given) ? QStringLiteral("mount point %1").arg(given)
                                                 : QStringLiteral("folder %1 (not a mount point)").arg(given);
        return QDir(given).exists();
    }
    f.card = f.work.filePath(QStringLiteral("card"));
    QDir().mkpath(f.card);
    if (::geteuid() == 0) {
        const QString image = f.work.filePath(QStringLiteral("card.img"));
        if (RunTool(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("64M"), image}) &&
            RunTool(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), image}) &&
            RunTool(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, f.card})) {
            f.mounted = true;
            f.kind = QStringLiteral("loop-mounted ext4 image of 64 MB");
            return true;
        }
        if (RunTool(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=16m"), QStringLiteral("tmpfs"), f.card})) {
            f.mounted = true;
            f.kind = QStringLiteral("tmpfs of 16 MB");
            return true;
        }
    }
    f.kind = QStringLiteral("temporary folder on the system disk (nothing could be mounted)");
    return true;
}

bool PrepareFixture() {
    Fixture& f = TheFixture();
    if (!f.home.isValid() || !f.work.isValid()) return false;
    qputenv("XDG_DATA_HOME", QFile::encodeName(f.home.path()));
    const QString presets = f.work.filePath(QStringLiteral("presets"));
    QDir().mkpath(presets);
    for (int slot = 1; slot <= CartStore::kSlotCount; ++slot) {
        const QString name = QStringLiteral("Harbour %1.xmp").arg(slot);
        const QString preset = presets + QLatin1Char('/') + name;
        const qint64 size = WriteLargestPreset(slot, preset);
        if (size <= 0) return false;
        // Into the cart as Copy to Cart and "cart add" put it there: checked and recorded.
        const CartStore::CartChanges changes{{slot, CartStore::SlotChange::Copy}};
        if (!CartStore::ApplyCartChanges(changes, preset, name, CardExport::CartEntryCheck()).ok() ||
            !CartStore::ReadSlotRecord(slot)) {
            return false;
        }
        f.sources << CartStore::SlotFolderPath(slot) + QLatin1Char('/') + name;
        f.bytes += size;
    }
    return MountCard(f);
}

// Moves the cart's records aside for the life of the object: the cart of an older version.
class RecordsAside {
public:
    RecordsAside() {
        for (int slot = 1; slot <= CartStore::kSlotCount; ++slot) {
            QFile::rename(CartStore::SlotRecordPath(slot), CartStore::SlotRecordPath(slot) + QStringLiteral(".aside"));
        }
    }
    ~RecordsAside() {
        for (int slot = 1; slot <= CartStore::kSlotCount; ++slot) {
            QFile::rename(CartStore::SlotRecordPath(slot) + QStringLiteral(".aside"), CartStore::SlotRecordPath(slot));
        }
    }
    RecordsAside(const RecordsAside&) = delete;
    RecordsAside& operator=(const RecordsAside&) = delete;
};

// The reference: what "cp" does for each file, into an emptied folder on the card.
bool PlainCopy(const QString& source, const QString& target) {
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool ok = out >= 0;
    char buffer[64 * 1024];
    while (ok) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = ::write(out, buffer, static_cast<size_t>(got)) == got;
    }
    ::close(in);
    if (out >= 0) ok = ::close(out) == 0 && ok;
    return ok;
}

enum class SyncKind { FileSystem, Everything };

void PlainCopyAndSync(benchmark::State& state, SyncKind sync) {
    const Fixture& f = TheFixture();
    const QString folder = f.card + QStringLiteral("/plain");
    for (auto _ : state) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (int i = 0; i < f.sources.size(); ++i) {
            if (!PlainCopy(f.sources[i], folder + QStringLiteral("/IPTC_%1.xmp").arg(i + 1, 3, 10, QLatin1Char('0')))) {
                state.SkipWithError("plain copy failed");
                return;
            }
        }
        if (sync == SyncKind::FileSystem) {
            // "sync -f": the card's file system only, as the export flushes the card only.
            const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const bool synced = fd >= 0 && ::syncfs(fd) == 0;
            if (fd >= 0) ::close(fd);
            if (!synced) {
                state.SkipWithError("sync failed");
                return;
            }
        } else {
            ::sync();
        }
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
}

void BM_CartExport(benchmark::State& state) {
    const Fixture& f = TheFixture();
    for (auto _ : state) {
        const Outcome outcome = CardExport::ExportCartToCard(f.card);
        if (!outcome.ok()) {
            state.SkipWithError(outcome.message.toStdString().c_str());
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
}

void BM_CartExportUnrecorded(benchmark::State& state) {
    const RecordsAside aside;
    BM_CartExport(state);
}

// The bytes of the cart's presets, in slot order; false when one does not read.
bool ReadSources(const Fixture& f, QList<QByteArray>& contents) {
    for (const QString& source : f.sources) {
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly)) return false;
        contents << file.readAll();
    }
    return true;
}

// Parts of the export that no plain copy has. The digest of the 20 files, which the export
// compares with the records:
void BM_RecordDigest(benchmark::State& state) {
    const Fixture& f = TheFixture();
    QList<QByteArray> contents;
    if (!ReadSources(f, contents)) {
        state.SkipWithError("a preset of the cart does not read");
        return;
    }
    for (auto _ : state) {
        for (const QByteArray& content : contents) benchmark::DoNotOptimize(CartStore::RecordDigest(content));
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
}

// The read-back of the 20 card files that the last export wrote, compared with the cart's files;
// argument 1 drops the cached pages first, as the export does, argument 0 reads from the cache.
void BM_ReadBack(benchmark::State& state) {
    const Fixture& f = TheFixture();
    const bool dropCache = state.range(0) != 0;
    const QString camera = CardExport::CameraFolderOf(f.card);
    QList<QByteArray> contents;
    if (!ReadSources(f, contents)) {
        state.SkipWithError("a preset of the cart does not read");
        return;
    }
    if (!CardExport::ExportCartToCard(f.card).ok()) {
        state.SkipWithError("the export failed");
        return;
    }
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (auto _ : state) {
        for (int i = 0; i < contents.size(); ++i) {
            const QString path = camera + CardExport::CardFileName(i + 1);
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                state.SkipWithError("a card file does not open");
                return;
            }
            if (dropCache) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            qint64 offset = 0;
            bool same = true;
            for (ssize_t got; (got = ::pread(fd, buffer.data(), static_cast<size_t>(buffer.size()), offset)) > 0;) {
                same = same && offset + got <= contents[i].size() &&
                       std::memcmp(buffer.constData(), contents[i].constData() + offset, static_cast<size_t>(got)) == 0;
                offset += got;
            }
            ::close(fd);
            if (!same || offset != contents[i].size()) {
                state.SkipWithError("a card file differs from its slot");
                return;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
}

// The preset reader on every slot's file, which a cart without records needs at every export.
void BM_PresetCheck(benchmark::State& state) {
    const Fixture& f = TheFixture();
    XMPMetaFile reader;
    for (auto _ : state) {
        for (const QString& source : f.sources) {
            if (!reader.Load(source)) {
                state.SkipWithError("a preset of the cart does not load");
                return;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
}

void BM_PlainCopySyncCard(benchmark::State& state) {
    PlainCopyAndSync(state, SyncKind::FileSystem);
}
void BM_PlainCopySyncAll(benchmark::State& state) {
    PlainCopyAndSync(state, SyncKind::Everything);
}

// Real time: the work is waiting for the device, which processor time does not see.
BENCHMARK(BM_CartExport)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(5);
BENCHMARK(BM_PlainCopySyncCard)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(5);
BENCHMARK(BM_PlainCopySyncAll)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(5);
BENCHMARK(BM_CartExportUnrecorded)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(5);
BENCHMARK(BM_PresetCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_RecordDigest)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_ReadBack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5);

// Keeps the median time per iteration of each benchmark so that main can print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median" || run.error_occurred) continue;
            // "BM_ReadBack/1/min_time:..." keeps its argument: "BM_ReadBack/1".
            std::string name = run.benchmark_name();
            const size_t options = name.find("/min_time");
            if (options != std::string::npos) name = name.substr(0, options);
            wall[name] = run.GetAdjustedRealTime();
            cpu[name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> wall;
    std::map<std::string, double> cpu;
};

}  // namespace

int main(int argc, char** argv) {
    // Repetitions of the three take turns, so a burst of load on a shared machine falls on all.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;
    if (!PrepareFixture()) {
        std::fprintf(stderr, "cannot prepare the cart or the card\n");
        return 1;
    }
    const Fixture& f = TheFixture();
    std::printf("card: %s\ncart: %lld presets, %lld bytes in all (%lld bytes each on average)\n", qPrintable(f.kind),
                static_cast<long long>(f.sources.size()), static_cast<long long>(f.bytes),
                static_cast<long long>(f.bytes / qMax<qsizetype>(1, f.sources.size())));
    std::fflush(stdout);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto exportTime = reporter.wall.find("BM_CartExport");
    const auto card = reporter.wall.find("BM_PlainCopySyncCard");
    const auto all = reporter.wall.find("BM_PlainCopySyncAll");
    if (exportTime == reporter.wall.end() || card == reporter.wall.end() || card->second <= 0) {
        std::fprintf(stderr, "the export and the plain copy must both run to give a ratio\n");
        return 1;
    }
    // The budget holds against the stricter reference: a sync of the card alone. A sync of every
    // file system also waits for whatever else the machine has written.
    std::printf("export / plain copy+sync = %.2f (budget %.2f; median wall clock, sync of the card only)\n",
                exportTime->second / card->second, kBudget);
    if (all != reporter.wall.end() && all->second > 0) {
        std::printf("export / plain copy+sync of every file system = %.2f\n", exportTime->second / all->second);
    }
    const auto unrecorded = reporter.wall.find("BM_CartExportUnrecorded");
    if (unrecorded != reporter.wall.end()) {
        std::printf("export of a cart without records / plain copy+sync = %.2f\n", unrecorded->second / card->second);
    }
    // Where the time goes: export and plain copy in wall clock and processor time, and the parts
    // of the export that the plain copy lacks, each timed on its own.
    std::printf("export %.2f ms (processor %.2f ms); plain copy+sync %.2f ms (processor %.2f ms)\n", exportTime->second,
                reporter.cpu["BM_CartExport"], card->second, reporter.cpu["BM_PlainCopySyncCard"]);
    for (const auto& [name, what] : std::vector<std::pair<std::string, const char*>>{
             {"BM_RecordDigest", "digest of the 20 files"},
             {"BM_ReadBack/1", "read-back of the 20 card files, cache dropped"},
             {"BM_ReadBack/0", "read-back of the 20 card files from the cache"},
             {"BM_PresetCheck", "preset reader on the 20 files (a cart without records)"}}) {
        const auto part = reporter.wall.find(name);
        if (part == reporter.wall.end()) continue;
        std::printf("%s = %.2f ms (processor %.2f ms), %.2f of the plain copy+sync\n", what, part->second,
                    reporter.cpu[name], part->second / card->second);
    }
    return 0;
}
