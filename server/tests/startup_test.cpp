// The API_VelmorRuta process: port file, start-up log, exit status, signals, installation.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/text/codepage.h"
#include "server/http_front.h"
#include "server/startup.h"
#include "testing/server.h"

using namespace velmor;
using namespace velmor::testkit;

namespace {

namespace fs = std::filesystem;

// A listening loopback socket; its port is taken while it lives.
class TakenPort {
  public:
    // The port is left at 0, so the kernel picks a free one, and getsockname reads back which it
    // was.
    TakenPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 1);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~TakenPort() { ::close(fd_); }
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// Runs the server executable as a child process whose standard output and errors go to a file in a
// temporary folder. Call wait() to collect the exit status; a child that was not collected is
// killed by the destructor, so a failed assertion leaves no server behind.
class Process {
  public:
    Process(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        pid_ = ::fork();
        if (pid_ == 0) {
            // This runs in the child, so the test program's own environment stays as it is. putenv
            // keeps the pointer and not a copy, and the strings in env last until execv takes them
            // over.
            for (const auto& e : env) {
                ::putenv(const_cast<char*>(e.c_str()));
            }
            const int out = ::open(output_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            std::vector<char*> argv;
            std::string exe = server_exe().string();
            argv.push_back(exe.data());
            for (const auto& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            // execv finds the end of the arguments by this null pointer and returns only when it
            // fails. In that case _exit ends the child with 127 without running destructors, which
            // would otherwise delete the temporary folders that the parent still uses.
            argv.push_back(nullptr);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
    }
    ~Process() {
        // Once wait() has collected the child, the system may give its number to another process,
        // so no signal is sent then.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Exit status, or -1 when still running after the time-out.
    int wait(std::chrono::seconds timeout = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // Death by a signal gives 128 plus its number, as in a shell: SIGKILL (9) gives
                // 137. A crash therefore cannot pass for the exit status 0 or 1 that the tests
                // expect.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    void signal(int sig) const { ::kill(pid_, sig); }
    pid_t pid() const { return pid_; }
    std::string output() const { return read_file(output_path()); }

  private:
    fs::path output_path() const { return out_ / "output.txt"; }
    TempDir out_{"proc"};  // made before the fork: both sides know the file
    pid_t pid_ = -1;
    bool exited_ = false;
};

// The lines of the one start-up log of the folder.
std::vector<std::string> log_lines(const fs::path& folder) {
    std::vector<std::string> lines;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with("Log_Fecha_") && name.ends_with(".txt")) {
            // The log is written in Windows-1252, while the expected texts in this source are
            // UTF-8.
            const std::string text = text::cp1252_to_utf8(read_file(e.path()));
            for (std::size_t start = 0; start < text.size();) {
                const std::size_t end = text.find("\r\n", start);
                // For "a\r\nb" the first round takes one character from 0 and goes on at 3. The
                // second finds no further break, and the huge length that results makes substr
                // take the rest. A break at the very end adds no empty line.
                lines.push_back(text.substr(start, end - start));
                start = end == std::string::npos ? text.size() : end + 2;
            }
        }
    }
    return lines;
}

// The blanks at the end of some lines belong to the expected text. The value is repeated exactly
// as it stood in the file, including any blank of its own.
std::vector<std::string> bad_port_lines(const std::string& value) {
    return {"Error al iniciar el servidor.", "El numero de puerto es incorrecto. ",
            "Valor actual: " + value,        "Verifique su información en el archivo puerto.txt ",
            "Ejemplo de puerto: 8080 ",      "Error al leer puerto."};
}

std::vector<std::string> args_for(const fs::path& folder) {
    return {"--dir", folder.string(), "--bind", "127.0.0.1"};
}

// Waits for the log line that says the listener is open.
bool wait_connected(const fs::path& folder) {
    // Polls for at least twenty seconds, 2000 rounds of 10 ms. The line must be the last of the
    // log, so a start that fails is reported only after the whole wait.
    for (int i = 0; i < 2000; ++i) {
        const auto lines = log_lines(folder);
        if (!lines.empty() && lines.back() == "El servidor se conectó correctamente.") {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// CPU time the process used so far, user and system.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program name, field 2, stands in parentheses and may contain blanks, so counting starts
    // behind the last closing parenthesis. Skipping it and the blank after it leads to field 3.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        // Fields 14 and 15 are the user and system time in clock ticks. With 100 ticks per second,
        // 20 and 10 ticks give 0.3 seconds.
        if (i >= 14) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

TEST(Startup, LogNameFromTheStartTime) {
    // The order is day, month, two-digit year, hour and minute. Seconds are left out, so two
    // starts within the same minute get the same name.
    EXPECT_EQ(server::StartupLog::stamp({{2026, 12, 16}, {20, 15, 59, 0}}),
              "Fecha_16_12_26_Hora_20_15");
    EXPECT_EQ(server::StartupLog("/srv", {{2026, 1, 2}, {3, 4, 5, 0}}).path(),
              fs::path("/srv/Log_Fecha_02_01_26_Hora_03_04.txt"));
}

TEST(Startup, HeartbeatAppendsOneLinePerTick) {
    const TempDir folder("heartbeat");
    const fs::path file = folder.path() / "Latido.txt";
    // Unlike the log name, this line has the four-digit year and the seconds. The second call must
    // keep the line written by the first.
    server::write_heartbeat(file, {{2026, 12, 16}, {20, 15, 3, 0}});
    server::write_heartbeat(file, {{2026, 12, 16}, {20, 20, 3, 0}});
    EXPECT_EQ(
        read_file(file),
        "16/12/2026 20:15:03 Ejecutado servicio\r\n16/12/2026 20:20:03 Ejecutado servicio\r\n");
}

TEST(Startup, BadPortFilesEndTheProcess) {
    // The last line of the file counts, even when it is empty: "8080\n\n" is refused with an empty
    // value, and "8080 " is refused for its blank. A file with no content at all gets a shorter
    // ending, without the lines about the current value.
    const struct {
        std::optional<std::string> content;  // nullopt: no puerto.txt
        std::vector<std::string> tail;       // last log lines
    } cases[] = {
        {"abc\n", bad_port_lines("abc")},
        {"8080\n\n", bad_port_lines("")},
        {"8080\nabc\n", bad_port_lines("abc")},
        {"8080 \n", bad_port_lines("8080 ")},
        // An integer out of the port range is read, then refused.
        {"-5\n",
         [] {
             // The number -5 could be read, so the log names it as the port to use before the six
             // error lines.
             auto lines = bad_port_lines("-5");
             lines.insert(lines.begin(), "Puerto a utilizar: -5");
             return lines;
         }()},
        {"+0\n", bad_port_lines("+0")},
        {"-\n", bad_port_lines("-")},
        {"0\n", bad_port_lines("0")},
        {"70000\n", bad_port_lines("70000")},
        {"", {"Procesando puerto", "Error al leer puerto."}},
    };
    for (const auto& c : cases) {
        const TempDir folder("startup");
        std::ofstream(folder.path() / "puerto.txt", std::ios::binary) << *c.content;
        Process p(args_for(folder.path()));
        EXPECT_EQ(p.wait(), 1) << *c.content;
        const auto lines = log_lines(folder.path());
        // Needs one line more than the tail, because the first line is the date heading. Stopping
        // here also keeps the iterator arithmetic below within the vector.
        ASSERT_GE(lines.size(), c.tail.size() + 1) << *c.content;
        EXPECT_TRUE(lines[0].starts_with("Fecha y hora de proceso: Fecha_"));
        // Only the end of the log is compared, so lines that come before the tail do not count.
        EXPECT_EQ(std::vector(lines.end() - static_cast<long>(c.tail.size()), lines.end()), c.tail)
            << *c.content;
    }
}

TEST(Startup, MissingPortFile) {
    const TempDir folder("startup");
    Process p(args_for(folder.path()));
    EXPECT_EQ(p.wait(), 1);
    const auto lines = log_lines(folder.path());
    // The log has just the heading and two error lines. The line "Procesando puerto", which an
    // empty file does produce, is missing because the absent file is noticed earlier.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Error al iniciar el servidor.");
    EXPECT_EQ(lines[2],
              "El archivo puerto.txt no existe en el directorio: " + folder.path().string());
}

TEST(Startup, PortAlreadyTaken) {
    const TempDir folder("startup");
    // Holds the port until the end of the test, and so during the whole run of the child.
    const TakenPort taken;
    std::ofstream(folder.path() / "puerto.txt") << taken.port() << "\n";
    Process p(args_for(folder.path()));
    EXPECT_EQ(p.wait(), 1);
    const auto lines = log_lines(folder.path());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "Puerto a utilizar: " + std::to_string(taken.port()));
    EXPECT_EQ(lines[3], "Error al iniciar el servidor.");
    // Only the beginning is compared; whatever text follows the port number is left open.
    EXPECT_TRUE(lines[4].starts_with("No se pudo abrir el puerto " + std::to_string(taken.port())));
}

TEST(Startup, ServesTheLastPortAndStopsOnSignals) {
    for (const int sig : {SIGTERM, SIGINT}) {
        const TempDir folder("startup");
        const int port = free_loopback_port();
        // Two ports are written and the log must name the second, so the last line wins.
        std::ofstream(folder.path() / "puerto.txt") << "8080\r\n" << port << "\r\n";
        Process p(args_for(folder.path()));
        ASSERT_TRUE(wait_connected(folder.path())) << p.output();
        const auto lines = log_lines(folder.path());
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_TRUE(lines[0].starts_with("Fecha y hora de proceso: Fecha_"));
        EXPECT_EQ(lines[1], "Procesando puerto");
        EXPECT_EQ(lines[2], "Puerto a utilizar: " + std::to_string(port));
        EXPECT_EQ(lines[3], "El servidor se conectó correctamente.");

        const Reply r = http_request(port, "GET", "/", "");
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.bytes, server::default_page());
        // Without Conexion.ini a call is answered, and the process goes on.
        EXPECT_TRUE(
            http_request(port, "POST", "/quorv/velmor/Metodo/GetClaveAgente", client_body({"X"}))
                .body.starts_with("Error general: Conectando a la base de datos: "
                                  "Verifique que exista el archivo Conexion.ini"));
        // Both signals have to lead to an orderly end with status 0; dying from the signal itself
        // would give 128 plus its number.
        p.signal(sig);
        EXPECT_EQ(p.wait(), 0);
        // Status 0 stands for no reply at all, which shows that the port was released.
        EXPECT_EQ(http_request(port, "GET", "/", "").status, 0);
    }
}

TEST(Startup, BodyLimitFromTheSettings) {
    // Text, zero, a negative number and a value that is too large each stop the start. None of
    // them falls back to a default.
    for (const char* bad : {"abc", "0", "2000", "-1"}) {
        const TempDir folder("startup");
        std::ofstream(folder.path() / "puerto.txt") << free_loopback_port() << "\r\n";
        std::ofstream(folder.path() / "Servidor.ini")
            << "[Limites]\r\nCuerpoMaximoMB=" << bad << "\r\n";
        Process p(args_for(folder.path()));
        EXPECT_EQ(p.wait(), 1) << bad;
        const auto lines = log_lines(folder.path());
        ASSERT_GE(lines.size(), 2u) << bad;
        // The message is the last line but one of the log.
        EXPECT_EQ(lines[lines.size() - 2],
                  "El tamaño máximo de petición es incorrecto. Valor actual: " + std::string(bad));
    }
    const TempDir folder("startup");
    const int port = free_loopback_port();
    std::ofstream(folder.path() / "puerto.txt") << port << "\r\n";
    std::ofstream(folder.path() / "Servidor.ini") << "[Limites]\r\nCuerpoMaximoMB=1\r\n";
    Process p(args_for(folder.path()));
    ASSERT_TRUE(wait_connected(folder.path())) << p.output();
    const std::string path = "/quorv/velmor/Metodo/GetClaveAgente";
    // The refusal comes while the body is still being sent.
    std::signal(SIGPIPE, SIG_IGN);
    // With the limit at 1 MB this body has 1048577 bytes, one more than allowed.
    EXPECT_EQ(http_request(port, "POST", path, std::string((1u << 20) + 1, 'x')).status, 413);
    // A body within the limit reaches the call (no Conexion.ini here: its error answers).
    EXPECT_TRUE(http_request(port, "POST", path, client_body({std::string(1000, 'x')}))
                    .body.starts_with("Error general: Conectando a la base de datos"));
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(), 0);
}

TEST(Startup, OutOfDescriptorsTheServerWaitsThenServesAgain) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime opens a pipe to check memory it reports on: out of descriptors,
    // it reports sound objects as bad ones.
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
#endif
    const TempDir folder("startup");
    const int port = free_loopback_port();
    std::ofstream(folder.path() / "puerto.txt") << port << "\r\n";
    Process p(args_for(folder.path()));
    ASSERT_TRUE(wait_connected(folder.path())) << p.output();
    // Lowers both the soft and the hard limit of the running server from outside. The 100
    // connections opened next exceed the 64 descriptors, so accept begins to fail.
    const rlimit few{64, 64};
    ASSERT_EQ(::prlimit(p.pid(), RLIMIT_NOFILE, &few, nullptr), 0);
    std::vector<int> held;
    for (int i = 0; i < 100; ++i) {
        held.push_back(connect_loopback(port));
    }
    // Gives the server time to use up its descriptors, so that the measurement covers only the
    // state in which accept fails.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A busy loop would use close to a full second of CPU time during the one-second sleep; less
    // than 0.3 is accepted.
    const double before = cpu_seconds(p.pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Failed accepts are retried at a pace, not in a busy loop.
    EXPECT_LT(cpu_seconds(p.pid()) - before, 0.3);
    // When the clients close their ends, the server can close its own and gets descriptors back.
    for (const int fd : held) {
        ::close(fd);
    }
    int status = 0;
    // Recovery takes a moment, so the request is tried up to fifty times with 100 ms between
    // failures.
    for (int i = 0; i < 50 && status != 200; ++i) {
        status = http_request(port, "GET", "/", "").status;
        if (status != 200) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    EXPECT_EQ(status, 200) << p.output();
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(), 0) << p.output();
}

TEST(Startup, InstallWritesTheUnit) {
    const TempDir folder("install");
    const TempDir units("units");
    const fs::path calls = units.path() / "calls.log";
    // The test data folder comes first in PATH, so the systemctl found there is run instead of the
    // system's. The unit goes to a temporary folder, which means the test neither needs root
    // rights nor changes the machine.
    Process p({"--dir", folder.path().string(), "/INSTALL", "--user", "nobody"},
              {"PATH=" + std::string(VELMOR_SERVER_TEST_DATA) + ":" + ::getenv("PATH"),
               "VELMOR_UNIT_DIR=" + units.path().string(), "FAKE_SYSTEMCTL_LOG=" + calls.string()});
    EXPECT_EQ(p.wait(), 0) << p.output();
    EXPECT_EQ(p.output(), "Service installed successfully\n");
    const std::string unit = read_file(units.path() / "API_Velmor_Ruta.service");
    EXPECT_NE(unit.find("Description=API Velmor Ruta\n"), std::string::npos);
    EXPECT_NE(unit.find("Type=notify\n"), std::string::npos);
    EXPECT_NE(unit.find("User=nobody\n"), std::string::npos);
    EXPECT_NE(unit.find("WorkingDirectory=" + folder.path().string() + "\n"), std::string::npos);
    // The blank before --dir and the line break after the folder show that the folder is the last
    // argument of the command line.
    EXPECT_NE(unit.find(" --dir " + folder.path().string() + "\n"), std::string::npos);
    EXPECT_NE(unit.find("Restart=on-failure\n"), std::string::npos);
    // Each call is recorded as a line of two dashes followed by one line per argument. The reload
    // has to come first, so that systemd knows the new unit when it is enabled. There is no start
    // among the calls.
    EXPECT_EQ(read_file(calls), "--\ndaemon-reload\n--\nenable\nAPI_Velmor_Ruta.service\n");
    // Installing starts nothing and reads no port.
    EXPECT_TRUE(log_lines(folder.path()).empty());
}

TEST(Startup, InstallFailureIsReported) {
    const TempDir folder("install");
    const TempDir units("units");
    Process p(
        {"--dir", folder.path().string(), "-install", "--user", "nobody"},
        {"PATH=" + std::string(VELMOR_SERVER_TEST_DATA) + ":" + ::getenv("PATH"),
         "VELMOR_UNIT_DIR=" + units.path().string(),
         "FAKE_SYSTEMCTL_LOG=" + (units.path() / "calls.log").string(), "FAKE_SYSTEMCTL_EXIT=1"});
    EXPECT_EQ(p.wait(), 1);
    EXPECT_TRUE(p.output().starts_with("Service API_Velmor_Ruta failed to install with error: "))
        << p.output();
}

TEST(Startup, BadCommandLine) {
    Process p({"--nada"});
    // Status 2 sets a wrong command line apart from status 1, which the tests above expect for a
    // failed start or installation.
    EXPECT_EQ(p.wait(), 2);
}
