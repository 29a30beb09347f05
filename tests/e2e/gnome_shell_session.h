#pragma once

// A headless GNOME Shell of the tests' own: its own home, runtime folder, session bus and system
// bus (without a system bus it stops at its login manager check), with Zembrix's extension and the
// tests' driver extension installed for that home and enabled through gsettings before it starts.
// The driver brings windows forward and types keys as a person would; the windows are zenity's,
// each under a program name of its own (its Wayland app id), so that they differ in class.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e_process.h"

namespace zembrix::e2e {

class HeadlessGnomeShell {
  public:
    static constexpr const char* kExtensionUuid = "zembrix@zembrix.org";
    static constexpr const char* kDriverUuid = "zembrix-test-driver@zembrix.org";

    // What the machine lacks for a run; empty when it has it all.
    static std::string Missing() {
        for (const char* program : {"gnome-shell", "dbus-daemon", "gsettings", "gdbus", "zenity"}) {
            if (std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) != 0)
                return std::string(program) + " is not installed (make deps installs it)";
        }
        return {};
    }

    // `extension`: the folder of the extension build to install; `driver`: the driver's.
    HeadlessGnomeShell(const std::filesystem::path& extension, const std::filesystem::path& driver) {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "zembrix-gnome-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        root_ = pattern;
        const fs::path extensions = root_ / "data" / "gnome-shell" / "extensions";
        std::error_code error;
        fs::create_directories(extensions, error);
        fs::create_directories(root_ / "run", error);
        fs::create_directories(root_ / "config", error);
        ::chmod((root_ / "run").c_str(), 0700);
        fs::copy(extension, extensions / kExtensionUuid, fs::copy_options::recursive, error);
        if (error) return;
        fs::copy(driver, extensions / kDriverUuid, fs::copy_options::recursive, error);
        if (error) return;

        env_ = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                "HOME=" + root_.string(),
                "XDG_RUNTIME_DIR=" + (root_ / "run").string(),
                "XDG_DATA_HOME=" + (root_ / "data").string(),
                "XDG_CONFIG_HOME=" + (root_ / "config").string(),
                "XDG_CACHE_HOME=" + (root_ / "cache").string(),
                "LANG=C.UTF-8"};
        std::ofstream(root_ / "system-bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>system</type><listen>unix:path="
            << (root_ / "run" / "system_bus_socket").string()
            << "</listen><policy context=\"default\"><allow send_destination=\"*\"/><allow "
               "receive_sender=\"*\"/><allow own=\"*\"/>"
               "</policy></busconfig>\n";
        const std::optional<std::string> systemBus =
            StartBus(systemBus_, {"dbus-daemon", "--nofork", "--print-address=1",
                                  "--config-file=" + (root_ / "system-bus.conf").string()});
        if (!systemBus) return;
        env_.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + *systemBus);
        const std::optional<std::string> sessionBus =
            StartBus(sessionBus_, {"dbus-daemon", "--nofork", "--print-address=1", "--session"});
        if (!sessionBus) return;
        env_.push_back("DBUS_SESSION_BUS_ADDRESS=" + *sessionBus);

        if (!Run("gsettings set org.gnome.shell disable-user-extensions false") ||
            !Run(std::string("gsettings set org.gnome.shell enabled-extensions \"['") + kExtensionUuid +
                 "', '" + kDriverUuid + "']\""))
            return;
        std::vector<std::string> shell = Command();
        for (const char* arg : {"sh", "-c", "exec \"$0\" \"$@\" >\"$LOG\" 2>&1", "gnome-shell", "--headless",
                                "--wayland", "--no-x11", "--virtual-monitor", "1024x768"})
            shell.push_back(arg);
        shell.insert(shell.begin() + 2, "LOG=" + (root_ / "shell.log").string());
        shell_ = std::make_unique<ChildProcess>(shell);
        // Up once the driver answers; a loaded machine may take half a minute.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline && shell_->Running()) {
            if (Driver("FocusTitle")) {
                ready_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }

    ~HeadlessGnomeShell() {
        windows_.clear();
        shell_.reset();
        sessionBus_.reset();
        systemBus_.reset();
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }

