// Small fixtures for the batch tool runs.
#pragma once

#include <string>
#include <vector>

// Lines as a DOS text file: each ended by CR LF.
inline std::string dos_text(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) text += line + "\r\n";
    return text;
}
