#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace platform::gst {

// A helper program whose standard output this process reads. It is started from the backend
// thread and dies with the process; destroying the object ends it and reaps it.
class ChildProcess {
public:
    static std::optional<ChildProcess> start(const std::vector<std::string>& argv);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ~ChildProcess();

    int output() const { return output_; }

private:
    ChildProcess(pid_t pid, int output) : pid_(pid), output_(output) {}

    pid_t pid_;
    int output_;
};

}  // namespace platform::gst
