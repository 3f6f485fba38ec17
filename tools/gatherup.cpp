// GATHERUP: the master catalogue of all summary lines of a directory's
// punch files, the previous catalogue kept as its backup.
#include "tools.h"

#include "fields.h"
#include "platform.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

static const char LIST_NAME[] = "ERASEME.DAT";

static const char *const USAGE[] = {
    "ERROR IN COMMAND LINE",
    " this program is started with the following command line:",
    "   GATHERUP.EXE PUN=directory for *.PUN files OUT=masterfile name",
    " for instance",
    "   GATHERUP.EXE PUN=C:\\SEISMIC\\EPIFIND\\OUTPUT OUT=C:\\DATA\\MASTER.DAT",
    " ",
    " If the PUN= argument is not present, GATHERUP will assume the events",
    " are in the local directory. OUT= must always have an argument.",
};

static int usage() {
    console_bell();
    console_bell();
    for (const char *line : USAGE) printf("%s\n", line);
    return GATHERUP_USAGE_EXIT;
}

bool punch_header_line(std::string_view line) { return line.find("ORIGIN") != std::string_view::npos; }

void backup_name(const std::string &out_name, std::string &backup) {
    size_t dot = out_name.find('.');
    backup = dot == std::string::npos ? out_name + ".BAK" : out_name.substr(0, dot + 1) + "BAK";
}

// A name of the file list that would reach outside the punch folder.
static bool leaves_folder(const char *name) {
    return strpbrk(name, "/\\:") != nullptr || strcmp(name, "..") == 0 || strcmp(name, ".") == 0;
}

// The bare sorted names of the directory's punch files, one a line, the
// catalogue itself left out (the listing command ran after its erase). A
// directory that cannot be searched lists nothing, as the listing command
// would; a list that cannot be written whole is a failure, since the
// catalogue would silently lack events.
static void write_file_list(const std::string &prefix, const std::string &out_name) {
    std::vector<dos_find_entry> entries;
    if (dos_find((prefix + "*.PUN").c_str(), entries) != 0) entries.clear();
    replacement r;
    FILE *list = replace_open_or_fail(LIST_NAME, r);
    for (const dos_find_entry &entry : entries)
        if (!dos_same_file((prefix + entry.name).c_str(), out_name.c_str()))
            write_line_or_fail(list, entry.name.c_str(), LIST_NAME);
    replace_commit_or_fail(r, LIST_NAME);
}

int gatherup(const std::string &tail) {
    if (tail.empty()) return usage();
    std::string prefix, out_name, backup;
    if (tail_key(tail, "PUN=", prefix)) prefix += '\\';
    if (!tail_key(tail, "OUT=", out_name) || out_name.empty()) return usage();
    backup_name(out_name, backup);

    // A catalogue that is a device or a pipe would be read for the backup
    // and replaced by a file; it is refused before its lock file is made.
    if (dos_special_file(out_name.c_str())) unhandled_failure(FAIL_NOT_FILE, out_name.c_str());

    // One run at a time on a catalogue; a second one gives up untouched.
    int status = dos_lock((out_name + ".LCK").c_str(), LOCK_WAIT_SECONDS);
    if (status) unhandled_failure(status, out_name.c_str());

    // The backup becomes a whole copy of the previous catalogue, replacing
    // an older backup; the catalogue itself is replaced only once the new
    // one is complete, so a failure or a kill leaves both whole. Without a
    // catalogue the backup stays as it is. Where the backup cannot be
    // written (also when it would be the catalogue itself, as for a name
    // ending in ".BAK"), nothing is touched and the run ends with the
    // unhandled-failure report.
    if (dos_same_file(out_name.c_str(), LIST_NAME)) unhandled_failure(FAIL_BAD_NAME, out_name.c_str());
    if (dos_exists(out_name.c_str())) {
        if (dos_same_file(out_name.c_str(), backup.c_str())) unhandled_failure(FAIL_BAD_NAME, out_name.c_str());
        status = dos_copy_over(out_name.c_str(), backup.c_str());
        if (status) unhandled_failure(status, backup.c_str());
    }
    write_file_list(prefix, out_name);

    FILE *list = open_or_fail(LIST_NAME, "rb");
    replacement catalogue;
    FILE *out = replace_open_or_fail(out_name.c_str(), catalogue);
    // 32 bits, so that a catalogue of more than 32767 lines is still
    // counted right; the result line shows up to six digits.
    int32_t count = 0;
    std::string group = "      ";
    std::vector<char> name(TOOL_LINE_MAX + 1), line(TOOL_LINE_MAX + 1);
    while (text_read_record(list, name.data(), TOOL_LINE_MAX) >= 0) {
        if (leaves_folder(name.data())) {
            fflush(stdout);
            fprintf(stderr, "NOT IN THE PUNCH FOLDER, SKIPPED: %s\n", name.data());
            continue;
        }
        std::string first(name.data(), strnlen(name.data(), 6));
        if (first != group) {
            group = first;
            printf("%s\n", group.c_str());
        }
        std::string punch_name = prefix + name.data();
        FILE *punch = open_or_fail(punch_name.c_str(), "rb");
        int length;
        while ((length = text_read_record(punch, line.data(), TOOL_LINE_MAX)) >= 0) {
            if (length == 0) continue;
            std::string_view text(line.data(), static_cast<size_t>(length < TOOL_LINE_MAX ? length : TOOL_LINE_MAX));
            if (punch_header_line(text)) continue;
            write_record_or_fail(out, text.data(), static_cast<int>(text.size()), out_name.c_str());
            count++;
        }
        close_or_fail(punch, punch_name.c_str());
    }
    close_or_fail(list, LIST_NAME);
    replace_commit_or_fail(catalogue, out_name.c_str());

    console_clear();
    printf("FILE %s CREATED\n", out_name.c_str());
    printf("IT CONTAINS %s LOCATIONS\n", field_int(count, 6).c_str());
    return 0;
}
