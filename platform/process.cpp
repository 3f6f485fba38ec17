// Child programs found, started without a shell, and waited for; the host
// folders their runner makes for them.
#include "platform.h"
#include "resolved.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio_ext.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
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

namespace {

// Every handler set back to its default (ignored signals stay ignored).
void default_handlers() {
    for (int s = 1; s < NSIG; s++) {
        struct sigaction now;
        if (s == SIGKILL || s == SIGSTOP || sigaction(s, nullptr, &now) != 0) continue;
        if ((now.sa_flags & SA_SIGINFO) || (now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN)) signal(s, SIG_DFL);
    }
}

// The handlers a call left, back to their defaults: those of the signals a
// program of ours or a library it uses may catch (the platform's stop
// signals, a crash or a broken pipe reported, a child, an alarm, a window
// resized), asked of the kernel one by one, which costs less than reading
// the kernel's account of every signal caught.
void default_handlers_after_call() {
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGBUS, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1,
                  SIGUSR2, SIGCHLD, SIGWINCH}) {
        struct sigaction now;
        if (sigaction(s, nullptr, &now) != 0) continue;
        if ((now.sa_flags & SA_SIGINFO) || (now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN)) signal(s, SIG_DFL);
    }
}

// Closes every descriptor from 3 up but `keep` (none when negative).
void close_from_3_but(int keep) {
    if (keep < 3) {
        close_range(3, ~0U, 0);
        return;
    }
    if (keep > 3) close_range(3, static_cast<unsigned>(keep) - 1, 0);
    close_range(static_cast<unsigned>(keep) + 1, ~0U, 0);
}

// Puts a forked child where a freshly executed program would stand: signal
// handlers back to their defaults (ignored signals stay ignored), no stop
// requested, no descriptor of the parent's but the standard three, and
// standard input and output as fresh streams on the given files, so that
// their buffering is chosen for those files as at a program's start.
//   returns 0, or an errno value.
int become_fresh(const char *input, const char *output, int keep = -1) {
    default_handlers();
    close_from_3_but(keep);
    stop_reset();
    if (!freopen(input, "r", stdin)) return errno;
    if (output) {
        if (!freopen(output, "a", stdout)) return errno;
        if (dup2(STDOUT_FILENO, STDERR_FILENO) < 0) return errno;
    } else {
        // The parent's own descriptor: buffered as a program's start would
        // choose for it.
        setvbuf(stdout, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
        clearerr(stdout);
    }
    clearerr(stderr);
    return 0;
}

// A fork with the output flushed first (the child must not write the
// parent's buffered text again) and every signal held: one that comes
// while the child still has the parent's handlers waits until it has its
// own. Both sides set the mask back from `before`.
pid_t fork_signals_held(sigset_t &before) {
    fflush(stdout);
    fflush(stderr);
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &before);
    return fork();
}

// Starts the child of child_start and child_call: before the fork
// everything is made that the child needs, then in the child it changes
// folder, redirects, and either executes the program or calls `entry`.
int start_child(const std::string &program, const std::vector<std::string> &args, const std::string &cwd,
                const std::string &output_file, int (*entry)(int, char **), long &pid) {
    pid = 0;
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // Absolute: the child that calls an entry opens it again after chdir.
    std::string path = output_file;
    if (!path.empty() && !cwd.empty() && path[0] != '/') path = cwd + "/" + path;
    if (!path.empty()) path = host_absolute(path);
    int out = -1;
    if (!path.empty()) {
        out = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (out < 0) return errno;
    }
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        int err = errno;
        if (out >= 0) close(out);
        return err;
    }
    sigset_t before;
    pid_t child = fork_signals_held(before);
    if (child == 0) {
        int err = 0;
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        if (entry) {
            err = become_fresh("/dev/null", path.empty() ? nullptr : path.c_str());
        } else {
            dup2(in, 0);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
        }
        sigprocmask(SIG_SETMASK, &before, nullptr);
        if (entry && err == 0) exit(entry(static_cast<int>(argv.size() - 1), argv.data()));
        if (!entry) {
            execv(program.c_str(), argv.data());
            err = errno;
        }
        const char *text = strerror(err);
        if (write(2, "cannot run ", 11) < 0 || write(2, program.c_str(), program.size()) < 0 || write(2, ": ", 2) < 0 ||
            write(2, text, strlen(text)) < 0 || write(2, "\n", 1) < 0) {}
        _exit(127);
    }
    int err = child < 0 ? errno : 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    close(in);
    if (out >= 0) close(out);
    if (child < 0) return err;
    pid = static_cast<long>(child);
    return 0;
}

}  // namespace

