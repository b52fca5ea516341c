// hamlib's dummy rig behind a rigctld of its own, for the push-to-talk tests. Its PTT state is read
// from outside with rigctl, as an operator would check it. Both programs come with Debian's
// libhamlib-utils; without them the tests skip.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

class Rigctld {
  public:
    static bool Installed() {
        return std::system(
                   "command -v rigctld >/dev/null 2>&1 && command -v rigctl >/dev/null 2>&1") == 0;
    }

    // Starts on a free port of 127.0.0.1 and waits until it takes connections.
    Rigctld() {
        port_ = FreePort();
        if (port_ <= 0) return;
        std::string port = std::to_string(port_);
        pid_ = fork();
        if (pid_ == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            execlp("rigctld", "rigctld", "-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t",
                   port.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 500 && pid_ > 0 && !Accepts(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ok_ = pid_ > 0 && Accepts();
    }
    ~Rigctld() { Kill(); }
    Rigctld(const Rigctld&) = delete;
    Rigctld& operator=(const Rigctld&) = delete;

    bool Ok() const { return ok_; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

    // 1 keyed, 0 released, -1 when rigctl cannot tell.
    int PttState() const {
        std::string cmd = "rigctl -m 2 -r " + Address() + " t 2>/dev/null";
        std::FILE* p = ::popen(cmd.c_str(), "r");
        if (!p) return -1;
        char line[32] = {};
        bool got = std::fgets(line, sizeof line, p) != nullptr;
        int status = ::pclose(p);
        if (!got || status != 0) return -1;
        return line[0] == '1' ? 1 : line[0] == '0' ? 0 : -1;
    }

    // Waits up to `seconds` for the PTT state; true when it was reached.
    bool WaitForPtt(int state, double seconds) const {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (PttState() == state) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Ends the daemon now: a rigctld that has gone.
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    static int FreePort() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return -1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = -1;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(fd);
        return port;
    }

    bool Accepts() const {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return ok;
    }

    int port_ = -1;
    pid_t pid_ = -1;
    bool ok_ = false;
};
