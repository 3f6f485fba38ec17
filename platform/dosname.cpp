// DOS names on the host file system: one resolver for every file the suite
// opens, and the command interpreter's file operations done directly.
#include "platform.h"
#include "resolved.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Splits a DOS name into its components; absolute when it had a leading
// separator, with or without a drive letter before it. A drive letter
// with no separator after it ("c:x.mseed") is taken as part of a host
// name: such a name came from a file of the host, and reading it as the
// drive's root would reach outside the folder it was found in.
static void split_name(const char *name, bool &absolute, std::vector<std::string> &parts) {
    parts.clear();
    absolute = false;
    if (((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':' &&
        (name[2] == '/' || name[2] == '\\'))
        name += 2;
    if (*name == '/' || *name == '\\') absolute = true;
    std::string part;
    for (const char *p = name;; p++) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
            if (*p == '\0') break;
        } else {
            part += *p;
        }
    }
}

static bool path_exists(const std::string &path, bool &is_dir) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    is_dir = S_ISDIR(st.st_mode);
    return true;
}

// path_exists, keeping what it found.
static bool path_seen(const std::string &path, bool &is_dir, struct stat &st) {
    if (stat(path.c_str(), &st) != 0) return false;
    is_dir = S_ISDIR(st.st_mode);
    return true;
}

// find_folded from a listing made now.
static bool find_folded_listed(const std::string &dir, const std::string &name, std::string &found) {
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool any = false;
    while (dirent *e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0 && (!any || found > e->d_name)) {
            found = e->d_name;
            any = true;
        }
    }
    closedir(d);
    return any;
}

