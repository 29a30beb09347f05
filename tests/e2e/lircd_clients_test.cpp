// LIRC's own clients (irw, irsend from Debian's lirc) against the headless runner serving the lircd
// socket, its input a recorded capture fed through a named pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../model/temp_folder.h"
#include "e2e_process.h"
#include "model/remote_definition_file.h"

namespace zembrix::e2e {
namespace {

using namespace std::chrono_literals;

// NEC: 9000/4500 header, 32 bits of 560 mark and 560 or 1690 space, 560 trailer.
std::vector<uint32_t> NecCode(uint32_t bits) {
    std::vector<uint32_t> code = {9000, 4500};
    for (int i = 0; i < 32; ++i) {
        code.push_back(560);
        code.push_back((bits >> i) & 1 ? 1690 : 560);
    }
    code.push_back(560);
    return code;
}
const std::vector<uint32_t> kNecRepeat = {9000, 2250, 560};

// Sony's 12 bits: 2400/600 header, then a 1200 or 600 mark and a 600 space per bit, no last space.
std::vector<uint32_t> SonyCode(uint32_t bits) {
    std::vector<uint32_t> code = {2400, 600};
    for (int i = 0; i < 12; ++i) {
        code.push_back((bits >> i) & 1 ? 1200 : 600);
        if (i < 11) code.push_back(600);
    }
    return code;
}

// A capture as a receiver would give it: every duration off by up to 80 µs.
class Capture {
  public:
    void Code(const std::vector<uint32_t>& durations) {
        for (uint32_t d : durations) Add(d);
    }
    void Silence(uint32_t us) { Add(us); }
    std::string text() const { return text_.str(); }

  private:
    void Add(uint32_t us) {
        const int jitter = static_cast<int>(random_() % 161) - 80;
        text_ << static_cast<uint32_t>(static_cast<int>(us) + jitter) << '\n';
    }
    std::mt19937 random_{25};
    std::ostringstream text_;
};

int UnixEntriesFor(const std::string& path) {
    std::ifstream table("/proc/net/unix");
    int count = 0;
    for (std::string line; std::getline(table, line);)
        if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0)
            ++count;
    return count;
}

std::string RunCommand(const std::string& command, int& status) {
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    std::string out;
    char buffer[512];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    status = ::pclose(pipe);
    return out;
}

class LircdClientsTest : public ::testing::Test {
  protected:
    LircdClientsTest() {
        folder.Write("Remote.dat", model::FormatRemoteDefinitions(std::vector<model::RemoteKey>{
                                       {"KEY_POWER", NecCode(0xF708FB04)}, {"KEY_MUTE", SonyCode(0x094)}}));
        fifo = folder.File("capture.fifo");
        socket = folder.File("run/lircd");
        ::mkfifo(fifo.c_str(), 0600);
    }

