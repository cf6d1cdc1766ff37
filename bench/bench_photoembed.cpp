// Writing a 2 MB JPEG anew with new metadata (open, parse its XMP and IIM, serialise, write the
// whole photo to a new file) against a plain copy of the same file through a buffer, the least any
// writer of a whole new photo does. The photo is made at run time by ImageMagick and given EXIF,
// XMP and IIM by exiftool where installed. The ratio is the median of paired batches that take
// turns, so the load of the machine weighs on both sides alike; the budget is 1.5 times the copy.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "xmp/PhotoEmbed.h"
#include "xmp/XmpToolkit.h"

namespace {

constexpr double kBudget = 1.5;

struct Fixture {
    QTemporaryDir dir;
    QString photo;
    QString out;
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

bool Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool PrepareFixture() {
    Fixture& f = TheFixture();
    f.photo = f.dir.filePath(QStringLiteral("photo.jpg"));
    f.out = f.dir.filePath(QStringLiteral("out.jpg"));
    if (!Run(QStringLiteral("convert"),
             {QStringLiteral("-size"), QStringLiteral("1600x1200"), QStringLiteral("plasma:"),
              QStringLiteral("-quality"), QStringLiteral("97"), f.photo}))
        return false;
    // Without exiftool the photo has no metadata yet, which costs the writer less, not more.
    Run(QStringLiteral("exiftool"),
        {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-EXIF:Artist=Ann Example"),
         QStringLiteral("-XMP-xmp:Rating=3"), QStringLiteral("-XMP-photoshop:Headline=Harbour"),
         QStringLiteral("-IPTC:Headline=Harbour"), QStringLiteral("-IPTC:City=Hamburg"), f.photo});
    return QFile(f.photo).size() > 0;
}

int OpenOut() {
    return ::open(QFile::encodeName(TheFixture().out).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

bool Embed() {
    PhotoEmbed embed;
    XmpMeta meta;
    if (embed.Open(TheFixture().photo, meta) != PhotoEmbed::Result::Ok) return false;
    meta.SetProperty("http://ns.adobe.com/photoshop/1.0/", "photoshop:Headline", "Harbour at dawn");
    const int fd = OpenOut();
    const bool written = fd >= 0 && embed.WriteTo(fd, meta);
    return ::close(fd) == 0 && written;
}

bool Copy() {
    const int in = ::open(QFile::encodeName(TheFixture().photo).constData(), O_RDONLY | O_CLOEXEC);
    const int out = OpenOut();
    std::vector<char> buffer(1 << 20);
    bool ok = in >= 0 && out >= 0;
    for (ssize_t got = 1; ok && got > 0;) {
        got = ::read(in, buffer.data(), buffer.size());
        ok = got >= 0 && ::write(out, buffer.data(), static_cast<size_t>(got)) == got;
    }
    ::close(in);
    return ::close(out) == 0 && ok;
}

void BM_Embed(benchmark::State& state) {
    for (auto _ : state) {
        if (!Embed()) state.SkipWithError("the photo was not written");
    }
}

void BM_Copy(benchmark::State& state) {
    for (auto _ : state) {
        if (!Copy()) state.SkipWithError("the photo was not copied");
    }
}

double PairedRatio() {
    std::vector<double> ratios;
    for (int batch = 0; batch < 15; ++batch) {
        double seconds[2] = {0, 0};
        for (int side = 0; side < 2; ++side) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 10; ++i) {
                if (!(side == 0 ? Embed() : Copy())) return 0;
            }
            seconds[side] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        if (seconds[1] > 0) ratios.push_back(seconds[0] / seconds[1]);
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios.empty() ? 0 : ratios[ratios.size() / 2];
}

BENCHMARK(BM_Embed)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Copy)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    const XmpToolkit::Session session;
    if (!PrepareFixture()) {
        std::fprintf(stderr, "cannot make the benchmark photo (ImageMagick's convert is needed)\n");
        return 1;
    }
    std::printf("photo of %lld bytes\n", static_cast<long long>(QFile(TheFixture().photo).size()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double ratio = PairedRatio();
    if (ratio <= 0) {
        std::fprintf(stderr, "the photo was not written\n");
        return 1;
    }
    std::printf("photo written anew / plain copy = %.2f (budget %.2f)\n", ratio, kBudget);
    return ratio <= kBudget ? 0 : 1;
}
