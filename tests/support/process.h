#pragma once
// Runs a program as a child process for end-to-end tests: its own working folder, extra
// environment, standard output (and on request standard error) captured to a file, and a
// bounded wait for its exit.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class ChildProcess {
 public:
  // Starts program in folder with the given NAME=VALUE settings added to the environment.
  ChildProcess(const std::string& program, const std::string& folder,
               const std::vector<std::string>& environment, const std::vector<std::string>& args = {},
               bool captureErrors = false)
      : outputPath_(folder + "/stdout.txt"), errorsPath_(folder + "/stderr.txt") {
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(126);
      const int out = open(outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0) _exit(126);
      dup2(out, STDOUT_FILENO);
      close(out);
      if (captureErrors) {
        const int err = open(errorsPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0) _exit(126);
        dup2(err, STDERR_FILENO);
        close(err);
      }
      for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  ~ChildProcess() {
    if (running()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool running() const { return pid_ > 0 && !exited_; }
  pid_t pid() const { return pid_; }

  // Waits up to timeout for the exit; returns the exit status, or -1 on a timeout or a signal.
  int waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exited_) {
      int status = 0;
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        exited_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
  }

  // Everything the child wrote to standard output so far.
  std::string output() const { return read(outputPath_); }

  // Everything the child wrote to standard error so far (when captured).
  std::string errors() const { return read(errorsPath_); }

 private:
  static std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
  std::string outputPath_;
  std::string errorsPath_;
};
