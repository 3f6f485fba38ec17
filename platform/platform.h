// The host stand-ins for the DOS services the suite was written against:
// DOS file names, full paths, text lines, the directory services, the
// unhandled-failure report and the console. Nothing above this layer
// touches the host file system or terminal directly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <string>
#include <vector>

// ---------------------------------------------------------------- DOS names

// Longest full path the programs handle, terminating NUL included: the
// host's, since a DOS program's 128 would refuse most folders of a host.
constexpr int DOS_PATH_MAX = 4096;

// Resolves a name in DOS form (backslashes or slashes, optional drive letter
// "X:\" standing for the host root, any letter case; "X:" with no separator
// after it is part of a host name, never the root) against the host file
// system, one component at a time: the user's typed spelling wins (see
// dos_keep_spelling), then an exact spelling, else the first
// case-insensitive match. Components that match nothing are kept in the
// name's own spelling, so a new file is created as the caller spelt it.
//   host_path: set to the resolved host path (always set).
//   returns 0 when every directory component exists, else ENOENT (the
//   parent path is missing) or ENOTDIR.
int dos_resolve(const char *dos_name, std::string &host_path);

// Remembers a name as the user typed it, before the suite upper-cases it:
// from then on the resolver takes each component in its typed spelling
// where that exists and the name agrees with the typed one, case aside, up
// to that component. (shearer ev0012.pun edits ev0012.pun even when
// EV0012.PUN exists too.)
void dos_keep_spelling(const char *typed);

// Forgets the typed names (for tests).
void dos_forget_spellings();

// fopen through the resolver; errno is set on failure as by fopen. A
// folder is no file: it is refused with EISDIR whatever the mode.
FILE *dos_fopen(const char *dos_name, const char *mode);

// The kind of the entry a DOS name reaches, links followed, from one look:
// HOST_FILE, HOST_FOLDER, HOST_FIFO, HOST_SOCKET, HOST_DEVICE, or
// HOST_MISSING (nothing there, a link to nothing, no state to be had).
// Nothing is opened; errno is left as it was.
int dos_kind(const char *dos_name);

// dos_resolve, and the kind of what the name reaches (as dos_kind) from
// the same look.
int dos_resolve_kind(const char *dos_name, std::string &host_path, int &kind);

// A file read whole by its DOS name (links followed): its kind is told from
// the resolver's look before anything is opened, so that a FIFO or a device
// is never opened; a regular file costs one open, one look at its size and
// one read (more only when it grew meanwhile), at most `most` bytes and one
// more kept.
//   kind: HOST_FILE (read, or its open or read failed), HOST_MISSING
//   (nothing there, a link to nothing, or no state to be had), HOST_FOLDER,
//   HOST_FIFO, HOST_SOCKET or HOST_DEVICE.
//   returns 0; for HOST_FILE the errno of a failed open or read; EISDIR for
//   a folder, FAIL_NOT_FILE for the others; for HOST_MISSING the errno of
//   the look (ENOENT, ENOTDIR, ...). bytes is empty unless read.
int dos_read_file(const char *dos_name, std::string &bytes, int &kind, size_t most);

// dos_fopen(name, "rb") for a file read from start to end: it is read whole
// at once (dos_read_file) and the stream reads from memory, without a
// descriptor (fileno gives -1). A pipe, a device, a file whose read fails
// or a file of more than 1 MiB is opened by dos_fopen instead, to wait,
// fail or be read as it would.
FILE *dos_fopen_whole(const char *dos_name);

// dos_fopen, and the state of the file opened (of its descriptor) in
// `state`, for a caller that would ask for it next.
FILE *dos_fopen_state(const char *dos_name, const char *mode, struct stat &state);

// File operations of the command interpreter, done directly. Each returns 0
// on success or an errno value.
int dos_remove(const char *dos_name);
int dos_rename(const char *from, const char *to);   // fails if `to` exists
int dos_replace(const char *from, const char *to);  // `to` replaced atomically
int dos_copy(const char *from, const char *to);     // `to` created or truncated; EINVAL onto itself
int dos_exists(const char *dos_name);               // 1 when the file exists

// Whether two names reach one existing file (the same name in another
// spelling, or two links of one file): compared by device and inode.
bool dos_same_file(const char *a, const char *b);

