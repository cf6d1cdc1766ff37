// Preset round trip (read a preset, fill the record, write it again) against the bare XMP toolkit
// parsing and serialising the same packet and reading and writing the same file, in one run. The
// budget is 1.5 times the bare toolkit.

#include <benchmark/benchmark.h>
#include <exempi/xmp.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "BenchPresets.h"
#include "catalogue/FieldCatalogue.h"
#include "catalogue/Vocabularies.h"
#include "xmp/PresetRecord.h"
#include "xmp/XMPMetaFile.h"

namespace {

constexpr double kBudget = 1.5;
constexpr uint32_t kPresetSerializeOptions = 0x50;  // no packet wrapper, compact form

struct Fixture {
    QTemporaryDir dir;
    QString input;
    QString output;
    QString bareOutput;
    qint64 size = 0;
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

bool PrepareFixture() {
    Fixture& f = TheFixture();
    if (!f.dir.isValid()) return false;
    f.input = f.dir.filePath(QStringLiteral("large.xmp"));
    f.output = f.dir.filePath(QStringLiteral("roundtrip.xmp"));
    f.bareOutput = f.dir.filePath(QStringLiteral("bare.xmp"));
    XMPMetaFile document;
    if (!BenchPresets::FullPreset(0, 4, QStringLiteral("Harbour agency preset")).WriteToFile(document, f.input))
        return false;
    f.size = document.LastWrittenSize();
    return true;
}

void BM_PresetRoundTrip(benchmark::State& state) {
    const Fixture& f = TheFixture();
    XMPMetaFile document;
    for (auto _ : state) {
        PresetRecord record;
        document.Reset();
        if (!record.FillFromFile(document, f.input) || !record.WriteToFile(document, f.output)) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * f.size);
}

void BM_BareToolkit(benchmark::State& state) {
    const Fixture& f = TheFixture();
    const std::string input = f.input.toStdString();
    const std::string output = f.bareOutput.toStdString();
    for (auto _ : state) {
        FILE* in = std::fopen(input.c_str(), "rb");
        if (!in) {
            state.SkipWithError("cannot open the preset");
            break;
        }
        std::fseek(in, 0, SEEK_END);
        const long length = std::ftell(in);
        std::rewind(in);
        std::string bytes(static_cast<size_t>(length), '\0');
        const size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
        std::fclose(in);

        XmpPtr xmp = xmp_new_empty();
        XmpStringPtr packet = xmp_string_new();
        const bool ok = xmp_parse(xmp, bytes.data(), got) &&
                        xmp_serialize_and_format(xmp, packet, kPresetSerializeOptions, 0, "", "", 0);
        if (ok) {
            FILE* out = std::fopen(output.c_str(), "wb");
            const char* text = xmp_string_cstr(packet);
            const size_t size = std::strlen(text);
            const bool written = out && std::fwrite(text, 1, size, out) == size && std::fflush(out) == 0;
            if (out) std::fclose(out);
            if (!written) state.SkipWithError("cannot write the packet");
        } else {
            state.SkipWithError("toolkit failed");
        }
        xmp_string_free(packet);
        xmp_free(xmp);
        if (!ok) break;
    }
    state.SetBytesProcessed(state.iterations() * f.size);
}

BENCHMARK(BM_PresetRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_BareToolkit)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// Keeps the time per iteration of each benchmark so that main can print the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so that scripts can read the ratio line.
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}
    struct Times {
        double cpu = 0;
        double wall = 0;
    };
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            // "BM_Name/min_time:1.000" -> "BM_Name"
            const std::string name = run.benchmark_name().substr(0, run.benchmark_name().find('/'));
            times[name] = {run.GetAdjustedCPUTime(), run.GetAdjustedRealTime()};
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, Times> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    // The bare reference initialises the toolkit itself; the preset document counts its own calls.
    if (!xmp_init()) {
        std::fprintf(stderr, "the XMP toolkit does not start\n");
        return 1;
    }
    if (!PrepareFixture()) {
        std::fprintf(stderr, "cannot write the benchmark preset\n");
        return 1;
    }
    std::printf("preset of %lld bytes\n", static_cast<long long>(TheFixture().size));

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    xmp_terminate();

    const auto roundTrip = reporter.times.find("BM_PresetRoundTrip");
    const auto bare = reporter.times.find("BM_BareToolkit");
    if (roundTrip == reporter.times.end() || bare == reporter.times.end() || bare->second.cpu <= 0 ||
        bare->second.wall <= 0) {
        std::fprintf(stderr, "both benchmarks must run to give a ratio\n");
        return 1;
    }
    // The budget is set on processor time: on a shared machine the wall clock mostly measures the
    // other processes, and the preset's save also waits for the disk (fsync of the file and its
    // folder), which the bare reference does not do.
    const double ratio = roundTrip->second.cpu / bare->second.cpu;
    const double wallRatio = roundTrip->second.wall / bare->second.wall;
    std::printf("round trip / bare toolkit = %.2f (budget %.2f; wall clock %.2f)\n", ratio, kBudget, wallRatio);
    return 0;
}
