// The program with the in-memory camera, for the end-to-end tests. The test chooses what the
// camera's user answers to the permission prompt and whether the camera hangs in its start, and
// may ask for a report, written as the process ends, of whether each capture session was still
// running; everything else is the real program.
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "app/tavelin_main.h"
#include "platform/headless/control.h"

namespace {

std::string reportPath;

void reportSessions() {
    std::ofstream report(reportPath);
    for (const auto& session : platform::headless::sessions())
        report << "session running=" << (session->isRunning() ? "true" : "false") << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    const char* access = std::getenv("TAVELIN_E2E_CAMERA_ACCESS");
    platform::headless::setAccessAnswer(!access || std::string_view(access) != "denied");
    const char* start = std::getenv("TAVELIN_E2E_CAMERA_START");
    platform::headless::setSessionStartHangs(start && std::string_view(start) == "hangs");
    if (const char* path = std::getenv("TAVELIN_E2E_REPORT")) {
        reportPath = path;
        std::at_quick_exit(reportSessions);
    }
    return tavelinMain(argc, argv);
}