// One directory entry as the DOS directory search reports it.
struct dos_find_entry {
    std::string name;  // the host spelling of the file name, no directory
    uint64_t size;     // bytes
};

// Directory search: the files (not directories) of the pattern's directory
// whose names match its last component, with "*" and "?" compared without
// regard to case; sorted by name (upper-cased) as DOS's sorted listing.
//   entries: cleared, then filled.
//   returns 0, or an errno value when the directory cannot be read.
int dos_find(const char *pattern, std::vector<dos_find_entry> &entries);

// Free space of the file system that holds the named directory, in bytes.
int dos_disk_free(const char *dos_dir, uint64_t &bytes);

// Expands a name to a full path: the current directory put in front of a
// relative name, "." and ".." resolved lexically, slashes kept as the host's.
//   full: receives the path, NUL-terminated, at most DOS_PATH_MAX - 1 chars.
//   returns 0, or -1 when the result would be longer (full is then empty).
int dos_full_path(const char *name, char full[DOS_PATH_MAX]);

// The directory of the running program's real file (symbolic links
// followed), with a trailing '/'. argv0 is used when it holds a directory,
// /proc/self/exe otherwise; an argv0 naming no file is taken as it stands.
std::string program_directory(const char *argv0);

// Upper-cases a-z in place (other bytes untouched), as the DOS programs do.
void dos_upper(char *text);

// ---------------------------------------------------------------- host names as they stand

// What a host entry is. Following a link, HOST_DANGLING_LINK and
// HOST_LINK_LOOP tell why it reaches nothing.
enum {
    HOST_MISSING = 0,
    HOST_FILE,
    HOST_FOLDER,
    HOST_LINK,  // only when links are not followed
    HOST_DANGLING_LINK,
    HOST_LINK_LOOP,
    HOST_FIFO,
    HOST_DEVICE,
    HOST_SOCKET
};

// The kind of the entry at a host path, its link followed or not; nothing
// is opened, so a FIFO or a device is told before anyone waits on it.
int host_kind(const std::string &path, bool follow);

// "a FIFO", "a device", "a link to nothing", "a link loop", ... for messages.
const char *host_kind_text(int kind);

// One entry of a host folder, its kind with links followed.
struct host_entry {
    std::string name;
    int kind;
};

// Every entry of the folder but "." and "..", sorted by name.
//   returns 0, or an errno value when the folder cannot be read.
int host_list(const std::string &folder, std::vector<host_entry> &entries);

// A file by device and inode, with its size and time of change.
struct host_identity {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t mtime_ns = 0;
};
// returns 0, or an errno value (links followed).
int host_identity_of(const std::string &path, host_identity &id);

// Removes the file of exactly this name (no folding, a link removed as a
// link). returns 0 when it is gone or was never there, FAIL_NOT_FILE for a
// folder or another kind of entry, or an errno value.
int host_remove_file(const std::string &path);

// Makes one folder of exactly this name; one already there counts when it
// is a folder itself, not a link. returns 0, or an errno value (EEXIST for
// anything else under the name).
//   made: set to whether this call made it (it is empty then).
int host_make_folder(const std::string &path, bool *made = nullptr);

// The bytes of the regular file at exactly this name, its link followed or
// not; a FIFO or a device is opened without waiting and refused by its kind
// (for names a caller knows to be files, or to be refused if they are not).
//   returns 0, FAIL_NOT_FILE for anything but a file (a link when not
//   followed), or an errno value; bytes empty on a failure.
int host_read_file(const std::string &path, bool follow, std::string &bytes);

// A new file under the name written with the bytes, directly, with no
// temporary file: for a folder just made, where no earlier file can be
// lost. returns 0, or an errno value (EEXIST when the name is taken).
int host_create_file(const std::string &path, const std::string &bytes);

// ---------------------------------------------------------------- text lines

// Reads one text line into buf (at most size - 1 characters, NUL-terminated),
// without its line end; CR LF and LF both end a line, a lone CR at the very
// end of the file too. A longer line is handed out in pieces of size - 1
// characters, the way fgets hands it out.
//   returns the number of characters stored, or -1 at the end of the file
//   (buf is then empty).
int text_read_line(FILE *f, char *buf, int size);

