// The folder runner's workers: the orders they take and their loop.
#include "step_worker.h"

#include <cstdio>
#include <cstdlib>

#include "inprocess.h"
#include "platform.h"

std::string step_order_text(const step_order &order) {
    std::string text = order.program;
    for (const std::string *field : {&order.cwd, &order.output_file}) text += '\0' + *field;
    for (const std::string &a : order.args) text += '\0' + a;
    return text;
}

bool read_step_order(const std::string &text, step_order &order) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        size_t end = text.find('\0', from);
        fields.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    if (fields.size() < 3) return false;
    order.program = fields[0];
    order.cwd = fields[1];
    order.output_file = fields[2];
    order.args.assign(fields.begin() + 3, fields.end());
    return true;
}

std::string step_reply_text(int status, int start_error) {
    return start_error != 0 ? "E" + std::to_string(start_error) : "S" + std::to_string(status);
}

bool read_step_reply(const std::string &text, int &status, int &start_error) {
    status = start_error = 0;
    if (text.size() < 2 || (text[0] != 'S' && text[0] != 'E')) return false;
    char *end = nullptr;
    long n = std::strtol(text.c_str() + 1, &end, 10);
    if (*end != '\0' || n < 0) return false;
    (text[0] == 'S' ? status : start_error) = static_cast<int>(n);
    return true;
}

std::string (*runner_task)(const std::vector<std::string> &args) = nullptr;

int serve_steps(int channel) {
    for (;;) {
        std::string text;
        if (worker_receive(channel, text) != 0) return 0;  // the runner is done
        step_order order;
        if (!read_step_order(text, order)) return 2;
        if (order.program.empty()) {
            if (!runner_task) return 2;
            // Files of the runner's are written whole or not at all.
            stop_signals_held(true);
            std::string reply = runner_task(order.args);
            stop_signals_held(false);
            if (!reply.empty() && worker_send(channel, reply) != 0) return 0;
            continue;
        }
        int status = 0;
        int err = step_run(order.program, order.args, order.cwd, order.output_file, status);
        if (worker_send(channel, step_reply_text(status, err)) != 0) return 0;
    }
}
