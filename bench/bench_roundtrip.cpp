// Preset round trip (read a preset, fill the record, write it again) and preset read (read a preset
// and fill the record) against the bare XMP toolkit doing the same on the same packet, in one run:
// for the round trip it reads the file, parses the packet, serialises it and writes the file; for
// the read it reads the file, parses the packet and takes every node's value once through the
// toolkit's iterator. Two presets: a full one (every field, long texts) and a list-heavy one
// (about 600 structure entries, near the size limit). The budgets are 1.8 times the bare toolkit
// for a round trip and 1.2 times for a read.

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

constexpr double kRoundTripBudget = 1.8;
constexpr double kReadBudget = 1.2;
constexpr uint32_t kPresetSerializeOptions = 0x50;  // no packet wrapper, compact form

enum PresetKind { kFull = 0, kListHeavy = 1 };
const char* const kPresetNames[] = {"full", "list-heavy"};

struct Preset {
    QString input;
    QString output;
    QString bareOutput;
    qint64 size = 0;
    int entries = 0;
};

struct Fixture {
    QTemporaryDir dir;
    Preset presets[2];
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

int EntryCount(const PresetRecord& record) {
    int count = 0;
    for (const FlatRow& row : Catalogue::FormRows())
        if (row.controlKind == kControlEditButton) count += record.Entries(row.fieldId).size();
    return count;
}

bool WritePreset(Preset& preset, const QString& name) {
    const Fixture& f = TheFixture();
    preset.input = f.dir.filePath(name + QStringLiteral(".xmp"));
    preset.output = f.dir.filePath(name + QStringLiteral("-roundtrip.xmp"));
    preset.bareOutput = f.dir.filePath(name + QStringLiteral("-bare.xmp"));
    XMPMetaFile document;
    PresetRecord record;
    if (name == QLatin1String("full")) {
        record = BenchPresets::FullPreset(0, 4, QStringLiteral("Harbour agency preset"));
        if (!record.WriteToFile(document, preset.input)) return false;
    } else {
        // 100 entries of each of the six kinds, with the longest texts that keep the preset within
        // the size limit.
        bool written = false;
        for (int length = 40; length > 0 && !written; --length) {
            record = BenchPresets::ListHeavyPreset(0, 100, length, QStringLiteral("Harbour agency lists"));
            written = record.WriteToFile(document, preset.input).ok();
        }
        if (!written) return false;
    }
    preset.size = document.LastWrittenSize();
    preset.entries = EntryCount(record);
    return true;
}

bool PrepareFixture() {
    Fixture& f = TheFixture();
    return f.dir.isValid() && WritePreset(f.presets[kFull], QStringLiteral("full")) &&
           WritePreset(f.presets[kListHeavy], QStringLiteral("list-heavy"));
}

// The bytes of a file, as a bare toolkit user reads them.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    std::fseek(in, 0, SEEK_END);
    const long length = std::ftell(in);
    std::rewind(in);
    bytes.assign(static_cast<size_t>(length), '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
    std::fclose(in);
    return true;
}

void BM_PresetRoundTrip(benchmark::State& state, PresetKind kind) {
    const Preset& p = TheFixture().presets[kind];
    XMPMetaFile document;
    for (auto _ : state) {
        PresetRecord record;
        document.Reset();
        if (!record.FillFromFile(document, p.input) || !record.WriteToFile(document, p.output)) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * p.size);
}

void BM_BareRoundTrip(benchmark::State& state, PresetKind kind) {
    const Preset& p = TheFixture().presets[kind];
    const std::string input = p.input.toStdString();
    const std::string output = p.bareOutput.toStdString();
    std::string bytes;
    for (auto _ : state) {
        if (!ReadWholeFile(input, bytes)) {
            state.SkipWithError("cannot open the preset");
            break;
        }
        XmpPtr xmp = xmp_new_empty();
        XmpStringPtr packet = xmp_string_new();
        const bool ok = xmp_parse(xmp, bytes.data(), bytes.size()) &&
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
    state.SetBytesProcessed(state.iterations() * p.size);
}

void BM_PresetRead(benchmark::State& state, PresetKind kind) {
    const Preset& p = TheFixture().presets[kind];
    XMPMetaFile document;
    int entries = 0;
    for (auto _ : state) {
        PresetRecord record;
        document.Reset();
        if (!record.FillFromFile(document, p.input)) {
            state.SkipWithError("read failed");
            break;
        }
        entries = EntryCount(record);
    }
    if (entries != p.entries) state.SkipWithError("the read lost entries");
    state.SetBytesProcessed(state.iterations() * p.size);
}

void BM_BareRead(benchmark::State& state, PresetKind kind) {
    const Preset& p = TheFixture().presets[kind];
    const std::string input = p.input.toStdString();
    std::string bytes;
    size_t taken = 0;
    for (auto _ : state) {
        if (!ReadWholeFile(input, bytes)) {
            state.SkipWithError("cannot open the preset");
            break;
        }
        XmpPtr xmp = xmp_new_empty();
        const bool ok = xmp_parse(xmp, bytes.data(), bytes.size());
        if (ok) {
            XmpIteratorPtr iterator = xmp_iterator_new(xmp, nullptr, nullptr, XMP_ITER_PROPERTIES);
            XmpStringPtr schema = xmp_string_new();
            XmpStringPtr path = xmp_string_new();
            XmpStringPtr value = xmp_string_new();
            uint32_t options = 0;
            while (xmp_iterator_next(iterator, schema, path, value, &options)) taken += xmp_string_len(value);
            xmp_string_free(value);
            xmp_string_free(path);
            xmp_string_free(schema);
            xmp_iterator_free(iterator);
        } else {
            state.SkipWithError("toolkit failed");
        }
        xmp_free(xmp);
        if (!ok) break;
    }
    benchmark::DoNotOptimize(taken);
    state.SetBytesProcessed(state.iterations() * p.size);
}

BENCHMARK_CAPTURE(BM_PresetRoundTrip, full, kFull)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_BareRoundTrip, full, kFull)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_PresetRoundTrip, list_heavy, kListHeavy)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_BareRoundTrip, list_heavy, kListHeavy)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_PresetRead, full, kFull)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_BareRead, full, kFull)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_PresetRead, list_heavy, kListHeavy)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_BareRead, list_heavy, kListHeavy)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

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
            // "BM_Name/preset/min_time:1.000" -> "BM_Name/preset"
            const std::string full = run.benchmark_name();
            const std::string name = full.substr(0, full.find("/min_time"));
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
        std::fprintf(stderr, "cannot write the benchmark presets\n");
        return 1;
    }
    for (int kind : {kFull, kListHeavy}) {
        const Preset& p = TheFixture().presets[kind];
        std::printf("%s preset of %lld bytes, %d structure entries\n", kPresetNames[kind],
                    static_cast<long long>(p.size), p.entries);
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    xmp_terminate();

    // The budgets are set on processor time: on a shared machine the wall clock mostly measures the
    // other processes, and the preset's save also waits for the disk (fsync of the file and its
    // folder), which the bare reference does not do.
    struct Pair {
        const char* label;
        const char* ours;
        const char* bare;
        double budget;
    };
    const Pair pairs[] = {
        {"round trip full", "BM_PresetRoundTrip/full", "BM_BareRoundTrip/full", kRoundTripBudget},
        {"round trip list-heavy", "BM_PresetRoundTrip/list_heavy", "BM_BareRoundTrip/list_heavy", kRoundTripBudget},
        {"read full", "BM_PresetRead/full", "BM_BareRead/full", kReadBudget},
        {"read list-heavy", "BM_PresetRead/list_heavy", "BM_BareRead/list_heavy", kReadBudget},
    };
    int printed = 0;
    for (const Pair& pair : pairs) {
        const auto ours = reporter.times.find(pair.ours);
        const auto bare = reporter.times.find(pair.bare);
        if (ours == reporter.times.end() || bare == reporter.times.end() || bare->second.cpu <= 0 ||
            bare->second.wall <= 0)
            continue;
        std::printf("%s / bare toolkit = %.2f (budget %.2f; wall clock %.2f)\n", pair.label,
                    ours->second.cpu / bare->second.cpu, pair.budget, ours->second.wall / bare->second.wall);
        ++printed;
    }
    if (printed == 0) {
        std::fprintf(stderr, "both benchmarks of a pair must run to give a ratio\n");
        return 1;
    }
    return 0;
}
