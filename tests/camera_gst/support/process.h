#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace camera_test {

// A program a test starts, silenced, and stops by its process id at the latest when the object
// goes. It also ends when the thread that started it does (tests start them from the main
// thread), so a crashed test leaves nothing running.
class Process {
public:
    // `stdinPath`, when given, is opened read-only as the program's standard input.
    explicit Process(const std::vector<std::string>& argv,
                     const std::optional<std::string>& stdinPath = std::nullopt);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    void stop();
    // Waits for the program to end by itself; its exit status, or -1 when it did not exit.
    int wait();

private:
    pid_t pid_ = -1;
};

}  // namespace camera_test
