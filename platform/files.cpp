// Files written whole or not at all, and the "write or fail" helpers of the
// programs that leave a failed file operation to the unhandled-failure
// report.
#include "platform.h"
#include "resolved.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <new>
#include <pthread.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Temporary files not yet renamed into place: the failure report removes
// them, so that a failed run leaves only the old file.
static std::vector<std::string> &pending_temps() {
    static std::vector<std::string> temps;
    return temps;
}

static void forget_temp(const std::string &path) {
    std::vector<std::string> &temps = pending_temps();
    temps.erase(std::remove(temps.begin(), temps.end(), path), temps.end());
}

void remove_pending_temps() {
    for (const std::string &path : pending_temps()) unlink(path.c_str());
    pending_temps().clear();
    dos_listings_drop();
}

static std::string folder_of(const std::string &path) {
    size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? "." : path.substr(0, cut + 1);
}

// The umask, asked once per program and only to replace an old file:
// asking is setting it twice. The programs never change it; a worker
// forgets it at each call's start and end (program_state_reset). The
// importer's threads open files too.
static std::atomic<int> known_mask(-1);

static mode_t process_umask() {
    int mask = known_mask.load();
    if (mask < 0) {
        mode_t m = umask(0);
        umask(m);
        mask = static_cast<int>(m);
        known_mask.store(mask);
    }
    return static_cast<mode_t>(mask);
}

// The mode asked for a new file; the system takes the umask off it.
constexpr mode_t NEW_FILE_MODE = 0666;

// The temporary name's last six characters: letters and digits drawn from
// the clock and a counter; the exclusive create settles any clash.
static void temp_suffix(char out[7]) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<uint64_t> counter(0);
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t x = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                 (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^ reinterpret_cast<uintptr_t>(&x);
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    for (int i = 0; i < 6; i++, x /= 62) out[i] = letters[x % 62];
    out[6] = '\0';
}

// The buffer of a file written whole: given, so that the first write does
// not ask the system which size to take, and of the size the system's own
// buffer takes on the usual file systems (their block), so that a write
// that fails (a full disk) fails where it always did.
constexpr size_t REPLACE_BUFFER = 4096;

// A fresh temporary file beside r.path, open for writing in r.file: with a
// new file's mode (new_mode, what an open gives it), or with `mode`, an old
// file's, which is never widened on the way, not even while the file is
// empty; only then is the umask needed, to tell whether it cut the mode.
static int make_temp(replacement &r, mode_t mode, bool new_mode) {
    std::string temp = r.path + REPLACE_TEMP_MARK + "XXXXXX";
    for (int tries = 0;; tries++) {
        temp_suffix(&temp[temp.size() - 6]);
        errno = 0;
        int fd = -1;
        if (new_mode) {
            r.file = fopen(temp.c_str(), "wbx");  // the mode: 0666 less the umask
        } else {
            fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
            if (fd >= 0 && (mode & ~(0777 & ~process_umask())) != 0 && fchmod(fd, mode) != 0) {
                int status = errno;
                close(fd);
                unlink(temp.c_str());
                return status;
            }
            if (fd >= 0 && !(r.file = fdopen(fd, "wb"))) {
                int status = errno;
                close(fd);
                unlink(temp.c_str());
                return status;
            }
        }
        if (r.file) break;
        if (errno != EEXIST || tries >= 100) return errno ? errno : EIO;
    }
    r.buffer.reset(new (std::nothrow) char[REPLACE_BUFFER]);
    if (r.buffer) setvbuf(r.file, r.buffer.get(), _IOFBF, REPLACE_BUFFER);
    r.temp_path = temp;
    dos_listing_changed(temp, true);
    pending_temps().push_back(temp);
    return 0;
}

