// Typing into an edit control, headless: `chars` characters typed one by one into the save
// dialog's Name field (a buffer large enough to take them all), each handled, painted and
// presented as a user's keystroke is. us_per_char is the cost of one keystroke beyond
// opening and closing the dialog; it must not grow with the length of the text (the aim: the
// 16,000 row within twice the 1,000 row).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/api/commdlg.h"
#include "platform/host/host.h"
#include "tests/support/in_process.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kBuffer = 32768;

// Seconds for one run of the save dialog that types `chars` characters and then leaves.
double TypeIntoSaveDialog(const std::string& folder, int chars) {
    std::string script = "type ";
    for (int i = 0; i < chars; ++i)
        script += static_cast<char>('a' + i % 26);
    script += "\nkey ESCAPE\n";
    qv::host::HeadlessSession session(qv::test::HeadlessOptions(240, 320, folder, script));
    std::vector<WCHAR> name(kBuffer, u'\0');
    const std::u16string initial(folder.begin(), folder.end());
    OPENFILENAMEW info{};
    info.lStructSize = sizeof info;
    info.lpstrFilter = u"Bitmap Files (*.bmp)\0*.bmp\0";
    info.lpstrFile = name.data();
    info.nMaxFile = kBuffer;
    info.lpstrInitialDir = initial.c_str();
    info.lpstrDefExt = u"bmp";
    auto start = Clock::now();
    GetSaveFileNameW(&info);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_TypeIntoNameField(benchmark::State& state) {
    const int chars = static_cast<int>(state.range(0));
    const qv::test::TempDir folder("qv-bench-edit");
    // Opening and closing alone, taken away from every run; the first also fills the font
    // library's caches.
    TypeIntoSaveDialog(folder.path(), 0);
    const double bare = TypeIntoSaveDialog(folder.path(), 0);
    double total = 0;
    for (auto _ : state) {
        double seconds = TypeIntoSaveDialog(folder.path(), chars);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    const double typing = total / static_cast<double>(state.iterations()) - bare;
    state.counters["us_per_char"] = typing / chars * 1e6;
}
BENCHMARK(BM_TypeIntoNameField)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->ArgName("chars")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