    bool ready() const { return ready_; }
    const std::filesystem::path& root() const { return root_; }
    std::string log() const {
        std::ifstream in(root_ / "shell.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // `env -i` with the session's environment: a Wayland client of this Shell with its buses.
    std::vector<std::string> Command() const {
        std::vector<std::string> command = {"env", "-i"};
        command.insert(command.end(), env_.begin(), env_.end());
        for (const char* extra :
             {"WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=GNOME",
              "GDK_BACKEND=wayland", "QT_QPA_PLATFORM=wayland"})
            command.push_back(extra);
        return command;
    }

    // A shell command line in the session; true when it succeeded.
    bool Run(const std::string& commandLine, std::string* output = nullptr) const {
        std::string line;
        for (const std::string& word : Command()) line += Quoted(word) + " ";
        line += commandLine + " 2>&1";
        FILE* pipe = ::popen(line.c_str(), "r");
        if (pipe == nullptr) return false;
        std::string text;
        char buffer[512];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
        const int status = ::pclose(pipe);
        if (output) *output = text;
        return status == 0;
    }

    // A call of the driver extension; its reply as gdbus prints it, nullopt on an error.
    std::optional<std::string> Driver(const std::string& method, const std::string& arguments = "") const {
        std::string output;
        if (!Run("gdbus call --session -d org.zembrix.TestDriver -o /org/zembrix/TestDriver -m "
                 "org.zembrix.TestDriver." +
                     method + " " + arguments,
                 &output))
            return std::nullopt;
        return output;
    }

    // A call of Zembrix's extension from the test, a bus name other than Zembrix's; its output.
    std::string CallExtension(const std::string& method, const std::string& arguments = "") const {
        std::string output;
        Run("gdbus call --session -d org.gnome.Shell -o /org/zembrix/Shell -m org.zembrix.Shell1." + method +
                " " + arguments,
            &output);
        return output;
    }

    // A zenity window titled `title` whose app id is `appId`; false when it did not appear.
    bool OpenWindow(const std::string& appId, const std::string& title) {
        const std::filesystem::path program = root_ / appId;
        std::error_code error;
        std::filesystem::create_symlink("/usr/bin/zenity", program, error);
        std::vector<std::string> command = Command();
        for (const std::string& arg : {program.string(), std::string("--info"), "--title=" + title,
                                       std::string("--text=") + appId, std::string("--no-wrap")})
            command.push_back(arg);
        command.insert(command.begin() + 2, "NO_AT_BRIDGE=1");
        windows_.push_back(std::make_unique<ChildProcess>(command, 2));
        return WaitFor([&] { return WindowTitles().find("'" + title + "'") != std::string::npos; });
    }

    std::string WindowTitles() const { return Driver("Titles").value_or(""); }
    std::string FocusTitle() const {
        const std::string reply = Driver("FocusTitle").value_or("");
        const size_t open = reply.find('\''), close = reply.rfind('\'');
        return open == std::string::npos || close <= open ? std::string()
                                                          : reply.substr(open + 1, close - open - 1);
    }
    bool Activate(const std::string& title) const {
        return Driver("ActivateByTitle", Quoted(title)).value_or("").find("true") != std::string::npos;
    }
    // Held down in turn and let go in reverse, as X keysyms ("Control_L", "Alt_L", "n").
    bool PressKeys(const std::vector<unsigned>& keysyms) const {
        std::string list = "\"[";
        for (size_t i = 0; i < keysyms.size(); ++i) list += (i ? ", " : "") + std::to_string(keysyms[i]);
        return Driver("PressKeys", list + "]\"").has_value();
    }

    static bool WaitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return condition();
    }

  private:
    static std::string Quoted(const std::string& word) {
        std::string quoted = "'";
        for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }

    std::optional<std::string> StartBus(std::unique_ptr<ChildProcess>& bus, std::vector<std::string> argv) {
        std::vector<std::string> command = {"env", "-i"};
        command.insert(command.end(), env_.begin(), env_.end());
        command.insert(command.end(), argv.begin(), argv.end());
        bus = std::make_unique<ChildProcess>(command);
        std::optional<std::string> address = bus->NextLine(std::chrono::seconds(10));
        if (!address || address->empty()) return std::nullopt;
        return address;
    }

    std::filesystem::path root_;
    std::vector<std::string> env_;
    std::unique_ptr<ChildProcess> systemBus_;
    std::unique_ptr<ChildProcess> sessionBus_;
    std::unique_ptr<ChildProcess> shell_;
    std::vector<std::unique_ptr<ChildProcess>> windows_;
    bool ready_ = false;
};

}  // namespace zembrix::e2e