// replace_open of a name resolved already (r.path); `none` when the
// resolver found no entry of that name.
static int replace_open_resolved(replacement &r, bool none) {
    // The old file's permissions carry over; a folder is not a file.
    struct stat st;
    if (!none && lstat(r.path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return EISDIR;
        if (S_ISREG(st.st_mode)) return make_temp(r, st.st_mode & 07777, false);
        if (!S_ISLNK(st.st_mode)) return FAIL_NOT_FILE;
    }
    return make_temp(r, NEW_FILE_MODE, true);
}

int replace_open(const char *dos_name, replacement &r) {
    r.path.clear();
    r.temp_path.clear();
    r.file = nullptr;
    if (dos_name[0] == '\0') return FAIL_BAD_NAME;
    struct stat st;
    int seen;
    int status = dos_resolve_seen(dos_name, r.path, st, seen);
    if (status) return status;
    return replace_open_resolved(r, seen == RESOLVED_NONE);
}

int output_open(const char *dos_name, replacement &r) {
    r.path.clear();
    r.temp_path.clear();
    r.file = nullptr;
    if (dos_name[0] == '\0') return FAIL_BAD_NAME;
    std::string path;
    struct stat st;
    int seen;
    int status = dos_resolve_seen(dos_name, path, st, seen);
    if (status) return status;
    // A device or a pipe (itself or behind a link) is written directly,
    // anything else replaced whole; the name is resolved once for both.
    const bool none = seen == RESOLVED_NONE;
    const bool found = seen == RESOLVED_FILE || (!none && stat(path.c_str(), &st) == 0);
    if (!found || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
        r.path = path;
        return replace_open_resolved(r, none);
    }
    errno = 0;
    r.file = fopen(path.c_str(), "wb");
    if (!r.file) return errno ? errno : EIO;
    r.path = path;
    return 0;
}

void replace_abandon(replacement &r) {
    if (r.file) fclose(r.file);
    r.file = nullptr;
    r.buffer.reset();
    if (!r.temp_path.empty()) {
        unlink(r.temp_path.c_str());
        dos_listing_changed(r.temp_path, false);
        forget_temp(r.temp_path);
    }
    r.temp_path.clear();
}

// The answer of sync_deferred, once found; a forked child finds its own
// (a worker of the runner forked after its parent looked), without asking
// for its process number at every file.
static bool sync_answer_known = false;
static bool sync_answer = false;

static void forget_sync_answer() { sync_answer_known = false; }

void defer_child_syncs() {
    setenv(DEFER_SYNC_VARIABLE, std::to_string(static_cast<long>(getpid())).c_str(), 1);
    sync_answer_known = false;
}

bool sync_deferred_for(const char *value, long parent) {
    return value && parent > 1 && std::to_string(parent) == value;
}

// The process that defers its children's syncs defers its own too: the one
// sync at its end covers them all.
bool sync_deferred() {
    static const bool forgotten_at_fork = pthread_atfork(nullptr, nullptr, forget_sync_answer) == 0;
    if (!sync_answer_known || !forgotten_at_fork) {
        const char *value = getenv(DEFER_SYNC_VARIABLE);
        sync_answer = sync_deferred_for(value, static_cast<long>(getppid())) ||
                      sync_deferred_for(value, static_cast<long>(getpid()));
        sync_answer_known = true;
    }
    return sync_answer;
}

int sync_file_system(const char *dos_dir) {
    std::string path;
    int status = dos_resolve(dos_dir, path);
    if (status) return status;
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return errno;
    status = syncfs(fd) == 0 ? 0 : errno;
    close(fd);
    return status;
}

int replace_commit(replacement &r) {
    int status = 0;
    errno = 0;
    if (fflush(r.file) != 0 || ferror(r.file)) status = errno ? errno : EIO;
    const bool direct = r.temp_path.empty();  // a device or a pipe
    if (status == 0 && !direct && !sync_deferred() && fsync(fileno(r.file)) != 0) status = errno;
    FILE *f = r.file;
    r.file = nullptr;
    errno = 0;
    if (fclose(f) != 0 && status == 0) status = errno ? errno : EIO;
    r.buffer.reset();
    if (direct) return status;
    if (status == 0 && rename(r.temp_path.c_str(), r.path.c_str()) != 0) status = errno;
    if (status) {
        replace_abandon(r);
        return status;
    }
    dos_listing_changed(r.temp_path, false);
    dos_listing_changed(r.path, true);
    forget_temp(r.temp_path);
    r.temp_path.clear();
    // The rename itself survives a power cut only once the folder is synced.
    if (sync_deferred()) return 0;
    int dir = open(folder_of(r.path).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return 0;
}

// Copies the open file `in` into the replacement's file.
static int copy_into(int in, FILE *out) {
    char buf[65536];
    for (;;) {
        ssize_t got = read(in, buf, sizeof buf);
        if (got < 0) return errno;
        if (got == 0) return 0;
        if (fwrite(buf, 1, static_cast<size_t>(got), out) != static_cast<size_t>(got)) return errno ? errno : EIO;
    }
}

int dos_copy_over(const char *from, const char *to) {
    std::string src;
    int status = dos_resolve(from, src);
    if (status) return status;
    int in = open(src.c_str(), O_RDONLY);
    if (in < 0) return errno;
    struct stat from_st;
    if (fstat(in, &from_st) != 0 || S_ISDIR(from_st.st_mode)) {
        close(in);
        return EISDIR;
    }
    if (dos_same_file(from, to)) {
        close(in);
        return EINVAL;
    }
    replacement r;
    status = replace_open(to, r);
    if (status == 0) {
        status = copy_into(in, r.file);
        if (status) replace_abandon(r);
        else status = replace_commit(r);
    }
    close(in);
    return status;
}

int dos_move_over(const char *from, const char *to) {
    int status = dos_replace(from, to);
    if (status != EXDEV) return status;
    // Another file system: a whole copy takes the place, then the original goes.
    status = dos_copy_over(from, to);
    if (status == 0) dos_remove(from);
    return status;
}

bool dos_special_file(const char *dos_name) {
    std::string path;
    struct stat st;
    int seen;
    if (dos_resolve_seen(dos_name, path, st, seen) != 0 || seen == RESOLVED_NONE) return false;
    if (seen == RESOLVED_UNSEEN && stat(path.c_str(), &st) != 0) return false;
    return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// The state of the file a name reaches, links followed, from what the
// resolver saw where it saw it.
static bool resolved_state(const char *dos_name, struct stat &st) {
    std::string path;
    int seen;
    if (dos_resolve_seen(dos_name, path, st, seen) != 0 || seen == RESOLVED_NONE) return false;
    return seen == RESOLVED_FILE || stat(path.c_str(), &st) == 0;
}

bool dos_same_file(const char *a, const char *b) {
    struct stat st_a, st_b;
    return resolved_state(a, st_a) && resolved_state(b, st_b) && st_a.st_dev == st_b.st_dev &&
           st_a.st_ino == st_b.st_ino;
}

namespace {

struct held_lock {
    dev_t device;
    ino_t inode;
    int fd;
};

// The locks this process holds, open until it ends.
std::vector<held_lock> &held_locks() {
    static std::vector<held_lock> held;
    return held;
}

}  // namespace

int dos_lock(const char *dos_name, int wait_seconds) {
    std::string path;
    int status = dos_resolve(dos_name, path);
    if (status) return status;
    // A lock this process holds already stays held (a run in process, as
    // the fuzzing harness makes, locks the same file again and again).
    std::vector<held_lock> &held = held_locks();
    struct stat st;
    for (const held_lock &h : held)
        if (stat(path.c_str(), &st) == 0 && st.st_dev == h.device && st.st_ino == h.inode) return 0;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, NEW_FILE_MODE);
    if (fd < 0) return errno;
    dos_listing_changed(path, true);
    // Polled rather than blocking, so that a run that holds the lock for
    // long makes the next one give up instead of hang.
    for (int tries = wait_seconds * 10;; tries--) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {  // held until the program ends
            if (fstat(fd, &st) == 0) held.push_back({st.st_dev, st.st_ino, fd});
            return 0;
        }
        if (errno != EWOULDBLOCK || tries <= 0) {
            status = errno == EWOULDBLOCK ? FAIL_IN_USE : errno;
            close(fd);
            return status;
        }
        usleep(100000);
    }
}

// ---------------------------------------------------------------- or fail

FILE *open_or_fail(const char *name, const char *mode) {
    if (name[0] == '\0') unhandled_failure(FAIL_BAD_NAME, name);
    errno = 0;
    FILE *f = dos_fopen(name, mode);
    if (!f) unhandled_failure(errno ? errno : ENOENT, name);
    return f;
}

void write_line_or_fail(FILE *f, const char *text, const char *name) {
    int status = text_write_line(f, text);
    if (status) unhandled_failure(status, name);
}

void write_record_or_fail(FILE *f, const char *text, int length, const char *name) {
    int status = text_write_record(f, text, length);
    if (status) unhandled_failure(status, name);
}

void close_or_fail(FILE *f, const char *name) {
    bool failed = ferror(f) != 0;  // a read or write that went wrong earlier
    errno = 0;
    int status = fclose(f) == 0 ? 0 : (errno ? errno : EIO);
    if (status == 0 && failed) status = EIO;
    if (status) unhandled_failure(status, name);
}

FILE *replace_open_or_fail(const char *name, replacement &r) {
    int status = replace_open(name, r);
    if (status) unhandled_failure(status, name);
    return r.file;
}

FILE *output_open_or_fail(const char *name, replacement &r) {
    int status = output_open(name, r);
    if (status) unhandled_failure(status, name);
    return r.file;
}

void replace_commit_or_fail(replacement &r, const char *name) {
    int status = replace_commit(r);
    if (status) unhandled_failure(status, name);
}

// The first failure of a write to standard output through stdout_by_lines:
// later calls overwrite errno long before the end of the run.
static int stdout_first_error = 0;

static ssize_t write_stdout(void *, const char *bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(STDOUT_FILENO, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (stdout_first_error == 0) stdout_first_error = n < 0 ? errno : EIO;
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(size);
}

void stdout_by_lines() {
    fflush(stdout);
    cookie_io_functions_t io = {nullptr, write_stdout, nullptr, nullptr};
    FILE *lines = fopencookie(nullptr, "w", io);
    if (!lines) {  // the ordinary stream, by lines too
        setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
        return;
    }
    setvbuf(lines, nullptr, _IOLBF, BUFSIZ);
    stdout = lines;
}

void program_state_reset() {
    for (const held_lock &h : held_locks()) close(h.fd);
    held_locks().clear();
    pending_temps().clear();
    stdout_first_error = 0;
    known_mask.store(-1);
    dos_forget_spellings();
}

int finish_output(int status) {
    errno = 0;
    int code = 0;
    if (fflush(stdout) != 0 || ferror(stdout)) code = stdout_first_error ? stdout_first_error : errno ? errno : EIO;
    // Closing the descriptor is where some devices report a lost write;
    // stdout itself stays open for the report's own flush.
    if (close(STDOUT_FILENO) != 0 && errno != EBADF && code == 0) code = errno;
    if (code) unhandled_failure(code, "standard output");
    return status;
}
