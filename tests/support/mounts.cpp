/*
 * Sets up and removes the mounts that make writes fail, and checks for the full device, reporting
 * a refusal by returning false.
 */
#include "mounts.h"

#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

bool mount_small_fs(const std::string &dir, long bytes) {
    mkdir(dir.c_str(), 0777);
    std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    return mount("qk-faults", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

bool bind_read_only(const std::string &path) {
    if (mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    // Linux ignores the read-only flag on the first bind, so it takes a second, remounting call.
    // If that fails, the writable bind is removed again.
    if (mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0) return true;
    umount2(path.c_str(), MNT_DETACH);
    return false;
}

void unmount(const std::string &path) { umount2(path.c_str(), MNT_DETACH); }

bool have_full_device() {
    struct stat st;
    // The full device is character device 1,7 on Linux.
    return stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 && minor(st.st_rdev) == 7;
}
