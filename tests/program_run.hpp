// Running the built program as a user does: in a given directory, with empty standard input.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vexint {

struct Outcome {
    int status = -1;
    std::string out;                 // standard output as written
    std::vector<std::string> lines;  // its records, line ends removed, trailing blanks kept
};

// Runs the program in `dir` with `args`; standard input is empty, so the closing pause returns.
inline Outcome run_program(const std::filesystem::path& dir, const std::vector<std::string>& args) {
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
        // A sanitizer report ends the process with status 1 by default, the status of a completed
        // run; give it one of its own so that no fault passes for success.
        setenv("ASAN_OPTIONS", "exitcode=86", 0);
        setenv("UBSAN_OPTIONS", "exitcode=86", 0);
        std::vector<char*> argv{const_cast<char*>(VEXINT_BINARY)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(VEXINT_BINARY, argv.data());
        _exit(127);
    }
    close(pipe_fd[1]);
    Outcome o;
    char buf[4096];
    for (ssize_t n; (n = read(pipe_fd[0], buf, sizeof buf)) > 0;) o.out.append(buf, static_cast<std::size_t>(n));
    close(pipe_fd[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    std::size_t start = 0;
    for (std::size_t end; (end = o.out.find("\r\n", start)) != std::string::npos; start = end + 2)
        o.lines.push_back(o.out.substr(start, end - start));
    return o;
}

}  // namespace vexint
