// How long a change of the window in front takes to reach Zembrix on GNOME on Wayland: a headless
// GNOME Shell with Zembrix's extension, two windows of two applications, each with a Group of its
// own, and the headless runner following them. The focus is moved back and forth N times (the test
// driver extension brings a window forward); each time from the call to the runner's line that
// names the new Group. Run by tools/bench-gnome-focus.sh.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "gnome_shell_session.h"
#include "model/group_window_rules.h"
#include "model/key_database.h"
#include "model/key_database_file.h"
#include "model/message_sink.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zembrix::e2e::ChildProcess;
using zembrix::e2e::HeadlessGnomeShell;

namespace {

constexpr const char* kFilmApp = "zembrix-probe-film";
constexpr const char* kFilmTitle = "Big Buck Bunny";
constexpr const char* kBookApp = "zembrix-probe-book";
constexpr const char* kBookTitle = "Chapter 2";

bool MakeDataFolder(const fs::path& dir) {
    zembrix::model::KeyDatabase db;
    db.AppendKey("Play", {9000, 4500, 560, 1690, 560, 560});
    // A Group is kept in the database through its Entries: one each.
    const char* const groups[] = {"Desk", "Video", "Reading"};
    for (int g = 0; g < 3; ++g) {
        db.AddGroup(groups[g]);
        db.EditSlot(g, 0, [&](zembrix::model::EntrySlot& slot) {
            slot.entryInUse = 1;
            slot.groupName = groups[g];
            slot.keyName = "Play";
            slot.entryName = std::string("Play in ") + groups[g];
            slot.actionKind = zembrix::model::kLaunchApplication;
            slot.applicationPath = "/bin/true";
        });
    }
    zembrix::model::RecordingMessageSink sink;
    zembrix::model::LoadedGroupWindowRules rules;
    rules.rules.Set({"Video", kFilmApp, ""});
    rules.rules.Set({"Reading", "", kBookTitle});
    return zembrix::model::SaveKeyDatabase(
               zembrix::model::DataFilePath(dir.string(), zembrix::model::kKeyDatabaseFileName),
               zembrix::model::DataFilePath(dir.string(), zembrix::model::kRemoteDefinitionFileName), db,
               sink) &&
           zembrix::model::SaveGroupWindowRules(
               zembrix::model::DataFilePath(dir.string(), zembrix::model::kGroupWindowsFileName), rules,
               sink);
}

// The session bus address the Shell's clients get.
std::string SessionBus(const HeadlessGnomeShell& shell) {
    for (const std::string& word : shell.Command()) {
        if (word.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0) return word.substr(25);
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ZEMBRIX EXTENSION_FOLDER DRIVER_FOLDER [ACTIVATIONS]\n", argv[0]);
        return 2;
    }
    const int activations = argc > 4 ? std::atoi(argv[4]) : 100;
    if (const std::string missing = HeadlessGnomeShell::Missing(); !missing.empty()) {
        std::fprintf(stderr, "skipped: %s\n", missing.c_str());
        return 0;
    }
    QCoreApplication app(argc, argv);
    const auto started = std::chrono::steady_clock::now();
    HeadlessGnomeShell shell(argv[2], argv[3]);
    if (!shell.ready()) {
        std::fprintf(stderr, "GNOME Shell did not start:\n%s\n", shell.log().c_str());
        return 1;
    }
    std::printf("shell-start-ms %lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started)
                                           .count()));
    if (!shell.OpenWindow(kFilmApp, kFilmTitle) || !shell.OpenWindow(kBookApp, kBookTitle)) {
        std::fprintf(stderr, "the windows did not appear\n");
        return 1;
    }
    const fs::path dir = shell.root() / "zembrix";
    fs::create_directories(dir);
    if (!MakeDataFolder(dir)) return 1;
    const std::string pipe = (dir / "presses").string();
    ::mkfifo(pipe.c_str(), 0600);
    const int pipeFd = ::open(pipe.c_str(), O_RDWR | O_CLOEXEC);

    std::vector<std::string> command = shell.Command();
    for (const std::string& arg :
         {std::string("sh"), std::string("-c"), std::string("exec \"$0\" \"$@\" 2>&1"), std::string(argv[1]),
          std::string("--headless"), std::string("--dir"), dir.string(), std::string("--replay"), pipe})
        command.push_back(arg);
    ChildProcess runner(command);
    std::string seen;  // what the runner said, for a failure
    const auto waitForLine = [&runner, &seen](const std::string& text) {
        while (auto line = runner.NextLine(10s)) {
            seen += *line + "\n";
            if (line->find(text) != std::string::npos) return true;
        }
        return false;
    };
    if (!waitForLine("zembrix: Group ")) {
        std::fprintf(stderr, "the runner did not follow the focus:\n%s", seen.c_str());
        return 1;
    }

    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(SessionBus(shell)), "bench");
    // The time from bringing a window forward to the runner's line for its Group; nullopt when the
    // line did not come.
    const auto activate = [&](bool film) -> std::optional<double> {
        QDBusMessage call = QDBusMessage::createMethodCall(
            "org.zembrix.TestDriver", "/org/zembrix/TestDriver", "org.zembrix.TestDriver", "ActivateByTitle");
        call << QString::fromLatin1(film ? kFilmTitle : kBookTitle);
        const auto before = std::chrono::steady_clock::now();
        bus.call(call, QDBus::Block, 5000);
        if (!waitForLine(film ? "zembrix: Group Video, for" : "zembrix: Group Reading, for"))
            return std::nullopt;
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
    };
    // Ten first, reported apart: the Shell's first activations also compile code (the slowest of
    // them took several hundred ms here), and a window opened a moment ago may still take the focus.
    std::this_thread::sleep_for(1s);
    double warmUpMax = 0;
    for (int i = 0; i < 10; ++i) {
        const std::optional<double> latency = activate(i % 2 == 0);
        if (!latency) {
            std::fprintf(stderr, "the first activations did not reach Zembrix:\n%s", seen.c_str());
            return 1;
        }
        warmUpMax = std::max(warmUpMax, *latency);
    }
    std::printf("first-10-activations-max-ms %.1f\n", warmUpMax);
    std::vector<double> latencies;
    for (int i = 0; i < activations; ++i) {
        const std::optional<double> latency = activate(i % 2 == 0);
        if (!latency) {
            std::fprintf(stderr, "activation %d did not reach Zembrix:\n%s", i, seen.c_str());
            return 1;
        }
        latencies.push_back(*latency);
    }
    std::sort(latencies.begin(), latencies.end());
    const auto percentile = [&latencies](double p) {
        return latencies[std::min(latencies.size() - 1, size_t(p / 100.0 * double(latencies.size())))];
    };
    std::printf("activations %zu\n", latencies.size());
    std::printf("focus-to-zembrix-ms p50 %.1f p90 %.1f p99 %.1f max %.1f\n", percentile(50), percentile(90),
                percentile(99), latencies.back());
    ::close(pipeFd);
    return percentile(99) < 100.0 ? 0 : 3;
}
