// Running the built program in a directory of its own, with a time limit: a hang is a finding.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace vexint {

struct ProgramRun {
    int status = -1;    // exit status; -1 when killed or crashed
    bool hung = false;  // killed at the time limit
    std::string out;    // standard output as written
};

// Runs the program in `dir` with `args` and empty standard input; kills it after `limit`.
inline ProgramRun run_vexint(const std::filesystem::path& dir, const std::vector<std::string>& args,
                             std::chrono::milliseconds limit = std::chrono::seconds(20)) {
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
        std::vector<char*> argv{const_cast<char*>(VEXINT_BINARY)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(VEXINT_BINARY, argv.data());
        _exit(127);
    }
    close(pipe_fd[1]);
    ProgramRun o;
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
    return o;
}

}  // namespace vexint
