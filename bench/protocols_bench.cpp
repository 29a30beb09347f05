// How long decoding the keys at load and importing a large remote file take.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "capture/key_import.h"
#include "model/key_database.h"
#include "protocols/flipper_ir_file.h"
#include "protocols/ir_protocol.h"
#include "protocols/remote_file.h"

namespace {

using zembrix::protocols::Durations;

// As a receiver delivers them: marks a little long, spaces as much short, some jitter.
Durations Received(const Durations& sent, std::mt19937& random) {
    std::uniform_int_distribution<int> jitter(-40, 40);
    Durations out;
    for (size_t i = 0; i < sent.size(); ++i)
        out.push_back(
            static_cast<uint32_t>(static_cast<int>(sent[i]) + (i % 2 == 0 ? 60 : -60) + jitter(random)));
    return out;
}

// 100 learned keys of a mix of remotes, a quarter of them held (code then repeat frames), a few
// that no protocol knows.
std::vector<Durations> HundredKeys() {
    std::mt19937 random(1);
    const char* protocols[] = {"NEC", "Samsung32", "RC5", "RC6", "SIRC", "Kaseikyo", "JVC", "NECext"};
    std::vector<Durations> keys;
    for (uint32_t k = 0; k < 100; ++k) {
        Durations key;
        if (k % 10 == 9) {
            for (int i = 0; i < 67; ++i) key.push_back(300 + 13 * i);
        } else {
            key = Received(*zembrix::protocols::Encode(protocols[k % 8], k % 16, k), random);
            if (k % 4 == 0)
                for (int r = 0; r < 3; ++r) key.insert(key.end(), {40000, 9000, 2250, 560});
        }
        keys.push_back(key);
    }
    return keys;
}

void BM_DecodeHundredKeys(benchmark::State& state) {
    const std::vector<Durations> keys = HundredKeys();
    for (auto _ : state) {
        int decoded = 0;
        for (const Durations& key : keys) decoded += zembrix::protocols::Decode(key).has_value();
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_DecodeHundredKeys)->Unit(benchmark::kMillisecond);

// A Flipper file of 1,000 signals, half parsed and half raw captures.
std::string ThousandSignalFile() {
    std::mt19937 random(2);
    std::vector<zembrix::protocols::ExportedKey> keys;
    for (uint32_t i = 0; i < 1000; ++i) {
        Durations durations = *zembrix::protocols::Encode("NECext", i, i * 7 % 65536);
        if (i % 2 == 1) {
            durations = Received(durations, random);
            durations[0] = 1;  // raw: no protocol reads it
        }
        keys.push_back({"Button " + std::to_string(i), durations, 0});
    }
    return zembrix::protocols::FormatFlipperIrFile(keys);
}

void BM_ImportThousandSignalFile(benchmark::State& state) {
    const std::string text = ThousandSignalFile();
    for (auto _ : state) {
        std::string error;
        const auto contents = zembrix::protocols::ReadRemoteFile(text, "remote", error);
        zembrix::model::KeyDatabase db;
        zembrix::model::KeyCarriers carriers;
        const auto report = zembrix::capture::AddImportedKeys(contents->buttons, db, 35, carriers);
        benchmark::DoNotOptimize(report.size());
    }
}
BENCHMARK(BM_ImportThousandSignalFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