// Reads one text line as a fixed-length record: at most `width` characters
// are kept (NUL-terminated, so rec holds width + 1 bytes) and the rest of a
// longer line is skipped. Line ends as for text_read_line; NUL bytes in the
// line are kept.
//   returns the line's own length (above width when it was cut), or -1 at
//   the end of the file (rec is then empty).
int text_read_record(FILE *f, char *rec, int width);

// Writes the text followed by CR LF. returns 0, or an errno value.
int text_write_line(FILE *f, const char *text);

// For the fault tests: with STOP_AT_LINE_VARIABLE set to "PID:N", the
// process PID stops itself (SIGSTOP) right after the Nth line it writes
// with text_write_line or text_write_record, that file flushed, so that a
// test can kill it in the middle of a file being written. Honoured only
// when PID is the process's own, so that a value left in an environment
// never stops a program. stop_at_line_for is the rule: line set to N.
constexpr const char *STOP_AT_LINE_VARIABLE = "QK_STOP_AT_LINE";
bool stop_at_line_for(const char *value, long self, long &line);

// Writes `length` bytes of text (NUL bytes included) followed by CR LF.
// returns 0, or an errno value.
int text_write_record(FILE *f, const char *text, int length);

// One CSV cell as spreadsheet-safe writers make it: a leading =, +, -, @,
// tab or CR made text by a ' in front, so that no spreadsheet takes it for
// a formula, and quoted when it holds a comma, a quote or a line end (line
// ends then as blanks).
std::string csv_cell(const std::string &text);

// ---------------------------------------------------------------- files written whole

// A file is replaced whole or not at all: its new content goes into a
// temporary file in the same folder, which is flushed, synced and renamed
// over the old name. A failure or a kill leaves the old file whole; a
// temporary file left by a kill carries REPLACE_TEMP_MARK after the name.
// A symbolic link standing under the name is replaced, never written through.
struct replacement {
    std::string path;                // host path of the file being replaced
    std::string temp_path;           // host path of the temporary file; empty when none
    FILE *file = nullptr;            // the temporary file, open for writing
    std::unique_ptr<char[]> buffer;  // file's buffer, while it is open
};

constexpr const char *REPLACE_TEMP_MARK = ".tmp-";

// Creates the temporary file beside the file named; it gets the old file's
// permissions, or those of a new file.
//   returns 0 (r.file open), or an errno value or FAIL_ constant (r.file
//   nullptr, nothing created). A folder under the name is refused (EISDIR),
//   and so is a device, a pipe or a socket (FAIL_NOT_FILE): its node is
//   never replaced. A link is replaced, not followed.
int replace_open(const char *dos_name, replacement &r);

// An output the user named: where the name stands for a device or a pipe
// (itself or behind a link), there is no file to replace and it is written
// directly (r.temp_path stays empty); anything else as replace_open. Not
// for a program's working files, which must always be fresh files.
int output_open(const char *dos_name, replacement &r);

// Flushes, syncs and closes the temporary file and renames it over the
// old one (a device or pipe of output_open: flushed and closed only).
// returns 0, or an errno value: the temporary file is then removed and the
// old file is as it was.
int replace_commit(replacement &r);

// Closes and removes the temporary file; the old file stays as it was.
void replace_abandon(replacement &r);

// A batch of many programs can sync once at its end instead of at every
// file: defer_child_syncs sets DEFER_SYNC_VARIABLE to the caller's process
// number, and in the programs it then starts itself replace_commit still
// renames the finished file over the old one but leaves out the syncs; the
// caller calls sync_file_system when the batch is done (the folder runner
// does), and the caller's own replacements leave them out as well. The
// variable is honoured only when it names the parent process (or the
// process itself), so that a value left in a user's environment never
// turns the syncs off. A worker passes the deferral on to the programs it
// starts.
constexpr const char *DEFER_SYNC_VARIABLE = "QK_DEFER_SYNC";
void defer_child_syncs();
bool sync_deferred();
// The rule of sync_deferred: `value` (the variable, or null when unset) is
// the decimal process number `parent`, with nothing else.
bool sync_deferred_for(const char *value, long parent);

