// Host file names taken as they stand: what an entry is (links told from
// what they reach), a folder's entries, a file's identity, and removal by
// the exact name. For the folder programs, whose names come from the host
// and must never be folded or followed.
#include "platform.h"
#include "resolved.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static int kind_of_mode(mode_t mode) {
    if (S_ISREG(mode)) return HOST_FILE;
    if (S_ISDIR(mode)) return HOST_FOLDER;
    if (S_ISLNK(mode)) return HOST_LINK;
    if (S_ISFIFO(mode)) return HOST_FIFO;
    if (S_ISSOCK(mode)) return HOST_SOCKET;
    return HOST_DEVICE;
}

int host_kind(const std::string &path, bool follow) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return HOST_MISSING;
    if (!follow || !S_ISLNK(st.st_mode)) return kind_of_mode(st.st_mode);
    if (stat(path.c_str(), &st) == 0) return kind_of_mode(st.st_mode);
    return errno == ELOOP ? HOST_LINK_LOOP : HOST_DANGLING_LINK;
}

const char *host_kind_text(int kind) {
    switch (kind) {
    case HOST_MISSING: return "missing";
    case HOST_FILE: return "a file";
    case HOST_FOLDER: return "a folder";
    case HOST_LINK: return "a symbolic link";
    case HOST_DANGLING_LINK: return "a link to nothing";
    case HOST_LINK_LOOP: return "a link loop";
    case HOST_FIFO: return "a FIFO";
    case HOST_SOCKET: return "a socket";
    default: return "a device";
    }
}

// An entry's kind from the listing's own type where that says it all; a
// link (followed) or an entry of unknown type is asked of the folder.
static int entry_kind(int folder, const dirent &e) {
    switch (e.d_type) {
    case DT_REG: return HOST_FILE;
    case DT_DIR: return HOST_FOLDER;
    case DT_FIFO: return HOST_FIFO;
    case DT_SOCK: return HOST_SOCKET;
    case DT_CHR:
    case DT_BLK: return HOST_DEVICE;
    default: break;
    }
    struct stat st;
    if (fstatat(folder, e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return HOST_MISSING;
    if (!S_ISLNK(st.st_mode)) return kind_of_mode(st.st_mode);
    if (fstatat(folder, e.d_name, &st, 0) == 0) return kind_of_mode(st.st_mode);
    return errno == ELOOP ? HOST_LINK_LOOP : HOST_DANGLING_LINK;
}

int host_list(const std::string &folder, std::vector<host_entry> &entries) {
    entries.clear();
    DIR *d = opendir(folder.c_str());
    if (!d) return errno;
    while (dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        entries.push_back({e->d_name, entry_kind(dirfd(d), *e)});
    }
    closedir(d);
    std::sort(entries.begin(), entries.end(), [](const host_entry &a, const host_entry &b) { return a.name < b.name; });
    return 0;
}

int host_identity_of(const std::string &path, host_identity &id) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return errno;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    id.size = static_cast<uint64_t>(st.st_size);
    id.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return 0;
}

int host_remove_file(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISREG(st.st_mode)) return FAIL_NOT_FILE;
    if (unlink(path.c_str()) != 0) return errno;
    dos_listing_changed(path, false);
    return 0;
}

int host_make_folder(const std::string &path, bool *made) {
    if (made) *made = false;
    if (mkdir(path.c_str(), 0777) == 0) {
        dos_listing_changed(path, true);
        if (made) *made = true;
        return 0;
    }
    if (errno != EEXIST) return errno;
    return host_kind(path, false) == HOST_FOLDER ? 0 : EEXIST;
}

int read_open_file(int fd, size_t size, size_t most, std::string &bytes) {
    bytes.clear();
    // One byte more than the file holds: a shorter read is its end.
    size_t want = std::min(size, most) + 1;
    for (;;) {
        const size_t had = bytes.size();
        bytes.resize(had + want);
        const ssize_t got = read(fd, &bytes[had], want);
        if (got < 0 && errno == EINTR) {
            bytes.resize(had);
            continue;
        }
        if (got < 0) {
            const int err = errno;
            bytes.clear();
            return err;
        }
        bytes.resize(had + static_cast<size_t>(got));
        if (got == 0 || bytes.size() > most || (static_cast<size_t>(got) < want && bytes.size() == size)) return 0;
        want = 65536;
    }
}

int host_read_file(const std::string &path, bool follow, std::string &bytes) {
    bytes.clear();
    // Not blocking: a FIFO or a terminal under the name is told by its kind,
    // never waited on nor taken for the process's own.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) return errno == ELOOP && !follow ? FAIL_NOT_FILE : errno;
    struct stat st;
    int err = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : FAIL_NOT_FILE;
    if (err == 0) err = read_open_file(fd, static_cast<size_t>(st.st_size), SIZE_MAX, bytes);
    close(fd);
    return err;
}

int host_create_file(const std::string &path, const std::string &bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    dos_listing_changed(path, true);
    size_t done = 0;
    int err = 0;
    while (done < bytes.size() && err == 0) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) err = n < 0 ? errno : EIO;
        else done += static_cast<size_t>(n);
    }
    if (close(fd) != 0 && err == 0) err = errno;
    return err;
}