    // The runner serving `socket`, fed from the pipe; true once it accepts clients.
    bool StartRunner() {
        runner = std::make_unique<ChildProcess>(std::vector<std::string>{
            ZEMBRIX_HEADLESS_PROGRAM, "--dir", folder.path(), "--replay", fifo, "--lircd-socket", socket});
        // Held open (for reading too, so that opening never waits) until the capture has gone in:
        // the runner reads to the end of it and then ends.
        writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        for (int i = 0; i < 500 && UnixEntriesFor(socket) == 0; ++i) std::this_thread::sleep_for(10ms);
        return UnixEntriesFor(socket) > 0;
    }
    void WaitForConnections(int count) {
        for (int i = 0; i < 500 && UnixEntriesFor(socket) < count + 1; ++i) std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(100ms);  // accepted by the server's thread
    }
    void Feed(const std::string& text) {
        ASSERT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void EndInput() {
        if (writer >= 0) ::close(writer);
        writer = -1;
    }
    ~LircdClientsTest() override { EndInput(); }

    zembrix::testing::TempFolder folder;
    std::string fifo;
    std::string socket;
    std::unique_ptr<ChildProcess> runner;
    int writer = -1;
};

TEST_F(LircdClientsTest, IrwReadsEachPressWithHeldButtonsAsRepeats) {
    ASSERT_TRUE(StartRunner());
    ChildProcess irw({"irw", socket});
    WaitForConnections(1);

    Capture capture;
    capture.Silence(40'000);   // the first edge's
    capture.Code({300, 900});  // a flash before the code
    capture.Silence(30'000);
    // Power held: the code, then NEC repeat frames every 108 ms.
    capture.Code(NecCode(0xF708FB04));
    capture.Silence(40'000);
    for (int i = 0; i < 3; ++i) {
        capture.Code(kNecRepeat);
        capture.Silence(96'000);
    }
    capture.Silence(400'000);
    // Mute held: the whole code again and again, a Sony frame every 45 ms, so 20 to 30 ms of
    // silence between copies.
    for (uint32_t gap : {20'000u, 25'000u, 30'000u, 600'000u}) {
        capture.Code(SonyCode(0x094));
        capture.Silence(gap);
    }
    capture.Code(NecCode(0xF708FB04));  // Power again: a new press
    capture.Silence(300'000);
    Feed(capture.text());
    EndInput();

    std::vector<std::string> lines;
    while (std::optional<std::string> line = irw.NextLine(10s)) lines.push_back(*line);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "0000000000000408 00 KEY_POWER zembrix",
                         "0000000000000408 01 KEY_POWER zembrix",
                         "0000000000000408 02 KEY_POWER zembrix",
                         "0000000000000408 03 KEY_POWER zembrix",
                         "0000000000010014 00 KEY_MUTE zembrix",
                         "0000000000010014 01 KEY_MUTE zembrix",
                         "0000000000010014 02 KEY_MUTE zembrix",
                         "0000000000010014 03 KEY_MUTE zembrix",
                         "0000000000000408 00 KEY_POWER zembrix",
                     }));
}

TEST_F(LircdClientsTest, IrsendListsTheKeysAndIsToldThereIsNoTransmitter) {
    ASSERT_TRUE(StartRunner());
    const std::string device = "--device=" + socket;
    int status = -1;
    const std::string remotes = RunCommand("irsend " + device + " LIST '' ''", status);
    EXPECT_EQ(status, 0) << remotes;
    EXPECT_NE(remotes.find("zembrix"), std::string::npos) << remotes;

    const std::string keys = RunCommand("irsend " + device + " LIST zembrix ''", status);
    EXPECT_EQ(status, 0) << keys;
    EXPECT_NE(keys.find("0000000000000408 KEY_POWER"), std::string::npos) << keys;
    EXPECT_NE(keys.find("0000000000010014 KEY_MUTE"), std::string::npos) << keys;

    const std::string sent = RunCommand("irsend " + device + " SEND_ONCE zembrix KEY_POWER", status);
    EXPECT_NE(status, 0) << sent;
    EXPECT_NE(sent.find("no transmitter"), std::string::npos) << sent;

    const std::string unknown = RunCommand("irsend " + device + " SEND_ONCE zembrix KEY_NONE", status);
    EXPECT_NE(status, 0) << unknown;
    EXPECT_NE(unknown.find("KEY_NONE"), std::string::npos) << unknown;
}

TEST_F(LircdClientsTest, ASecondRunnerOnTheSameSocketIsRefusedByName) {
    ASSERT_TRUE(StartRunner());
    int status = -1;
    const std::string out = RunCommand(std::string(ZEMBRIX_HEADLESS_PROGRAM) + " --dir " + folder.path() +
                                           " --replay /dev/null --lircd-socket " + socket,
                                       status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("another program already serves LIRC clients on " + socket), std::string::npos) << out;
}

}  // namespace
}  // namespace zembrix::e2e