// Syncs the file system that holds the folder. returns 0 or an errno value.
int sync_file_system(const char *dos_dir);

// Removes every temporary file of the run not yet renamed into place;
// the unhandled-failure report calls it before the program ends.
void remove_pending_temps();

// `to` replaced whole by a copy of `from` (`from` stays). returns 0, or an
// errno value with `to` untouched; EINVAL when both name one file.
int dos_copy_over(const char *from, const char *to);

// `from` takes the place of `to`: renamed where both are on one file
// system, else copied whole over `to` and then removed. returns 0, or an
// errno value with `to` untouched.
int dos_move_over(const char *from, const char *to);

// True when the name, itself or behind a link, is a device, a pipe or a
// socket: something that is neither a file nor a folder.
bool dos_special_file(const char *dos_name);

// One writer at a time: an advisory lock on the named lock file (created
// when missing, never through a link), held until the program ends; asked
// again by the same program, it is held already. A lock held by another
// program is tried again for up to wait_seconds.
//   returns 0 when held, FAIL_IN_USE when another run keeps it, or an errno
//   value when the lock file cannot be opened.
int dos_lock(const char *dos_name, int wait_seconds);

// What a program's end does for the next program: the locks dos_lock took
// released, the temporary files, the typed spellings and the first failure
// of standard output forgotten (for a worker that calls programs' bodies).
void program_state_reset();

// How long a second run waits for the lock of the first.
constexpr int LOCK_WAIT_SECONDS = 5;

// ---------------------------------------------------------------- or fail

// The file operations of the programs that do no error handling of their
// own: each failure ends the program with the unhandled-failure report
// naming the file.

// Opens a file by its DOS name; an empty name is a bad file name.
FILE *open_or_fail(const char *name, const char *mode);

// Writes one CR LF line.
void write_line_or_fail(FILE *f, const char *text, const char *name);

// Writes a line of `length` characters (NUL bytes included) and CR LF.
void write_record_or_fail(FILE *f, const char *text, int length, const char *name);

// Closes a file; a read or write that went wrong earlier counts too.
void close_or_fail(FILE *f, const char *name);

// replace_open, output_open and replace_commit, failing the same way.
FILE *replace_open_or_fail(const char *name, replacement &r);
FILE *output_open_or_fail(const char *name, replacement &r);
void replace_commit_or_fail(replacement &r, const char *name);

// Standard output written a line at a time, so that it keeps its place
// among the messages on standard error when both go to one file. The
// first failed write is remembered for finish_output's report (a stream
// flushed at every line has long lost its errno by the end of the run).
void stdout_by_lines();

// Checks at the end of a program that its standard output was written and
// closed without error; otherwise the unhandled-failure report ends the
// program. returns status.
int finish_output(int status);

// ---------------------------------------------------------------- failures

// The one exit status of an unhandled failure; never 0 and never one of
// VERDICT's answers 1 to 5.
constexpr int UNHANDLED_EXIT = 9;

// Failure codes beyond errno that the report knows by name.
constexpr int FAIL_PAST_END = -1;    // "Input past end of file"
constexpr int FAIL_BAD_NAME = -2;    // "Bad file name"
constexpr int FAIL_BAD_NUMBER = -3;  // "Invalid numeric format"
constexpr int FAIL_IN_USE = -4;      // "File in use by another run"
constexpr int FAIL_NOT_FILE = -5;    // "Not a regular file"

// The failure's name: "File not found", "Path not found", "Bad file name",
// "Disk full", "Input past end of file" or the host's text for errno.
const char *failure_name(int code, const char *file_name);

// Writes the failure's name and the file on standard error and ends the
// program with UNHANDLED_EXIT. code is an errno value or a FAIL_ constant.
[[noreturn]] void unhandled_failure(int code, const char *file_name);

// For fuzzing harnesses only: a hook that unhandled_failure calls after the
// report instead of ending the program. It must not return (when it does,
// the program ends as before). nullptr restores the default.
void set_unhandled_failure_hook(void (*hook)());

// ---------------------------------------------------------------- console

// One key from standard input without echo (raw mode on a terminal, a plain
// read otherwise). returns the character code 0-255, or -1 at end of input.
int console_getch();

