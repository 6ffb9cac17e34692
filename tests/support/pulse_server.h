#pragma once
// A private PulseAudio server with a 48 kHz stereo null sink, for tests that need a server of
// their own to stop: it runs in its own temporary folder and goes away with the helper.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

class PulseServer {
 public:
  PulseServer() {
    char pattern[] = "/tmp/lumetra-pulse-XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir_ = pattern;
    address_ = "unix:" + dir_ + "/native";
    const std::string protocol = "module-native-protocol-unix socket=" + dir_ +
                                 "/native auth-anonymous=1";
    const std::string sink = "module-null-sink sink_name=test_null rate=48000 channels=2 norewinds=1";
    pid_ = fork();
    if (pid_ == 0) {
      setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
      setenv("HOME", dir_.c_str(), 1);
      const int log = open((dir_ + "/log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (log >= 0) {
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        close(log);
      }
      // The sink first, so that a client that can connect can also play.
      const std::string loadSink = "--load=" + sink, loadProtocol = "--load=" + protocol;
      execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
             "--use-pid-file=no", "--disallow-exit", loadSink.c_str(), loadProtocol.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    const std::string probe = "PULSE_SERVER='" + address_ + "' pactl info >/dev/null 2>&1";
    for (int i = 0; i < 200 && !ready_; ++i) {
      ready_ = std::system(probe.c_str()) == 0;
      if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  ~PulseServer() {
    stop(SIGKILL);
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  bool ok() const { return ready_; }
  // The value for PULSE_SERVER.
  const std::string& address() const { return address_; }

  // What `pactl ARGS` prints on standard output, run against this server.
  std::string pactl(const std::string& args) const {
    std::string text;
    if (FILE* pipe = popen(("PULSE_SERVER='" + address_ + "' pactl " + args + " 2>/dev/null").c_str(), "r")) {
      char buffer[4096];
      size_t n = 0;
      while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
      pclose(pipe);
    }
    return text;
  }

  // The server's process, to signal (SIGSTOP, SIGCONT) while it runs.
  pid_t pid() const { return pid_; }

  // Ends the server with the signal and waits until it is gone.
  void stop(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  std::string dir_, address_;
  pid_t pid_ = -1;
  bool ready_ = false;
};
