#pragma once

#include <string>
#include <vector>

// Sends the process's standard error to a temporary file while it lives, so tests can read the
// exact lines the system wrote.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // The whole lines written since the previous call.
    std::vector<std::string> takeLines();

private:
    int savedStderr_;
    int file_;
    long readOffset_ = 0;
};
