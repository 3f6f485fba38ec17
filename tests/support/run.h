// Helpers for tests that run the built programs in a scratch folder.
#pragma once

#include <string>
#include <vector>

struct run_result {
    int status;       // exit status; 128 + signal when killed
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs a program of build/bin (or a path with a '/') in `cwd`.
// stdin_text is fed on standard input (closed afterwards); env entries
// "NAME=value" are added to the environment. A run longer than
// timeout_seconds is killed and reported as status 128 + SIGKILL.
run_result run_program(const std::string &program, const std::vector<std::string> &args, const std::string &cwd,
                       const std::string &stdin_text = "", const std::vector<std::string> &env = {},
                       int timeout_seconds = 60);

// Full path of a program or data file in build/bin.
std::string bin_path(const std::string &name);
// The source tree and its analyst-picked real recordings (data/real).
std::string source_dir();
std::string real_data_dir();

// A new empty folder under the system's temporary directory, removed with
// all it holds when the test program ends.
std::string make_temp_dir(const std::string &tag);

void write_file(const std::string &path, const std::string &bytes);
std::string read_file(const std::string &path);
bool file_exists(const std::string &path);

// The names a folder holds but "." and "..", sorted, each followed by a
// blank ("A.PUN B.PUN "): a test sees at once what was left behind.
std::string folder_names(const std::string &dir);