namespace {

// The listings of the folders looked in during a hold, by the folder as
// the resolver spells it ("" the current one). A name that is not there
// yet (a file about to be written) costs a listing of its folder, and a
// call looks up several such names in the same folder. The importer's
// threads resolve names at once, hence the lock.
struct listings {
    std::mutex lock;
    bool held = false;
    std::string here;  // the current folder at the hold's start, with a '/'
    std::map<std::string, std::vector<std::string>> folders;
};

listings &kept_listings() {
    static listings kept;
    return kept;
}

// The current folder is kept under "" however it was spelt: a call names
// its files both ways.
const std::string &listing_key(const listings &kept, const std::string &folder) {
    static const std::string here;
    return !kept.here.empty() && folder == kept.here ? here : folder;
}

void split_host_path(const std::string &path, std::string &folder, std::string &name) {
    size_t cut = path.rfind('/');
    folder = cut == std::string::npos ? "" : path.substr(0, cut + 1);
    name = cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

void dos_listings_hold(bool on) {
    listings &kept = kept_listings();
    std::lock_guard<std::mutex> hold(kept.lock);
    kept.held = on;
    kept.folders.clear();
    kept.here.clear();
    char cwd[4096];
    if (on && getcwd(cwd, sizeof cwd) && cwd[1] != '\0') kept.here = std::string(cwd) + '/';
}

void dos_listings_drop() {
    listings &kept = kept_listings();
    std::lock_guard<std::mutex> hold(kept.lock);
    kept.folders.clear();
}

void dos_listing_changed(const std::string &host_path, bool present) {
    listings &kept = kept_listings();
    std::lock_guard<std::mutex> hold(kept.lock);
    if (!kept.held || kept.folders.empty()) return;
    std::string folder, name;
    split_host_path(host_path, folder, name);
    const std::string &key = listing_key(kept, folder);
    for (auto k = kept.folders.begin(); k != kept.folders.end();) {
        if (k->first != key || name.empty() || name == "." || name == "..") {
            k = kept.folders.erase(k);
            continue;
        }
        std::vector<std::string> &entries = k->second;
        entries.erase(std::remove(entries.begin(), entries.end(), name), entries.end());
        if (present) entries.push_back(name);
        ++k;
    }
}

// Whether a listing of `dir` is kept: then it was a folder when listed,
// and the call it is kept for did not remove it.
static bool listing_kept(const std::string &dir) {
    listings &kept = kept_listings();
    std::lock_guard<std::mutex> hold(kept.lock);
    return kept.held && kept.folders.count(listing_key(kept, dir)) != 0;
}

// Whether a kept listing of `dir` holds no entry that matches `name`
// without regard to case: then, during the hold, there is none. The
// listing follows every change made through the platform, and nothing
// else writes in the folders of a hold while it lasts.
static bool listing_lacks(const std::string &dir, const std::string &name) {
    listings &kept = kept_listings();
    std::lock_guard<std::mutex> hold(kept.lock);
    if (!kept.held) return false;
    auto at = kept.folders.find(listing_key(kept, dir));
    if (at == kept.folders.end()) return false;
    for (const std::string &entry : at->second)
        if (strcasecmp(entry.c_str(), name.c_str()) == 0) return false;
    return true;
}

// The entry of `dir` that matches `name` without regard to case; the
// smallest such spelling, so that the choice does not depend on the
// directory's order. From the kept listing during a hold.
static bool find_folded(const std::string &dir, const std::string &name, std::string &found) {
    listings &kept = kept_listings();
    std::lock_guard<std::mutex> hold(kept.lock);
    if (!kept.held) return find_folded_listed(dir, name, found);
    const std::string &key = listing_key(kept, dir);
    auto at = kept.folders.find(key);
    if (at == kept.folders.end()) {
        DIR *d = opendir(dir.empty() ? "." : dir.c_str());
        if (!d) return false;
        std::vector<std::string> entries;
        while (dirent *e = readdir(d)) entries.push_back(e->d_name);
        closedir(d);
        at = kept.folders.emplace(key, std::move(entries)).first;
    }
    bool any = false;
    for (const std::string &entry : at->second) {
        if (strcasecmp(entry.c_str(), name.c_str()) == 0 && (!any || found > entry)) {
            found = entry;
            any = true;
        }
    }
    return any;
}

// Folders found by folding, remembered for the run: a program opens many
// files in the same folders, and listing a large folder on every open is
// what a resolve would cost otherwise. An entry is used only while its
// folder still exists, and only where the exact spelling does not.
static bool find_folded_folder(const std::string &dir, const std::string &name, std::string &found) {
    static std::mutex lock;
    static std::map<std::string, std::string> known;
    std::string key = dir + '\0' + name;
    if (dir.empty() || dir[0] != '/') {
        // Relative folders are remembered under the current directory.
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return find_folded(dir, name, found);
        key = std::string(cwd) + '/' + key;
    }
    std::string spelling;
    {
        std::lock_guard<std::mutex> hold(lock);
        auto hit = known.find(key);
        if (hit != known.end()) spelling = hit->second;
    }
    bool is_dir = false;
    if (!spelling.empty() && path_exists(dir + spelling, is_dir) && is_dir) {
        found = spelling;
        return true;
    }
    if (!find_folded(dir, name, found)) return false;
    std::lock_guard<std::mutex> hold(lock);
    known[key] = found;
    return true;
}

// Names as the user typed them, split into components: the suite upper-
// cases names it was given, and an existing file spelt exactly as typed
// must still win over another that matches the upper-cased spelling.
struct typed_name {
    bool absolute;
    std::vector<std::string> parts;
};

static std::vector<typed_name> &typed_names() {
    static std::vector<typed_name> names;
    return names;
}

void dos_keep_spelling(const char *typed) {
    typed_name t;
    split_name(typed, t.absolute, t.parts);
    if (!t.parts.empty()) typed_names().push_back(t);
}

void dos_forget_spellings() { typed_names().clear(); }

// The typed spelling of component i of a name, when a typed name agrees
// with the name, case aside, up to and including that component.
static bool typed_spelling(bool absolute, const std::vector<std::string> &parts, size_t i, std::string &spelling) {
    for (const typed_name &t : typed_names()) {
        if (t.absolute != absolute || t.parts.size() <= i || t.parts[i] == parts[i]) continue;
        bool same = true;
        for (size_t k = 0; k <= i && same; k++) same = strcasecmp(t.parts[k].c_str(), parts[k].c_str()) == 0;
        if (same) {
            spelling = t.parts[i];
            return true;
        }
    }
    return false;
}

// The common case in one or two lookups instead of one per part: every
// folder of the name spelt as on disk, each part as typed where a typed
// name gives it a spelling and as it stands elsewhere. Then the name is
// that spelling, or its last part as it stands, or the entry the last
// part folds to, as the part by part walk would find: where the whole
// spelling exists, every folder on the way does.
//   returns false when the walk is needed.
static bool resolve_as_spelt(bool absolute, const std::vector<std::string> &parts, std::string &host_path,
                             struct stat &st, int &seen) {
    if (parts.empty()) return false;
    for (const std::string &part : parts)
        if (part == "." || part == "..") return false;
    std::string folder = absolute ? "/" : "";
    std::string typed;
    for (size_t i = 0; i + 1 < parts.size(); i++)
        folder += (typed_spelling(absolute, parts, i, typed) ? typed : parts[i]) + '/';
    const bool last_typed = typed_spelling(absolute, parts, parts.size() - 1, typed);
    // A name its folder's kept listing does not hold is not looked up: a
    // file about to be written, a phase file not made yet.
    if (listing_lacks(folder, parts.back())) {
        host_path = folder + parts.back();
        seen = RESOLVED_NONE;
        return true;
    }
    bool is_dir = false;
    if (path_seen(folder + (last_typed ? typed : parts.back()), is_dir, st)) {
        host_path = folder + (last_typed ? typed : parts.back());
        seen = RESOLVED_FILE;
        return true;
    }
    int missing = errno;
    if (parts.size() > 1 && !listing_kept(folder) &&
        !(path_exists(folder.substr(0, folder.size() - 1), is_dir) && is_dir))
        return false;
    if (last_typed) {
        if (path_seen(folder + parts.back(), is_dir, st)) {
            host_path = folder + parts.back();
            seen = RESOLVED_FILE;
            return true;
        }
        missing = errno == ENOENT ? missing : errno;
    }
    std::string folded;
    if (find_folded(folder, parts.back(), folded)) {
        host_path = folder + folded;
    } else {
        host_path = folder + parts.back();
        if (missing == ENOENT) seen = RESOLVED_NONE;  // not a link to nothing either: the listing has no such entry
    }
    return true;
}

int dos_resolve(const char *dos_name, std::string &host_path) {
    struct stat st;
    int seen;
    return dos_resolve_seen(dos_name, host_path, st, seen);
}

int dos_resolve_seen(const char *dos_name, std::string &host_path, struct stat &st, int &seen) {
    // The lookups' own failures are no failure of the caller's: a file
    // found by its folded spelling must not leave "not found" behind.
    int saved_errno = errno;
    seen = RESOLVED_UNSEEN;
    bool absolute;
    std::vector<std::string> parts;
    split_name(dos_name, absolute, parts);
    if (resolve_as_spelt(absolute, parts, host_path, st, seen)) {
        errno = saved_errno;
        return 0;
    }
    host_path = absolute ? "/" : "";
    int status = 0;
    for (size_t i = 0; i < parts.size(); i++) {
        const std::string &part = parts[i];
        std::string candidate = host_path + part;
        bool is_dir = false;
        bool found = false;  // st holds candidate's state
        std::string typed;
        if (status == 0 && typed_spelling(absolute, parts, i, typed) && path_seen(host_path + typed, is_dir, st)) {
            candidate = host_path + typed;
            found = true;
        } else if (part != "." && part != ".." && !(found = path_seen(candidate, is_dir, st))) {
            std::string folded;
            bool folder = i + 1 < parts.size();
            if (status == 0 &&
                (folder ? find_folded_folder(host_path, part, folded) : find_folded(host_path, part, folded))) {
                candidate = host_path + folded;
                found = path_seen(candidate, is_dir, st);
            } else if (i + 1 < parts.size() && status == 0) {
                status = ENOENT;
            }
        } else if (part == "." || part == "..") {
            is_dir = true;
        }
        if (found && i + 1 == parts.size()) seen = RESOLVED_FILE;
        host_path = candidate;
        if (i + 1 < parts.size()) {
            if (status == 0 && !is_dir) status = ENOTDIR;
            host_path += '/';
        }
    }
    if (host_path.empty()) host_path = ".";
    errno = saved_errno;
    return status;
}

// dos_fopen; with `state`, the state of the file opened in it.
static FILE *open_resolved(const char *dos_name, const char *mode, struct stat *state) {
    std::string path;
    struct stat st;
    int seen;
    int status = dos_resolve_seen(dos_name, path, st, seen);
    if (status != 0) {
        errno = status;
        return nullptr;
    }
    // Opened for writing, a folder fails on its own.
    const bool writes = strpbrk(mode, "wa+") != nullptr;
    // A name the resolver found nothing under, not even a link, is not
    // opened for reading: the open would fail the same way.
    if (!writes && seen == RESOLVED_NONE && mode[0] == 'r') {
        errno = ENOENT;
        return nullptr;
    }
    FILE *f = fopen(path.c_str(), mode);
    if (writes) {
        if (f) dos_listing_changed(path, true);
        else dos_listings_drop();
        if (f && state && fstat(fileno(f), state) != 0) *state = {};
        return f;
    }
    if (!f) return nullptr;
    if (fstat(fileno(f), &st) != 0) st = {};
    if (S_ISDIR(st.st_mode)) {
        fclose(f);
        errno = EISDIR;
        return nullptr;
    }
    if (state) *state = st;
    return f;
}

FILE *dos_fopen(const char *dos_name, const char *mode) { return open_resolved(dos_name, mode, nullptr); }

FILE *dos_fopen_state(const char *dos_name, const char *mode, struct stat &state) {
    return open_resolved(dos_name, mode, &state);
}

// The kind of a file's mode.
static int kind_of(const struct stat &st) {
    return S_ISREG(st.st_mode)    ? HOST_FILE
           : S_ISDIR(st.st_mode)  ? HOST_FOLDER
           : S_ISFIFO(st.st_mode) ? HOST_FIFO
           : S_ISSOCK(st.st_mode) ? HOST_SOCKET
                                  : HOST_DEVICE;
}

// dos_kind, with the errno of a look that failed (0 when it did not).
static int resolved_kind(const char *dos_name, std::string &path, struct stat &st, int &failure) {
    int seen;
    failure = dos_resolve_seen(dos_name, path, st, seen);
    if (failure) return HOST_MISSING;
    if (seen == RESOLVED_NONE) {
        failure = ENOENT;
        return HOST_MISSING;
    }
    if (seen == RESOLVED_UNSEEN && stat(path.c_str(), &st) != 0) {
        failure = errno ? errno : ENOENT;
        return HOST_MISSING;
    }
    return kind_of(st);
}

int dos_resolve_kind(const char *dos_name, std::string &host_path, int &kind) {
    const int saved_errno = errno;
    struct stat st;
    int seen;
    int status = dos_resolve_seen(dos_name, host_path, st, seen);
    kind = HOST_MISSING;
    if (status == 0 && seen != RESOLVED_NONE && (seen == RESOLVED_FILE || stat(host_path.c_str(), &st) == 0))
        kind = kind_of(st);
    errno = saved_errno;
    return status;
}

int dos_kind(const char *dos_name) {
    const int saved_errno = errno;
    std::string path;
    struct stat st;
    int failure;
    int kind = resolved_kind(dos_name, path, st, failure);
    errno = saved_errno;
    return kind;
}

int dos_read_file(const char *dos_name, std::string &bytes, int &kind, size_t most) {
    bytes.clear();
    std::string path;
    struct stat st;
    int status;
    kind = resolved_kind(dos_name, path, st, status);
    if (kind == HOST_MISSING) return status;
    if (kind == HOST_FOLDER) return EISDIR;
    if (kind != HOST_FILE) return FAIL_NOT_FILE;
    // Not blocking, should a pipe have taken the name since: that is no
    // file either, and a file reads the same either way.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    if (fstat(fd, &st) != 0) {
        status = errno;
        close(fd);
        return status;
    }
    if (!S_ISREG(st.st_mode)) {
        kind = kind_of(st);
        close(fd);
        return kind == HOST_FOLDER ? EISDIR : FAIL_NOT_FILE;
    }
    status = read_open_file(fd, static_cast<size_t>(st.st_size), most, bytes);
    close(fd);
    return status;
}

namespace {

// A file's bytes as a stream without a descriptor.
struct memory_file {
    std::string bytes;
    size_t at = 0;
};

ssize_t memory_read(void *cookie, char *to, size_t size) {
    memory_file &m = *static_cast<memory_file *>(cookie);
    size_t n = std::min(size, m.bytes.size() - m.at);
    memcpy(to, m.bytes.data() + m.at, n);
    m.at += n;
    return static_cast<ssize_t>(n);
}

int memory_seek(void *cookie, off64_t *offset, int whence) {
    memory_file &m = *static_cast<memory_file *>(cookie);
    int64_t base = whence == SEEK_SET   ? 0
                   : whence == SEEK_CUR ? static_cast<int64_t>(m.at)
                                        : static_cast<int64_t>(m.bytes.size());
    int64_t to = base + *offset;
    if (to < 0) {
        errno = EINVAL;
        return -1;
    }
    m.at = std::min(static_cast<size_t>(to), m.bytes.size());
    *offset = static_cast<off64_t>(to);
    return 0;
}

int memory_close(void *cookie) {
    delete static_cast<memory_file *>(cookie);
    return 0;
}

}  // namespace

// Files up to this size are read whole into memory; a larger one is read
// from the file as it goes.
constexpr size_t WHOLE_MOST = 1 << 20;

FILE *dos_fopen_whole(const char *dos_name) {
    auto *m = new memory_file;
    int kind;
    int status = dos_read_file(dos_name, m->bytes, kind, WHOLE_MOST);
    if (status == 0 && m->bytes.size() > WHOLE_MOST) status = EFBIG;  // streamed instead
    if (status == 0) {
        cookie_io_functions_t io = {memory_read, nullptr, memory_seek, memory_close};
        if (FILE *f = fopencookie(m, "rb", io)) return f;
    }
    delete m;
    // What cannot be read whole (a pipe, a device, a failed read, a large
    // file) is opened as it stands, to fail, wait or be read as it would.
    if ((kind == HOST_FILE && status != 0) || status == FAIL_NOT_FILE) return dos_fopen(dos_name, "rb");
    errno = status;
    return nullptr;
}

int dos_exists(const char *dos_name) {
    std::string path;
    struct stat st;
    int seen;
    if (dos_resolve_seen(dos_name, path, st, seen) != 0 || seen == RESOLVED_NONE) return 0;
    bool is_dir = false;
    if (seen == RESOLVED_FILE) return !S_ISDIR(st.st_mode);
    return path_exists(path, is_dir) && !is_dir;
}

int dos_remove(const char *dos_name) {
    std::string path;
    int status = dos_resolve(dos_name, path);
    if (status) return status;
    if (unlink(path.c_str()) != 0) return errno;
    dos_listing_changed(path, false);
    return 0;
}

// A rename's effect on the kept listings.
static void listing_renamed(const std::string &from, const std::string &to) {
    dos_listing_changed(from, false);
    dos_listing_changed(to, true);
}

int dos_rename(const char *from, const char *to) {
    std::string src, dst;
    int status = dos_resolve(from, src);
    if (status) return status;
    status = dos_resolve(to, dst);
    if (status) return status;
    bool is_dir;
    if (path_exists(dst, is_dir)) return EEXIST;
    if (rename(src.c_str(), dst.c_str()) != 0) return errno;
    listing_renamed(src, dst);
    return 0;
}

int dos_replace(const char *from, const char *to) {
    std::string src, dst;
    int status = dos_resolve(from, src);
    if (status) return status;
    status = dos_resolve(to, dst);
    if (status) return status;
    if (rename(src.c_str(), dst.c_str()) != 0) return errno;
    listing_renamed(src, dst);
    return 0;
}

int dos_copy(const char *from, const char *to) {
    std::string src, dst;
    int status = dos_resolve(from, src);
    if (status) return status;
    status = dos_resolve(to, dst);
    if (status) return status;
    int in = open(src.c_str(), O_RDONLY);
    if (in < 0) return errno;
    // A copy onto the file itself would truncate it before reading it.
    struct stat from_st, to_st;
    if (fstat(in, &from_st) == 0 && stat(dst.c_str(), &to_st) == 0 && from_st.st_dev == to_st.st_dev &&
        from_st.st_ino == to_st.st_ino) {
        close(in);
        return EINVAL;
    }
    int out = open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) {
        status = errno;
        close(in);
        return status;
    }
    dos_listing_changed(dst, true);
    char buf[65536];
    for (;;) {
        ssize_t got = read(in, buf, sizeof buf);
        if (got < 0) {
            status = errno;
            break;
        }
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(out, buf + done, static_cast<size_t>(got - done));
            if (put < 0) {
                status = errno;
                break;
            }
            done += put;
        }
        if (status) break;
    }
    close(in);
    if (close(out) != 0 && status == 0) status = errno;
    return status;
}

