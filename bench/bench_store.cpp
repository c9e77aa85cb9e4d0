// The registry store at scale: a user.reg of 100,000 values (in one key, and spread over
// 10,000 keys) read through RegOpenKeyExW and RegQueryValueExW, and written back whole by
// a RegSetValueExW and the RegCloseKey that flushes it. Each is measured against reading the
// same file's bytes in the same run (read_bound_ns); x_bound is the ratio, and the aim is
// under 10 for both.
//
// BM_ReadNestedStore reads a chain of keys each one below the last, `depth` deep (a depth of
// 2850 fills the store's 8 MB), against a flat store of exactly the same bytes whose keys have
// one long name each (x_flat, aimed under 3): nesting must not make the reading dearer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/api/registry.h"
#include "platform/registry/registry_internal.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kValues = 100000;

// A store of kValues REG_DWORD values spread over `keys` keys, as the program writes it.
std::string StoreText(int keys) {
    std::string text = "Windows Registry Editor Version 5.00\n";
    const int perKey = kValues / keys;
    char line[96];
    for (int k = 0; k < keys; ++k) {
        snprintf(line, sizeof line, "\n[HKEY_CURRENT_USER\\SOFTWARE\\Bench\\Key%05d]\n", k);
        text += line;
        for (int v = 0; v < perKey; ++v) {
            snprintf(line, sizeof line, "\"Value%06d\"=dword:%08x\n", v, k * perKey + v);
            text += line;
        }
    }
    return text;
}

// One read of the file's bytes, as the store reads them: open, size, read, close.
void ReadBytes(const std::string& path, std::string& into) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    fstat(fd, &info);
    into.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < into.size()) {
        ssize_t n = read(fd, into.data() + done, into.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    benchmark::DoNotOptimize(into.data());
}

double ReadBoundSeconds(const std::string& path) {
    std::string bytes;
    ReadBytes(path, bytes);  // warm the page cache
    constexpr int kRounds = 200;
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round)
        ReadBytes(path, bytes);
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / kRounds;
}

class StoreFixture {
public:
    explicit StoreFixture(int keys) : keys_(keys) {
        qv::test::WriteWholeFile(dir_ / "user.reg", StoreText(keys));
        qv::registry::SetConfigDir(dir_.path());
        qv::registry::ResetState();
        bound_ = ReadBoundSeconds(dir_ / "user.reg");
    }
    ~StoreFixture() { qv::registry::ResetState(); }

    // The key in the middle of the store and its first value.
    std::u16string MiddleKey() const {
        char name[64];
        snprintf(name, sizeof name, "SOFTWARE\\Bench\\Key%05d", keys_ / 2);
        return std::u16string(name, name + std::char_traits<char>::length(name));
    }
    void Report(benchmark::State& state, double seconds) const {
        const double perIteration = seconds / static_cast<double>(state.iterations());
        state.counters["values"] = kValues;
        state.counters["read_bound_ns"] = bound_ * 1e9;
        state.counters["x_bound"] = perIteration / bound_;
    }

private:
    int keys_;
    qv::test::TempDir dir_{"qv-bench-store"};
    double bound_ = 0;
};

void BM_ReadStore(benchmark::State& state) {
    StoreFixture store(static_cast<int>(state.range(0)));
    const std::u16string path = store.MiddleKey();
    double seconds = 0;
    for (auto _ : state) {
        qv::registry::ResetState();  // nothing read is kept: every round reads the file
        auto start = std::chrono::steady_clock::now();
        HKEY key = nullptr;
        DWORD type = 0, value = 0, size = sizeof value;
        RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, 0, &key);
        RegQueryValueExW(key, u"Value000000", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                         &size);
        RegCloseKey(key);
        benchmark::DoNotOptimize(value);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    store.Report(state, seconds);
}
BENCHMARK(BM_ReadStore)->Arg(1)->Arg(10000)->ArgName("keys")->Unit(benchmark::kMillisecond);

void BM_WriteStore(benchmark::State& state) {
    StoreFixture store(static_cast<int>(state.range(0)));
    const std::u16string path = store.MiddleKey();
    double seconds = 0;
    DWORD value = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        HKEY key = nullptr;
        RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, 0, &key);
        ++value;
        RegSetValueExW(key, u"Value000000", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
        RegCloseKey(key);  // the whole file is written again, synced and renamed into place
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    store.Report(state, seconds);
}
BENCHMARK(BM_WriteStore)->Arg(1)->Arg(10000)->ArgName("keys")->Unit(benchmark::kMillisecond);

// `depth` sections, the k-th one k parts below SOFTWARE\Bench, each with one value. Flat, the
// k-th key has a single name as long as those k parts and their separators.
std::string ChainText(int depth, bool nested) {
    std::string text = "Windows Registry Editor Version 5.00\n";
    std::string path;
    for (int k = 0; k < depth; ++k) {
        path += k == 0 ? "K" : nested ? "\\K" : "kK";
        text += "\n[HKEY_CURRENT_USER\\SOFTWARE\\Bench\\" + path + "]\n";
        char line[48];
        snprintf(line, sizeof line, "\"Value\"=dword:%08x\n", k);
        text += line;
    }
    return text;
}

// Seconds for one read of the store in `dir` through RegOpenKeyExW, nothing kept from before.
double OpenSeconds(const std::string& dir, const std::u16string& path) {
    qv::registry::SetConfigDir(dir);
    qv::registry::ResetState();
    auto start = std::chrono::steady_clock::now();
    HKEY key = nullptr;
    RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, 0, &key);
    RegCloseKey(key);
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    qv::registry::ResetState();
    return spent.count();
}

void BM_ReadNestedStore(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    qv::test::TempDir nested("qv-bench-nested"), flat("qv-bench-flat");
    const std::string nestedText = ChainText(depth, true), flatText = ChainText(depth, false);
    qv::test::WriteWholeFile(nested / "user.reg", nestedText);
    qv::test::WriteWholeFile(flat / "user.reg", flatText);
    const std::u16string top = u"SOFTWARE\\Bench\\K";
    constexpr int kFlatRounds = 3;
    double flatSeconds = 0;
    for (int round = 0; round < kFlatRounds; ++round)
        flatSeconds += OpenSeconds(flat.path(), top);
    flatSeconds /= kFlatRounds;
    double seconds = 0;
    for (auto _ : state)
        seconds += OpenSeconds(nested.path(), top);
    const double perIteration = seconds / static_cast<double>(state.iterations());
    state.counters["bytes"] = static_cast<double>(nestedText.size());
    state.counters["same_bytes"] = nestedText.size() == flatText.size();
    state.counters["flat_ms"] = flatSeconds * 1e3;
    state.counters["x_flat"] = perIteration / flatSeconds;
}
BENCHMARK(BM_ReadNestedStore)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(2850)
    ->ArgName("depth")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
