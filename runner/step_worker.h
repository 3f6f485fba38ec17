// The workers of the folder runner: long-lived processes forked once from
// the runner, each running the chains of one recording after another, so
// that a step costs no process of its own while a step that ends its
// process still takes only its worker down.
#pragma once

#include <string>

// A worker's work on one order of the runner (a recording's whole chain):
// the function the runner sets here before its first worker starts. It
// may send notes on the channel as it goes, and returns the reply, "" for
// none.
extern std::string (*worker_order)(const std::string &order, int channel);

// The worker's loop: each order received is done and answered, until the
// runner closes its end.
//   returns the worker's exit status.
int serve_orders(int channel);
