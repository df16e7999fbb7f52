// Running the built program as a user does: in a given directory, with empty standard input,
// every signal at its default disposition, and with a time limit, since a run that hangs is a
// finding.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vexint {

struct Outcome {
    int status = -1;                 // exit status; -1 when killed or crashed
    bool hung = false;               // killed at the time limit
    std::string out;                 // standard output as written
    std::vector<std::string> lines;  // its records, line ends removed, trailing blanks kept
};

// Runs `argv` (its first element the file run) in `dir`; standard input is empty, so the
// closing pause returns. A run still going after `limit` is killed and marked hung.
// `file_size_limit` is the largest file the run may write, as `ulimit -f` sets it (in bytes).
inline Outcome run_child(const std::filesystem::path& dir, const std::vector<std::string>& argv_strings,
                         std::chrono::milliseconds limit, rlim_t file_size_limit) {
    int pipe_fd[2];
    if (pipe(pipe_fd) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(pipe_fd[1], STDOUT_FILENO);
        close(pipe_fd[0]);
        close(pipe_fd[1]);
        const int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, STDIN_FILENO);
        // A shell starts a program with the signals at their defaults, whatever this test process
        // has set (an ignored signal would stay ignored across exec): the program must cope
        // with, say, SIGXFSZ at its default, which ends the process.
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        sigemptyset(&plain.sa_mask);
        for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &plain, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const rlimit size{file_size_limit, file_size_limit};
        if (file_size_limit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(125);
        // A sanitizer report ends the process with status 1 by default, the status of a completed
        // run; give it one of its own so that no fault passes for success.
        setenv("ASAN_OPTIONS", "exitcode=86", 0);
        setenv("UBSAN_OPTIONS", "exitcode=86", 0);
        setenv("VEXINT", VEXINT_BINARY, 1);  // for scripts run by run_shell
        std::vector<char*> argv;
        for (const auto& a : argv_strings) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipe_fd[1]);
    Outcome o;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{pipe_fd[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) == 0) {
            kill(pid, SIGKILL);
            o.hung = true;
            break;
        }
        const ssize_t n = read(pipe_fd[0], buf, sizeof buf);
        if (n <= 0) break;
        o.out.append(buf, static_cast<std::size_t>(n));
    }
    close(pipe_fd[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    o.status = !o.hung && WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    std::size_t start = 0;
    for (std::size_t end; (end = o.out.find("\r\n", start)) != std::string::npos; start = end + 2)
        o.lines.push_back(o.out.substr(start, end - start));
    return o;
}

// Runs the program in `dir` with `args`.
inline Outcome run_program(const std::filesystem::path& dir, const std::vector<std::string>& args,
                           std::chrono::milliseconds limit = std::chrono::seconds(60),
                           rlim_t file_size_limit = RLIM_INFINITY) {
    std::vector<std::string> argv{VEXINT_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_child(dir, argv, limit, file_size_limit);
}

// Runs `script` with sh -c in `dir`, as a user types it: "$VEXINT" names the program. Its
// redirections say where the program's output goes; `out` holds what reaches the script's own
// standard output.
inline Outcome run_shell(const std::filesystem::path& dir, const std::string& script,
                         std::chrono::milliseconds limit = std::chrono::seconds(60),
                         rlim_t file_size_limit = RLIM_INFINITY) {
    return run_child(dir, {"/bin/sh", "-c", script}, limit, file_size_limit);
}

}  // namespace vexint
