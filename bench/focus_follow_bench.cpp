// How soon a change of the window in front puts its Group in force, and what following the focus
// costs while it does not change.
//   BM_FollowerFocusChange: the follower's own work per focus event, 30 Groups with a rule each.
//   BM_X11FocusToGroupInForce: from a change of _NET_ACTIVE_WINDOW on the X server (as a window
//     manager makes it) to the Group in force, through the X11 tracker's own connection and thread;
//     needs $DISPLAY (tools/run-benchmarks.sh runs under Xvfb where there is none).
//   idle_wakeups: the tracker thread's context switches during one second without focus changes.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "actions/group_follower.h"
#include "platform/x11_focus_tracker.h"

// Last: Xlib's macros would break the benchmark's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace zembrix;

void FillGroups(model::KeyDatabase& db, model::GroupWindowRules& rules) {
    for (int g = 0; g < model::kGroupCount; ++g) {
        const std::string name = "Group " + std::to_string(g);
        db.AddGroup(name);
        rules.Set({name, "class-" + std::to_string(g), ""});
    }
}

void BM_FollowerFocusChange(benchmark::State& state) {
    model::KeyDatabase db;
    model::GroupWindowRules rules;
    FillGroups(db, rules);
    actions::GroupFollower follower(db);
    follower.SetRules(rules);
    const platform::FocusedWindow last{"class-29", "a title"};
    const platform::FocusedWindow none{"xterm", "shell"};
    bool flip = false;
    for (auto _ : state) {
        follower.OnFocusChanged((flip = !flip) ? last : none);
        benchmark::DoNotOptimize(db.groupInForce());
    }
}
BENCHMARK(BM_FollowerFocusChange);

// Sum of the context switches of every thread but the first (the tracker's, here).
long OtherThreadSwitches() {
    long total = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    const std::string self = std::to_string(getpid());
    while (dirent* entry = readdir(tasks)) {
        const std::string tid = entry->d_name;
        if (tid == "." || tid == ".." || tid == self) continue;
        std::ifstream status("/proc/self/task/" + tid + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::atol(line.substr(line.find(':') + 1).c_str());
        }
    }
    closedir(tasks);
    return total;
}

void BM_X11FocusToGroupInForce(benchmark::State& state) {
    // Kept open across runs: the server resets when its last client goes, and refuses meanwhile.
    static Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        state.SkipWithError("no X display");
        return;
    }
    model::KeyDatabase db;
    model::GroupWindowRules rules;
    FillGroups(db, rules);
    actions::GroupFollower follower(db);
    follower.SetRules(rules);
    // Two windows named like the first and the last Group's rule.
    Window windows[2];
    for (int i = 0; i < 2; ++i) {
        windows[i] = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
        std::string className = i == 0 ? "class-0" : "class-29";
        char name[] = "bench";
        XClassHint hint{name, className.data()};
        XSetClassHint(display, windows[i], &hint);
    }
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    auto setActive = [&](Window window) {
        XChangeProperty(display, DefaultRootWindow(display), active, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&window), 1);
        XFlush(display);
    };
    setActive(windows[0]);
    XSync(display, False);
    auto tracker = platform::X11FocusTracker::Connect();
    tracker->Start([&](const platform::FocusedWindow& window) { follower.OnFocusChanged(window); });
    while (db.groupInForce() != 0) std::this_thread::yield();

    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the start has settled
    const long before = OtherThreadSwitches();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    state.counters["idle_wakeups"] = double(OtherThreadSwitches() - before);

    int next = 1;
    for (auto _ : state) {
        setActive(windows[next]);
        const int wanted = next == 0 ? 0 : 29;
        while (db.groupInForce() != wanted) {
        }
        next ^= 1;
    }
    tracker->Stop();
    for (Window window : windows) XDestroyWindow(display, window);
    XSync(display, False);
}
BENCHMARK(BM_X11FocusToGroupInForce)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
