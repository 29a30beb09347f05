// Load and save of a full key database: 100 keys of 68 samples, 30 Groups of 100 used slots.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "model/key_database.h"
#include "model/key_database_file.h"
#include "model/remote_definition_file.h"

namespace {

using namespace zembrix::model;

class NullSink : public MessageSink {
  public:
    MessageAnswer Show(const std::string&, MessageButtons, MessageIcon) override {
        return MessageAnswer::kOk;
    }
};

void FillFull(KeyDatabase& db) {
    std::vector<RemoteKey> keys;
    for (int k = 0; k < kSlotsPerGroup; ++k) {
        RemoteKey key{"Button_" + std::to_string(k), {}};
        key.samples.push_back(9000);
        key.samples.push_back(4500);
        for (int s = 2; s < 68; ++s)
            key.samples.push_back(s % 2 == 0 ? 560 : (k >> (s % 7)) % 2 ? 1690 : 560);
        keys.push_back(std::move(key));
    }
    db.ReplaceKeys(keys);
    for (int g = 0; g < kGroupCount; ++g) {
        std::string group = "Living room media centre " + std::to_string(g);
        db.AddGroup(group);
        for (int k = 0; k < kSlotsPerGroup; ++k) {
            EntrySlot slot;
            slot.groupName = group;
            slot.entryName = "Entry for button " + std::to_string(k);
            slot.keyName = keys[k].name;
            slot.keyCodes = {17, 18, 65 + k % 26, 0, 0};
            slot.commandText = "Ctrl + Alt + " + std::string(1, static_cast<char>('A' + k % 26));
            slot.actionKind = k % 3;
            if (k % 3 == 1) {
                slot.windowClass = "Navigator";
                slot.windowTitle = "Mozilla Firefox - Start Page";
                slot.matchByClass = 1;
                slot.matchByTitle = 1;
            }
            if (k % 3 == 2) slot.applicationPath = "/usr/share/applications/org.videolan.VLC.desktop";
            slot.entryInUse = 1;
            slot.portAssigned = k % 2;
            slot.portData = static_cast<uint8_t>(k);
            slot.repeatDelayEnabled = k % 2;
            db.SetSlot(g, k, slot);
        }
    }
}

class Folder {
  public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zembrix-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string path;
};

void ReportPeakMemory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_LoadFullDatabase(benchmark::State& state) {
    Folder folder;
    KeyDatabase full;
    FillFull(full);
    NullSink sink;
    SaveKeyDatabase(DataFilePath(folder.path, kKeyDatabaseFileName),
                    DataFilePath(folder.path, kRemoteDefinitionFileName), full, sink, false);
    KeyDatabase db;
    for (auto _ : state) {
        LoadKeyDatabase(folder.path, db, sink);
        benchmark::DoNotOptimize(db.CountUsedSlots());
    }
    state.counters["bin_KiB"] =
        static_cast<double>(std::filesystem::file_size(DataFilePath(folder.path, kKeyDatabaseFileName))) /
        1024.0;
    state.counters["dat_KiB"] = static_cast<double>(std::filesystem::file_size(
                                    DataFilePath(folder.path, kRemoteDefinitionFileName))) /
                                1024.0;
    ReportPeakMemory(state);
}
BENCHMARK(BM_LoadFullDatabase)->Unit(benchmark::kMillisecond);

// state.range(0): 1 forces both files to the disk before they replace the old ones.
void BM_SaveFullDatabase(benchmark::State& state) {
    Folder folder;
    KeyDatabase db;
    FillFull(db);
    NullSink sink;
    bool sync = state.range(0) != 0;
    for (auto _ : state) {
        bool saved = SaveKeyDatabase(DataFilePath(folder.path, kKeyDatabaseFileName),
                                     DataFilePath(folder.path, kRemoteDefinitionFileName), db, sink, sync);
        if (!saved) state.SkipWithError("save failed");
    }
    ReportPeakMemory(state);
}
BENCHMARK(BM_SaveFullDatabase)->ArgName("fsync")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The in-memory halves, without the file system.
void BM_FormatAndParseOnly(benchmark::State& state) {
    KeyDatabase full;
    FillFull(full);
    std::string bytes = FormatKeyDatabase(full);
    KeyDatabase db;
    NullSink sink;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            benchmark::DoNotOptimize(FormatKeyDatabase(full));
        } else {
            ParseKeyDatabase(bytes, db, sink);
        }
    }
}
BENCHMARK(BM_FormatAndParseOnly)->ArgName("parse")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A typical file holds a few dozen records: parsing it must not cost as much as a full table (the
// fuzzer parses three per input).
void BM_ParseSmallDatabase(benchmark::State& state) {
    KeyDatabase small;
    small.AddGroup("Media");
    for (int k = 0; k < 20; ++k) {
        EntrySlot slot;
        slot.groupName = "Media";
        slot.entryName = "Entry " + std::to_string(k);
        slot.keyName = "Key" + std::to_string(k);
        slot.entryInUse = 1;
        small.SetSlot(0, k, slot);
    }
    std::string bytes = FormatKeyDatabase(small);
    KeyDatabase db;
    NullSink sink;
    for (auto _ : state) ParseKeyDatabase(bytes, db, sink);
}
BENCHMARK(BM_ParseSmallDatabase)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
