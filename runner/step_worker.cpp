// The folder runner's workers: their loop.
#include "step_worker.h"

#include "platform.h"

std::string (*worker_order)(const std::string &order, int channel) = nullptr;

int serve_orders(int channel) {
    if (!worker_order) return 2;
    for (;;) {
        std::string order;
        if (worker_receive(channel, order) != 0) return 0;  // the runner is done
        std::string reply = worker_order(order, channel);
        if (!reply.empty() && worker_send(channel, reply) != 0) return 0;
    }
}
