/*
 * Builds scratch folders and files for tests, runs a program among them and returns its exit
 * status and output. The folders go into one process-wide list with the pid that made them, and a
 * handler run at exit removes them. A run forks, puts the child's three standard streams on pipes,
 * then feeds input and collects output in a single poll loop until both output pipes close or time
 * is up, and finally reaps the child.
 */
#include "run.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

std::string bin_path(const std::string &name) { return std::string(QK_BIN_DIR) + "/" + name; }
std::string source_dir() { return QK_SOURCE_DIR; }
std::string real_data_dir() { return std::string(QK_SOURCE_DIR) + "/data/real/"; }

namespace {

// The scratch folders this test program made, removed when it ends. Only the
// process that made them removes them: a forked child (a death test, a
// writer) that exits leaves them to its parent.
struct scratch_folder {
    std::string path;
    pid_t owner;
};

std::vector<scratch_folder> &scratch_folders() {
    static std::vector<scratch_folder> folders;
    return folders;
}

// The walk reaches a folder before it descends into it, so the owner rights added here are in
// place when the next increment opens that folder. The error_code overloads keep a failure from
// throwing inside an exit handler.
void remove_scratch_folders() {
    for (const scratch_folder &f : scratch_folders()) {
        if (f.owner != getpid()) continue;
        std::error_code ec;
        // a test may have taken the rights away from a folder inside
        for (auto it = std::filesystem::recursive_directory_iterator(
                 f.path, std::filesystem::directory_options::skip_permission_denied, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(f.path, ec);
    }
}

}  // namespace

std::string make_temp_dir(const std::string &tag) {
    const char *tmp = getenv("TMPDIR");
    // An empty TMPDIR counts as unset. With the tag "shearer" and no TMPDIR the pattern is
    // "/tmp/qk-shearer-XXXXXX"; mkdtemp overwrites the X's in place, hence the writable,
    // NUL-terminated copy.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qk-" + tag + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return "";
    // The call to empty() constructs the static list before the handler is registered. Exit work
    // runs in reverse order, so the handler still finds the list alive.
    if (scratch_folders().empty()) std::atexit(remove_scratch_folders);
    scratch_folders().push_back({buf.data(), getpid()});
    return buf.data();
}

void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// stat follows links, so a link whose target is gone counts as missing, while a folder counts as
// existing.
bool file_exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The sort goes by byte value, which puts upper-case names before lower-case ones. A folder that
// cannot be opened gives an empty string.
std::string folder_names(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string &n : names) all += n + " ";
    return all;
}

// The monotonic clock is unaffected by changes to the system time, so a deadline built on it
// holds.
static double now_mono() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

run_result run_program(const std::string &program, const std::vector<std::string> &args, const std::string &cwd,
                       const std::string &stdin_text, const std::vector<std::string> &env, int timeout_seconds) {
    run_result r{-1, "", ""};
    std::string path = program.find('/') == std::string::npos ? bin_path(program) : program;
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(in[0]);
        // The child must drop its own copy of the write end, or its standard input would not reach
        // end of file when the parent closes in[1].
        close(in[1]);
        close(out[0]);
        close(out[1]);
        close(err[0]);
        close(err[1]);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        // putenv keeps the pointer it is given, so the entry has to be a copy that outlives the
        // loop.
        for (const auto &e : env) putenv(strdup(e.c_str()));
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(path.c_str()));
        for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // _exit skips the exit handlers and the stdio buffers inherited from the test program.
        _exit(127);
    }
    close(in[0]);
    // While the parent held these write ends, its reads would not see end of file after the child
    // exits.
    close(out[1]);
    close(err[1]);
    // A program may exit without reading its input; the write then fails with an error instead of
    // killing the test program.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    int in_fd = in[1];
    if (stdin_text.empty()) {
        close(in_fd);
        in_fd = -1;
    } else fcntl(in_fd, F_SETFL, O_NONBLOCK);
    double deadline = now_mono() + timeout_seconds;
    bool out_open = true, err_open = true;
    char buf[65536];
    while (out_open || err_open) {
        pollfd fds[3];
        int n = 0;
        if (out_open) fds[n++] = {out[0], POLLIN, 0};
        if (err_open) fds[n++] = {err[0], POLLIN, 0};
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        int left = static_cast<int>((deadline - now_mono()) * 1000);
        if (left <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        // After an interrupted poll the revents are still the zeros set above, so the loop below
        // does nothing and the next round polls again.
        if (poll(fds, static_cast<nfds_t>(n), left) < 0 && errno != EINTR) break;
        for (int i = 0; i < n; i++) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == in_fd) {
                ssize_t w = write(in_fd, stdin_text.data() + written, stdin_text.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                if (w < 0 || written == stdin_text.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got <= 0) {
                if (fds[i].fd == out[0]) out_open = false;
                else err_open = false;
            } else {
                (fds[i].fd == out[0] ? r.out : r.err).append(buf, static_cast<size_t>(got));
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    close(out[0]);
    close(err[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    // An exit with 3 gives 3; a run killed at the deadline by SIGKILL (9) gives 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}
