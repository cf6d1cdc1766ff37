// Preset round trip (read a preset, fill the record, write it again) and preset read (read a preset
// and fill the record) against the bare XMP toolkit doing the same on the same packet, in one run:
// for the round trip it reads the file, parses the packet, serialises it and writes the file; for
// the read it reads the file, parses the packet and takes every node's value once through the
// toolkit's iterator. Two presets: a full one (every field, long texts) and a list-heavy one
// (about 600 structure entries, near the size limit). The table shows each side on its own; the
// ratios come from paired batches of both sides taking turns. The budgets are 1.8 times the bare
// toolkit for a round trip and 1.2 times for a read.

#include <benchmark/benchmark.h>
#include <exempi/xmp.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

// One run of each of the four measured operations; false when it failed.
bool PresetRoundTripOnce(XMPMetaFile& document, const Preset& p) {
    PresetRecord record;
    document.Reset();
    return record.FillFromFile(document, p.input) && record.WriteToFile(document, p.output);
}

bool BareRoundTripOnce(const std::string& input, const std::string& output, std::string& bytes) {
    if (!ReadWholeFile(input, bytes)) return false;
    XmpPtr xmp = xmp_new_empty();
    XmpStringPtr packet = xmp_string_new();
    bool ok = xmp_parse(xmp, bytes.data(), bytes.size()) &&
              xmp_serialize_and_format(xmp, packet, kPresetSerializeOptions, 0, "", "", 0);
    if (ok) {
        FILE* out = std::fopen(output.c_str(), "wb");
        const char* text = xmp_string_cstr(packet);
        const size_t size = std::strlen(text);
        ok = out && std::fwrite(text, 1, size, out) == size && std::fflush(out) == 0;
        if (out) std::fclose(out);
    }
    xmp_string_free(packet);
    xmp_free(xmp);
    return ok;
}

bool PresetReadOnce(XMPMetaFile& document, const Preset& p, int& entries) {
    PresetRecord record;
    document.Reset();
    if (!record.FillFromFile(document, p.input)) return false;
    entries = EntryCount(record);
    return true;
}

bool BareReadOnce(const std::string& input, std::string& bytes, size_t& taken) {
    if (!ReadWholeFile(input, bytes)) return false;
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
    }
    xmp_free(xmp);
    return ok;
}

// The measured operation of one benchmark: `ours` picks the preset side, otherwise the bare toolkit.
class Operation {
public:
    Operation(bool roundTrip, bool ours, PresetKind kind)
        : roundTrip_(roundTrip),
          ours_(ours),
          preset_(TheFixture().presets[kind]),
          input_(preset_.input.toStdString()),
          bareOutput_(preset_.bareOutput.toStdString()) {}

    bool Run() {
        if (roundTrip_)
            return ours_ ? PresetRoundTripOnce(document_, preset_) : BareRoundTripOnce(input_, bareOutput_, bytes_);
        if (!ours_) return BareReadOnce(input_, bytes_, taken_);
        int entries = 0;
        return PresetReadOnce(document_, preset_, entries) && entries == preset_.entries;
    }
    qint64 Size() const { return preset_.size; }

private:
    bool roundTrip_;
    bool ours_;
    const Preset& preset_;
    std::string input_;
    std::string bareOutput_;
    XMPMetaFile document_;
    std::string bytes_;
    size_t taken_ = 0;
};

void BM_Operation(benchmark::State& state, bool roundTrip, bool ours, PresetKind kind) {
    Operation operation(roundTrip, ours, kind);
    for (auto _ : state) {
        if (!operation.Run()) {
            state.SkipWithError("the operation failed or lost entries");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * operation.Size());
}

void BM_PresetRoundTrip(benchmark::State& state, PresetKind kind) {
    BM_Operation(state, true, true, kind);
}
void BM_BareRoundTrip(benchmark::State& state, PresetKind kind) {
    BM_Operation(state, true, false, kind);
}
void BM_PresetRead(benchmark::State& state, PresetKind kind) {
    BM_Operation(state, false, true, kind);
}
void BM_BareRead(benchmark::State& state, PresetKind kind) {
    BM_Operation(state, false, false, kind);
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The ratio of processor time, preset side over bare toolkit, from paired batches that take turns
// (which side goes first alternates), so that a slow spell of the shared machine falls on both
// sides alike: the median of the batch ratios. 0 when an operation failed.
double PairedRatio(bool roundTrip, PresetKind kind) {
    constexpr int kRounds = 15;
    constexpr int kBatch = 8;
    Operation ours(roundTrip, true, kind);
    Operation bare(roundTrip, false, kind);
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        double seconds[2] = {0, 0};
        for (int turn = 0; turn < 2; ++turn) {
            const bool oursNow = (turn == 0) == (round % 2 == 0);
            Operation& operation = oursNow ? ours : bare;
            const double start = ThreadCpuSeconds();
            for (int i = 0; i < kBatch; ++i)
                if (!operation.Run()) return 0;
            seconds[oursNow ? 0 : 1] = ThreadCpuSeconds() - start;
        }
        if (seconds[1] > 0) ratios.push_back(seconds[0] / seconds[1]);
    }
    if (ratios.empty()) return 0;
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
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

    // The budgets are set on processor time: on a shared machine the wall clock mostly measures the
    // other processes, and the preset's save also waits for the disk (fsync of the file and its
    // folder), which the bare reference does not do. The ratios come from paired runs after the
    // table above; the table's wall-clock ratio is printed beside them.
    struct Pair {
        const char* label;
        const char* ours;
        const char* bare;
        bool roundTrip;
        PresetKind kind;
        double budget;
    };
    const Pair pairs[] = {
        {"round trip full", "BM_PresetRoundTrip/full", "BM_BareRoundTrip/full", true, kFull, kRoundTripBudget},
        {"round trip list-heavy", "BM_PresetRoundTrip/list_heavy", "BM_BareRoundTrip/list_heavy", true, kListHeavy,
         kRoundTripBudget},
        {"read full", "BM_PresetRead/full", "BM_BareRead/full", false, kFull, kReadBudget},
        {"read list-heavy", "BM_PresetRead/list_heavy", "BM_BareRead/list_heavy", false, kListHeavy, kReadBudget},
    };
    int printed = 0;
    for (const Pair& pair : pairs) {
        const auto ours = reporter.times.find(pair.ours);
        const auto bare = reporter.times.find(pair.bare);
        if (ours == reporter.times.end() || bare == reporter.times.end() || bare->second.wall <= 0) continue;
        const double ratio = PairedRatio(pair.roundTrip, pair.kind);
        if (ratio <= 0) continue;
        std::printf("%s / bare toolkit = %.2f (budget %.2f; wall clock %.2f)\n", pair.label, ratio, pair.budget,
                    ours->second.wall / bare->second.wall);
        ++printed;
    }
    xmp_terminate();
    if (printed == 0) {
        std::fprintf(stderr, "both benchmarks of a pair must run to give a ratio\n");
        return 1;
    }
    return 0;
}