int child_start(const std::string &program, const std::vector<std::string> &args, const std::string &cwd,
                const std::string &output_file, long &pid) {
    return start_child(program, args, cwd, output_file, nullptr, pid);
}

int child_call(int (*entry)(int, char **), const std::string &program, const std::vector<std::string> &args,
               const std::string &cwd, const std::string &output_file, long &pid) {
    return start_child(program, args, cwd, output_file, entry, pid);
}

void child_wait_for(long pid, int &status) {
    status = 0;
    int st = 0;
    pid_t child;
    do {
        child = waitpid(static_cast<pid_t>(pid), &st, 0);
    } while (child < 0 && errno == EINTR);
    if (child > 0) status = exit_status(st);
    dos_listings_drop();  // what the child wrote
}

namespace {

// In a worker: its own end of the channel, its note, its own standard
// output stream, which a call may have put another stream in the place of,
// and the device /dev/null is.
int worker_channel = -1;
void *own_note = nullptr;
FILE *worker_stdout = nullptr;
std::string worker_folder;  // its folder at its start, each call's start too
dev_t null_device = 0;

// The lowest descriptor a worker's channel may take: high above those a
// call opens, so that one close_range leaves a call's own closed.
constexpr int CHANNEL_LOWEST = 1000;

// The channel moved up to CHANNEL_LOWEST or above (below the limit of open
// files), its old descriptor closed. returns the descriptor it stands on.
int channel_up_high(int fd) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur <= static_cast<rlim_t>(CHANNEL_LOWEST) + 1) return fd;
    int high = fcntl(fd, F_DUPFD_CLOEXEC, CHANNEL_LOWEST);
    if (high < 0) return fd;
    close(fd);
    return high;
}

// Standard output and error of a worker between calls.
void output_to_nothing() {
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(null);
}

}  // namespace

void *worker_own_note() { return own_note; }

int worker_start(int (*serve)(int channel), worker_link &w) {
    w = worker_link();
    void *note = mmap(nullptr, WORKER_NOTE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (note == MAP_FAILED) return errno;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        int err = errno;
        munmap(note, WORKER_NOTE_SIZE);
        return err;
    }
    sigset_t before;
    pid_t child = fork_signals_held(before);
    if (child == 0) {
        // The parent's locks stay the parent's: only this copy is closed.
        program_state_reset();
        close(ends[0]);
        const int channel = channel_up_high(ends[1]);
        int err = become_fresh("/dev/null", "/dev/null", channel);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        struct stat st;
        if (err == 0 && fstat(STDIN_FILENO, &st) != 0) err = errno;
        if (err != 0) _exit(127);
        null_device = st.st_rdev;
        worker_channel = channel;
        own_note = note;
        worker_stdout = stdout;
        worker_folder = host_absolute(".");
        if (sync_deferred()) defer_child_syncs();
        int status = serve(channel);
        fflush(nullptr);
        _exit(status);
    }
    int err = child < 0 ? errno : 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    close(ends[1]);
    if (child < 0) {
        close(ends[0]);
        munmap(note, WORKER_NOTE_SIZE);
        return err;
    }
    w.pid = static_cast<long>(child);
    w.channel = ends[0];
    w.note = note;
    return 0;
}