// Clears the screen, only when standard output is a terminal.
void console_clear();

// Sounds the bell: the BEL character on standard output.
void console_bell();

// The width in characters of the terminal standard output writes to; 0
// when standard output is not a terminal.
int console_columns();

// The system's own message texts are in the PC character set (code page
// 437); file contents and names are passed on as they are.
// pc_to_utf8: the text with its bytes 0x80 to 0xFF as UTF-8 (ASCII kept).
void pc_to_utf8(const char *text, std::string &utf8);
// pc_fputs: writes a message text as fputs does, in UTF-8 when the
// environment's locale (LC_ALL, LC_CTYPE, LANG) uses UTF-8, else as the
// original bytes. returns what fputs returns.
int pc_fputs(const char *text, FILE *f);

// ---------------------------------------------------------------- stop requests

// What asks an interactive run to end early, the way the analyst's EXIT does.
enum { STOP_NONE = 0, STOP_WINDOW = 1, STOP_INTERRUPT = 2, STOP_TERMINATE = 3, STOP_HANGUP = 4, STOP_DISPLAY_LOST = 5 };

// From now on Ctrl-C (SIGINT), SIGTERM and SIGHUP (the terminal closed)
// only set the request (the handler does nothing else), and closing the
// screen window or losing it (killed from outside, the display's
// connection gone) sets it instead of ending the program. The input layer then answers every wait for a key at
// once with Esc, so a program that watches must look at stop_requested()
// after each input it waited for and wind up.
void stop_watch();
// Back to the default signal handling, nothing requested (for tests).
void stop_reset();
// 1 while watched.
int stop_watched();
// Holds off (true) or lets in again (false) SIGINT, SIGTERM and SIGHUP,
// around work that must not be cut in two.
void stop_signals_held(bool held);
// Sets the request; the first reason stays. Safe in a signal handler.
void stop_request(int reason);
// The reason requested, STOP_NONE while there is none. After SIGHUP the
// first call points standard output and error, where they went to the
// terminal, at /dev/null: the terminal is gone, and a failed write would
// end the wind-up as an unhandled failure.
int stop_requested();
// What ended it, for the one-line note: "the screen window was closed",
// "Ctrl-C", "SIGTERM", "SIGHUP", "the screen window was lost".
const char *stop_reason_text(int reason);

// ---------------------------------------------------------------- child programs

// Starts a program as a child process, without a shell: each argument is
// passed as it stands. The child runs in `cwd` (empty: the current folder),
// reads nothing (standard input from /dev/null), and writes its standard
// output and error, appended, into output_file (empty: the parent's).
//   pid: the child's process id, 0 when it could not be started.
//   returns 0, or an errno value (the folder or the file could not be used,
//   or no process could be made). A program that cannot be executed ends the
//   child with status 127 and a message in output_file.
int child_start(const std::string &program, const std::vector<std::string> &args, const std::string &cwd,
                const std::string &output_file, long &pid);

// Starts a child as child_start does, but instead of executing the program
// the child calls `entry` (a program's main body linked into this one) with
// the program's name as argv[0] and the arguments, and ends with what it
// returns. The child is made to stand where the executed program would:
// signal handlers back to their defaults, no stop requested, only the
// standard descriptors open, standard input and output fresh streams. Its
// globals are those of this process at the call: a caller that has run no
// entry itself gives each child the state of a program just started.
int child_call(int (*entry)(int, char **), const std::string &program, const std::vector<std::string> &args,
               const std::string &cwd, const std::string &output_file, long &pid);

// Whether the file is a program this process may run.
bool child_runnable(const std::string &program);

// The host file of a program named in a setting: a name with a folder
// through the DOS-name resolver, a bare name in the folders of PATH (letter
// case not minded, since settings are upper case), the first regular file
// there that this process may run.
//   returns 0 and sets host, or ENOENT.
int find_program(const std::string &name, std::string &host);

// Runs a program without a shell and waits for it: argv as given (argv[0]
// the name it is called by), the parent's standard streams, folder and
// environment.
//   status: its exit status, 128 + the signal number when a signal ended it.
//   returns 0 when it ran, or the errno value of the failure to start it
//   (one the program could not be executed with included).
int child_run(const std::string &program, const std::vector<std::string> &argv, int &status);

