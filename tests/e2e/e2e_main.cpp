// The program with the in-memory camera, for the end-to-end tests. The test chooses what the
// camera's user answers to the permission prompt; everything else is the real program.
#include <cstdlib>
#include <string_view>

#include "app/tavelin_main.h"
#include "platform/headless/control.h"

int main(int argc, char** argv) {
    const char* access = std::getenv("TAVELIN_E2E_CAMERA_ACCESS");
    platform::headless::setAccessAnswer(!access || std::string_view(access) != "denied");
    return tavelinMain(argc, argv);
}