// "*" and "?" wildcards, compared without regard to case.
static bool wild_match(const char *pat, const char *name) {
    for (; *pat; pat++, name++) {
        if (*pat == '*') {
            while (pat[1] == '*') pat++;
            if (!pat[1]) return true;
            for (const char *n = name; *n; n++)
                if (wild_match(pat + 1, n)) return true;
            return false;
        }
        if (!*name) return false;
        if (*pat != '?' && toupper(static_cast<unsigned char>(*pat)) != toupper(static_cast<unsigned char>(*name)))
            return false;
    }
    return *name == '\0';
}

static std::string upper_copy(const std::string &s) {
    std::string u = s;
    dos_upper(u.data());
    return u;
}

int dos_find(const char *pattern, std::vector<dos_find_entry> &entries) {
    entries.clear();
    std::string pat = pattern;
    std::replace(pat.begin(), pat.end(), '\\', '/');
    size_t cut = pat.find_last_of("/:");
    std::string dir = cut == std::string::npos ? "" : pat.substr(0, cut + 1);
    std::string mask = cut == std::string::npos ? pat : pat.substr(cut + 1);
    if (mask == "*.*" || mask.empty()) mask = "*";
    std::string host_dir;
    int status = dos_resolve(dir.empty() ? "." : dir.c_str(), host_dir);
    if (status) return status;
    DIR *d = opendir(host_dir.c_str());
    if (!d) return errno;
    if (host_dir.back() != '/') host_dir += '/';
    while (dirent *e = readdir(d)) {
        if (!wild_match(mask.c_str(), e->d_name)) continue;
        struct stat st;
        if (stat((host_dir + e->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        entries.push_back({e->d_name, static_cast<uint64_t>(st.st_size)});
    }
    closedir(d);
    std::sort(entries.begin(), entries.end(), [](const dos_find_entry &a, const dos_find_entry &b) {
        std::string ua = upper_copy(a.name), ub = upper_copy(b.name);
        return ua != ub ? ua < ub : a.name < b.name;
    });
    return 0;
}

int dos_disk_free(const char *dos_dir, uint64_t &bytes) {
    bytes = 0;
    std::string path;
    int status = dos_resolve(dos_dir, path);
    if (status) return status;
    struct statvfs vfs;
    if (statvfs(path.c_str(), &vfs) != 0) return errno;
    bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return 0;
}

int dos_full_path(const char *name, char full[DOS_PATH_MAX]) {
    full[0] = '\0';
    bool absolute;
    std::vector<std::string> parts;
    split_name(name, absolute, parts);
    std::vector<std::string> path;
    if (!absolute) {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return -1;
        bool cwd_abs;
        split_name(cwd, cwd_abs, path);
    }
    for (const std::string &part : parts) {
        if (part == ".") continue;
        if (part == "..") {
            if (!path.empty()) path.pop_back();
            continue;
        }
        path.push_back(part);
    }
    std::string result;
    for (const std::string &part : path) result += "/" + part;
    if (result.empty()) result = "/";
    if (result.size() >= static_cast<size_t>(DOS_PATH_MAX)) return -1;
    memcpy(full, result.c_str(), result.size() + 1);
    return 0;
}

std::string program_directory(const char *argv0) {
    // The real file, links followed: a program linked into a bin folder
    // keeps finding its data files where it was installed. A worker calls
    // the same programs by the same full names again and again, and the
    // programs do not move while it runs: each is looked up once.
    static std::mutex lock;
    static std::map<std::string, std::string> known;
    std::string path = argv0 ? argv0 : "";
    bool from_argv0 = path.find('/') != std::string::npos;
    bool keep = !path.empty() && path[0] == '/';
    {
        std::lock_guard<std::mutex> hold(lock);
        auto hit = known.find(path);
        if (keep && hit != known.end()) return hit->second;
    }
    const std::string name = path;
    if (char *real = realpath(from_argv0 ? path.c_str() : "/proc/self/exe", nullptr)) {
        path = real;
        free(real);
    } else if (!from_argv0) {
        path.clear();
    } else {
        keep = false;
    }
    size_t cut = path.find_last_of('/');
    std::string folder = cut == std::string::npos ? "./" : path.substr(0, cut + 1);
    if (keep) {
        std::lock_guard<std::mutex> hold(lock);
        known[name] = folder;
    }
    return folder;
}

void dos_upper(char *text) {
    for (; *text; text++)
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}
