#include "support/stderr_capture.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

StderrCapture::StderrCapture() {
    std::fflush(stderr);
    char path[] = "/tmp/tavelin-stderr-XXXXXX";
    file_ = ::mkstemp(path);
    if (file_ < 0)
        throw std::runtime_error("cannot create the standard-error file");
    ::unlink(path);
    savedStderr_ = ::dup(STDERR_FILENO);
    ::dup2(file_, STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
    std::fflush(stderr);
    ::dup2(savedStderr_, STDERR_FILENO);
    ::close(savedStderr_);
    ::close(file_);
}

std::vector<std::string> StderrCapture::takeLines() {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::pread(file_, buffer, sizeof buffer, readOffset_);
        if (got <= 0)
            break;
        text.append(buffer, std::size_t(got));
        readOffset_ += got;
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    // A partial last line stays for the next call.
    readOffset_ -= long(text.size() - start);
    return lines;
}