// A host path made absolute without a length limit: the current folder put
// in front of a relative name, "." and ".." resolved lexically, no trailing
// '/' (but for the root).
std::string host_absolute(const std::string &name);

// Makes the folder and every missing folder above it (host names).
//   returns 0 when the folder is there afterwards, else an errno value.
int make_folders(const std::string &path);

// Waits for any child to end.
//   pid: the child that ended, 0 when there is none left.
//   status: its exit status, 128 + the signal number when a signal ended it.
void child_wait(long &pid, int &status);

// Waits for the one child to end (child_wait's status).
void child_wait_for(long pid, int &status);

// A worker: a child forked once from this process, with everything it has
// loaded, that serves one request after another over a channel of its own
// (message boundaries kept).
struct worker_link {
    long pid = 0;          // 0: none
    int channel = -1;      // this end: requests out, replies in
    void *note = nullptr;  // WORKER_NOTE_SIZE bytes shared with the worker, zeroed at its start
};

// The bytes a worker and its parent share without a message: what the
// worker notes of its work is read by the parent after its end, and what
// the parent notes there the worker reads when it likes.
constexpr size_t WORKER_NOTE_SIZE = 4096;

// In a worker: its note (null in any other process).
void *worker_own_note();

// The longest message a worker channel carries.
constexpr size_t WORKER_MESSAGE_MAX = 65536;

// Forks a worker standing as child_call's child does (signal handlers at
// their defaults, no stop requested, standard input /dev/null, no
// descriptor of this process's but the standard three, standard output and
// error on /dev/null), which runs serve(channel) with its own end of the
// channel and ends with what it returns.
//   returns 0, or an errno value.
int worker_start(int (*serve)(int channel), worker_link &w);

// Sends one message, whole.
//   returns 0, or an errno value (EPIPE: the other end is gone).
int worker_send(int channel, const std::string &message);

// Receives one message.
//   returns 0, -1 when the other end is gone, or an errno value.
int worker_receive(int channel, std::string &message);

// Waits until one of the channels holds a message or its other end is gone,
// at most `timeout_ms` milliseconds (negative: as long as it takes).
//   which: the index of that channel.
//   returns 0, EINTR when a stop was asked for while it waited (the caller
//   sees to it and waits again), ETIMEDOUT when the time ran out first, or
//   another errno value.
int worker_wait(const std::vector<int> &channels, size_t &which, int timeout_ms = -1);

// Closes this end of the channel and waits for the worker to end; its
// note goes with it.
//   status: its exit status, 128 + the signal number when a signal ended it.
void worker_end(worker_link &w, int &status);

// In a worker: calls `entry` as child_call's child would (argv[0] the
// program, in the folder, standard output and error appended to the
// output file, signal handlers at their defaults, no stop requested), in
// this process, and then puts the process back as a program's end would
// leave the next call: every stream flushed, the locks the call took
// released, standard output the worker's own stream again, no descriptor
// left open but the standard three and the worker's channel, the worker's
// own folder the current one again, its environment as it was. A call that
// ends the process ends the worker.
//   status: what entry returned, as an exit status (0 to 255); 127 when the
//   folder could not be entered.
//   returns 0, or the errno value of an output file that cannot be opened
//   (entry not called).
int call_here(int (*entry)(int, char **), const std::string &program, const std::vector<std::string> &args,
              const std::string &cwd, const std::string &output_file, int &status);

// In a worker: the calls of one chain, one after another in one folder
// with one output file, each meeting what call_here's call meets. The
// folder is entered and the output file opened at the chain's first call
// (or when a call names others); standard input and output stay as they
// are between the calls when a call left their descriptors on the same
// files, and are opened again when not. After each call the process is put
// back as a program's end would leave it (streams, locks, the handlers of
// the platform's stop signals, descriptors, environment); the handlers of
// other signals a program or a library may catch go back to their
// defaults at the chain's end, when chain_end puts the worker back as
// call_here leaves it.
//   status, returns: as call_here.
int chain_call(int (*entry)(int, char **), const std::string &program, const std::vector<std::string> &args,
               const std::string &cwd, const std::string &output_file, int &status);
void chain_end();
