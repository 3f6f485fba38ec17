// The workers of the folder runner: long-lived processes forked once from
// the runner, each running the steps of one recording after another, so
// that a step costs no process of its own while a step that ends its
// process still takes only its worker down.
#pragma once

#include <string>
#include <vector>

// A step as sent to a worker, and what the worker says of it.
struct step_order {
    std::string program;  // a path whose last part names the program
    std::vector<std::string> args;
    std::string cwd;          // the folder it runs in
    std::string output_file;  // standard output and error appended here
};

std::string step_order_text(const step_order &order);

// returns false when the text is no step order.
bool read_step_order(const std::string &text, step_order &order);

// An order with no program is the runner's own work on a recording (its
// args say which), done in the worker so that the runner only hands out
// orders: the function the runner sets here before its first worker
// starts does it, with stop signals held off, and returns the reply, ""
// for none.
extern std::string (*runner_task)(const std::vector<std::string> &args);

// The reply: the step's exit status, or the errno value that kept it from
// starting.
std::string step_reply_text(int status, int start_error);

// returns false when the text is no reply.
bool read_step_reply(const std::string &text, int &status, int &start_error);

// The worker's loop: each order received is run with step_run and
// answered, until the runner closes its end.
//   returns the worker's exit status.
int serve_steps(int channel);
