// In-process costs: expanding directory lists, and scanning a configuration held in memory.
#include "config_generator.h"
#include "discovery/path_macros.h"
#include "discovery/sdk_catalog.h"

#include <QBuffer>

#include <benchmark/benchmark.h>

namespace {

// As a Visual Studio prompt sets VCInstallDir=D:\Tools\VC\ and VSInstallDir=D:\Tools\.
QString toolsExpansion(const QString &raw) {
    static const QString vcInstallDir = fenwyn::installDirectory(QStringLiteral("D:\\Tools\\VC\\"));
    static const QString vsInstallDir = fenwyn::installDirectory(QStringLiteral("D:\\Tools\\"));
    return fenwyn::expandPathMacros(raw, vcInstallDir, vsInstallDir);
}

void expandTypicalList(benchmark::State &state) {
    const QString raw = QStringLiteral(
        "$(VCInstallDir)ce\\bin\\x86_arm;$(VCInstallDir)bin;$(VSInstallDir)Common7\\Tools;"
        "$(VSInstallDir)Common7\\IDE;$(VSInstallDir)Common\\Tools;$(VSInstallDir)Common\\IDE;"
        "$(VSInstallDir);$(FrameworkSDKDir)bin;$(PATH);");
    for (auto _ : state)
        benchmark::DoNotOptimize(toolsExpansion(raw));
}
BENCHMARK(expandTypicalList);

// Lists of state.range(0) entries, each climbing out of a directory: the cost per
// character must stay flat as the list grows.
void expandLongList(benchmark::State &state) {
    QString raw;
    for (int i = 0; i < state.range(0); ++i)
        raw += QStringLiteral("$(VCInstallDir)ce\\lib\\..\\.\\include;//server/share\\\\x;");
    for (auto _ : state)
        benchmark::DoNotOptimize(toolsExpansion(raw));
    state.SetBytesProcessed(state.iterations() * raw.size());
}
BENCHMARK(expandLongList)->RangeMultiplier(8)->Range(8, 32768);

void scanInMemory(benchmark::State &state) {
    const QByteArray document = generatedConfiguration({int(state.range(0)), 0});
    for (auto _ : state) {
        fenwyn::SdkCatalog catalog;
        QBuffer device;
        device.setData(document);
        device.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(catalog.readConfiguration(device));
    }
    state.SetBytesProcessed(state.iterations() * document.size());
    state.counters["sdks"] = double(state.range(0));
}
BENCHMARK(scanInMemory)->RangeMultiplier(10)->Range(10, 10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