int worker_send(int channel, const std::string &message) {
    if (message.empty() || message.size() > WORKER_MESSAGE_MAX) return E2BIG;
    ssize_t n;
    do {
        n = send(channel, message.data(), message.size(), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    return static_cast<size_t>(n) == message.size() ? 0 : EIO;
}

int worker_receive(int channel, std::string &message) {
    // One buffer for every message: a string of the longest would be
    // filled with zeros at each.
    static thread_local char buffer[WORKER_MESSAGE_MAX + 1];
    ssize_t n;
    do {
        n = recv(channel, buffer, sizeof buffer, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        int err = errno;
        message.clear();
        return err == ECONNRESET ? -1 : err;
    }
    message.assign(buffer, static_cast<size_t>(n));
    if (n == 0) return -1;
    return static_cast<size_t>(n) > WORKER_MESSAGE_MAX ? E2BIG : 0;
}

int worker_wait(const std::vector<int> &channels, size_t &which, int timeout_ms) {
    which = 0;
    std::vector<pollfd> fds(channels.size());
    for (size_t k = 0; k < channels.size(); k++) fds[k] = {channels[k], POLLIN, 0};
    for (;;) {
        int n = poll(fds.data(), fds.size(), timeout_ms);
        if (n < 0 && errno == EINTR && stop_requested()) return EINTR;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ETIMEDOUT;
        for (size_t k = 0; k < fds.size(); k++)
            if (fds[k].revents != 0) {
                which = k;
                return 0;
            }
    }
}

void worker_end(worker_link &w, int &status) {
    status = 0;
    if (w.channel >= 0) close(w.channel);
    if (w.pid != 0) child_wait_for(w.pid, status);
    if (w.note) munmap(w.note, WORKER_NOTE_SIZE);
    w = worker_link();
}

namespace {

// The chain a worker is in: the folder and output file its calls were
// given, the output file's identity, and the environment they start with.
struct chain_state {
    bool entered = false;
    std::string cwd, output_file;  // as the calls name them
    std::string path;              // the output file, absolute; empty: none
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<std::string> environment;
} chain;

bool on_output(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && st.st_dev == chain.device && st.st_ino == chain.inode;
}

// Standard output and error appended to the chain's output file as fresh
// streams, standard error unbuffered.
int open_output() {
    if (!freopen(chain.path.c_str(), "a", stdout)) return errno;
    if (dup2(STDOUT_FILENO, STDERR_FILENO) < 0) return errno;
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) != 0) return errno;
    chain.device = st.st_dev;
    chain.inode = st.st_ino;
    return 0;
}

// Standard input, output and error as a program of the chain starts with
// them: input /dev/null, output and error the output file (the worker's
// own when the chain has none). A descriptor the call before left on its
// file is kept, and so is a stream it left as it found it.
int fresh_standard_streams(bool first) {
    struct stat st;
    if (fstat(STDIN_FILENO, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == null_device) {
        __fpurge(stdin);
        clearerr(stdin);
    } else if (!freopen("/dev/null", "r", stdin)) {
        return errno;
    }
    if (chain.path.empty()) {
        // The worker's own descriptor: buffered as a program's start would
        // choose for it.
        setvbuf(stdout, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
        clearerr(stdout);
        clearerr(stderr);
        return 0;
    }
    // A buffering the call before chose is no longer a program's start.
    bool rebuffered = __flbf(stdout) || __fbufsize(stdout) == 1;
    int err = 0;
    if (first || rebuffered) {
        err = open_output();
    } else {
        bool out = on_output(STDOUT_FILENO), error = on_output(STDERR_FILENO);
        if (out && !error) err = dup2(STDOUT_FILENO, STDERR_FILENO) < 0 ? errno : 0;
        else if (error && !out) err = dup2(STDERR_FILENO, STDOUT_FILENO) < 0 ? errno : 0;
        else if (!out) err = open_output();
        clearerr(stdout);
    }
    if (__fbufsize(stderr) > 1) setvbuf(stderr, nullptr, _IONBF, 0);
    clearerr(stderr);
    return err;
}

// What the end of a program does for the next call of the chain.
void after_call() {
    fflush(nullptr);
    if (worker_stdout && stdout != worker_stdout) {
        fclose(stdout);
        stdout = worker_stdout;
    }
    program_state_reset();
    stop_reset();
    if (worker_channel > 3) close_range(3, static_cast<unsigned>(worker_channel) - 1, 0);
    else close_from_3_but(worker_channel);
    bool same = true;
    size_t k = 0;
    for (char **e = environ; *e && same; e++, k++) same = k < chain.environment.size() && chain.environment[k] == *e;
    if (!same || k != chain.environment.size()) {
        clearenv();
        for (const std::string &v : chain.environment) {
            size_t eq = v.find('=');
            if (eq != std::string::npos) setenv(v.substr(0, eq).c_str(), v.c_str() + eq + 1, 1);
        }
    }
}

}  // namespace

void chain_end() {
    if (!chain.entered) return;
    chain.entered = false;
    dos_listings_hold(false);
    // Handlers set other than through the platform (which stop_reset
    // undoes after every call), by a library say.
    default_handlers_after_call();
    if (worker_channel >= 3) close_range(static_cast<unsigned>(worker_channel) + 1, ~0U, 0);
    output_to_nothing();
    if (!worker_folder.empty() && chdir(worker_folder.c_str()) != 0) {}  // gone: the next call names its own
}

int chain_call(int (*entry)(int, char **), const std::string &program, const std::vector<std::string> &args,
               const std::string &cwd, const std::string &output_file, int &status) {
    status = 0;
    fflush(nullptr);
    const bool first = !chain.entered || cwd != chain.cwd || output_file != chain.output_file;
    if (first) {
        if (chain.entered) chain_end();
        chain.cwd = cwd;
        chain.output_file = output_file;
        chain.path = output_file;
        if (!chain.path.empty() && !cwd.empty() && chain.path[0] != '/') chain.path = cwd + "/" + chain.path;
        if (!chain.path.empty()) chain.path = host_absolute(chain.path);
        // A variable a call sets is its own, as a program's would be.
        chain.environment.clear();
        for (char **e = environ; *e; e++) chain.environment.push_back(*e);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
            status = 127;  // as the child that cannot enter the folder
            after_call();
            chain_end();
            return 0;
        }
        chain.entered = true;
        // The folders' listings kept for the whole chain: the calls' own
        // changes to them go through the platform and are followed, nothing
        // else writes in a recording's folder while its steps run, and a
        // child a call waits for drops them.
        dos_listings_hold(true);
    }
    program_state_reset();
    stop_reset();
    int err = fresh_standard_streams(first);
    if (err == 0) {
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        status = entry(static_cast<int>(argv.size() - 1), argv.data()) & 0xff;
    }
    after_call();
    if (err != 0) chain_end();
    return err;
}

int call_here(int (*entry)(int, char **), const std::string &program, const std::vector<std::string> &args,
              const std::string &cwd, const std::string &output_file, int &status) {
    int err = chain_call(entry, program, args, cwd, output_file, status);
    if (chain.entered) chain_end();
    return err;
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
    dos_listings_drop();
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
    pid_t waited;
    while ((waited = waitpid(pid, &st, 0)) < 0 && errno == EINTR) {}
    dos_listings_drop();
    if (waited < 0) return 0;  // it ran; what became of it is not known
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
        // Resolved by text alone, without following links: "/a/b/../c" becomes "/a/c", and ".." at
        // the root is dropped.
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
    dos_listings_drop();
    for (size_t at = 1; at <= full.size(); at++) {
        if (at < full.size() && full[at] != '/') continue;
        std::string prefix = full.substr(0, at);
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    }
    struct stat st;
    if (stat(full.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}
