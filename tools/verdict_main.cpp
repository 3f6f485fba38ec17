#include "tools.h"

int main(int argc, char **argv) {
    std::string tail;
    command_tail(argc, argv, tail);
    return verdict(tail);
}
