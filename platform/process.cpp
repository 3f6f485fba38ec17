// Child programs found, started without a shell, and waited for; the host
// folders their runner makes for them.
#include "platform.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char **environ;

namespace {

// The exit status of a waited-for child.
int exit_status(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : 1; }

}  // namespace

int child_start(const std::string &program, const std::vector<std::string> &args, const std::string &cwd,
                const std::string &output_file, long &pid) {
    pid = 0;
    // Everything the child needs is made before the fork: it only changes
    // folder, redirects and executes.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    int out = -1;
    if (!output_file.empty()) {
        std::string path = output_file;
        if (!cwd.empty() && path[0] != '/') path = cwd + "/" + path;
        out = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (out < 0) return errno;
    }
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        int err = errno;
        if (out >= 0) close(out);
        return err;
    }
    fflush(stdout);
    fflush(stderr);
    pid_t child = fork();
    if (child == 0) {
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        dup2(in, 0);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        execv(program.c_str(), argv.data());
        const char *text = strerror(errno);
        if (write(2, "cannot run ", 11) < 0 || write(2, program.c_str(), program.size()) < 0 || write(2, ": ", 2) < 0 ||
            write(2, text, strlen(text)) < 0 || write(2, "\n", 1) < 0) {}
        _exit(127);
    }
    int err = child < 0 ? errno : 0;
    close(in);
    if (out >= 0) close(out);
    if (child < 0) return err;
    pid = static_cast<long>(child);
    return 0;
}

void child_wait(long &pid, int &status) {
    pid = 0;
    status = 0;
    int st = 0;
    pid_t child;
    do {
        child = waitpid(-1, &st, 0);
    } while (child < 0 && errno == EINTR);
    if (child <= 0) return;
    pid = static_cast<long>(child);
    status = exit_status(st);
}

bool child_runnable(const std::string &program) { return access(program.c_str(), X_OK) == 0; }

int find_program(const std::string &name, std::string &host) {
    if (name.find_first_of("/\\") != std::string::npos) {
        if (dos_resolve(name.c_str(), host) == 0 && access(host.c_str(), F_OK) == 0) return 0;
        return ENOENT;
    }
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (dir.empty()) dir = ".";
        struct stat st;
        if (dos_resolve((dir + "/" + name).c_str(), host) == 0 && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(host.c_str(), X_OK) == 0)
            return 0;
        start = end + 1;
    }
    return ENOENT;
}

int child_run(const std::string &program, const std::vector<std::string> &argv, int &status) {
    status = 0;
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    fflush(stdout);
    fflush(stderr);
    pid_t pid;
    int err = posix_spawn(&pid, program.c_str(), nullptr, nullptr, args.data(), environ);
    if (err) return err;
    int st = 0;
    while (waitpid(pid, &st, 0) < 0)
        if (errno != EINTR) return 0;  // it ran; what became of it is not known
    status = exit_status(st);
    return 0;
}

std::string host_absolute(const std::string &name) {
    std::string path = name;
    if (path.empty() || path[0] != '/') {
        char *here = getcwd(nullptr, 0);
        path = std::string(here ? here : ".") + "/" + name;
        free(here);
    }
    std::vector<std::string> parts;
    size_t from = 0;
    while (from <= path.size()) {
        size_t slash = path.find('/', from);
        std::string part = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    std::string out;
    for (const std::string &p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

int make_folders(const std::string &path) {
    std::string full = host_absolute(path);
    for (size_t at = 1; at <= full.size(); at++) {
        if (at < full.size() && full[at] != '/') continue;
        std::string prefix = full.substr(0, at);
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    }
    struct stat st;
    if (stat(full.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}
