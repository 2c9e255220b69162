// Preloaded into the program by the tests: sends the process the signal numbered by
// TAVELIN_E2E_SIGNAL_AT_LOAD while the dynamic loader runs the libraries' constructors, before
// main and before Qt, GLib or anything else the program uses is set up.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace {

[[gnu::constructor]] void signalAtLoad() {
    if (const char* number = std::getenv("TAVELIN_E2E_SIGNAL_AT_LOAD"))
        kill(getpid(), std::atoi(number));
}

}  // namespace
