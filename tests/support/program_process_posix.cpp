// See program_process.h.
#include "tests/support/program_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

// Starts a program with fork and execve and follows it through pid_ and status_. The constructor
// builds the argument and environment arrays and forks; WaitFor polls for the end and stores the
// exit code in status_. Once that is set, Signal and the destructor leave the pid alone, since the
// system may have given it to another process.
extern char** environ;

namespace testing_support {

ProgramProcess::ProgramProcess(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                               const std::vector<std::string>& extra_env,
                               const std::optional<std::filesystem::path>& stdout_file,
                               const std::optional<std::filesystem::path>& stderr_file) {
  // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
  // The extra variables replace inherited ones of the same name (getenv takes the first).
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view inherited(*e);
    // The name keeps its '=', so an extra "PATH=/x" replaces "PATH=/usr/bin" but leaves "PATHS=1"
    // in place.
    const auto name = inherited.substr(0, inherited.find('=') + 1);
    const bool replaced = std::any_of(extra_env.begin(), extra_env.end(),
                                      [&](const std::string& extra) { return extra.starts_with(name); });
    if (!replaced) env_strings.emplace_back(inherited);
  }
  env_strings.insert(env_strings.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> env;
  // The pointers lead into env_strings, which must not grow or change from here on.
  for (auto& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers;
  for (auto& s : args) arg_pointers.push_back(s.data());
  arg_pointers.push_back(nullptr);
  const std::string dir = cwd.string();
  const std::string out = stdout_file ? stdout_file->string() : std::string();
  const std::string err = stderr_file ? stderr_file->string() : std::string();

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // The child reports trouble only through its exit code: 126 when the directory or an output file
  // fails, 127 when execve does. _exit skips the exit handlers and stream buffers copied from the
  // parent.
  if (pid_ == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    for (const auto& [file, stream] : {std::pair(out.c_str(), 1), std::pair(err.c_str(), 2)}) {
      if (*file == '\0') continue;
      const int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) _exit(126);
      dup2(fd, stream);
      close(fd);
    }
    // execve does not search PATH, and a relative argv[0] is resolved after the chdir, so against
    // cwd.
    execve(arg_pointers[0], arg_pointers.data(), env.data());
    _exit(127);
  }
}

ProgramProcess::~ProgramProcess() {
  if (pid_ > 0 && !status_) {
    // SIGKILL cannot be caught, so the blocking waitpid that follows ends, and it leaves no
    // zombie.
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

void ProgramProcess::Signal(int signal_number) const {
  if (pid_ > 0 && !status_) kill(pid_, signal_number);
}

std::optional<int> ProgramProcess::WaitFor(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The child is checked before the clock, so a limit of 0 still makes one check. A limit of 50 ms
  // checks at about 0, 20, 40 and 60 ms, so the answer can come one sleep late.
  while (!status_) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

}  // namespace testing_support
