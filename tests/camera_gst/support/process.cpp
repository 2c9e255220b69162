/*
 * Starts the tests' helper programs. Argv and the program path are built before fork; the child
 * ties its life to the parent, takes stdin from a file or /dev/null, silences stdout and stderr,
 * then execs with this process's environment. stop sends SIGTERM and reaps the child, and wait
 * reaps one that ends by itself. Either leaves pid_ at -1, so later calls and the destructor do
 * nothing.
 */
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace camera_test {
namespace {

// Names with a slash are used as given; others are tried in each PATH directory in order, with
// /usr/bin:/bin used when PATH is unset.
std::string resolve(const std::string& program) {
    if (program.find('/') != std::string::npos) {
        return program;
    }
    std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    std::string directory;
    while (std::getline(path, directory, ':')) {
        std::string candidate = directory + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    throw std::runtime_error("cannot find " + program);
}

}  // namespace

Process::Process(const std::vector<std::string>& argv,
                 const std::optional<std::string>& stdinPath) {
    // Everything the child needs is prepared before fork: between fork and exec only
    // async-signal-safe calls are allowed.
    std::string program = resolve(argv.at(0));
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const char* input = stdinPath ? stdinPath->c_str() : "/dev/null";
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("cannot start " + argv[0]);
    }
    if (pid_ == 0) {
        // A test that crashes must not leave its servers behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, the death signal will never come, so the
        // child quits at once.
        if (getppid() != parent) {
            _exit(127);
        }
        int in = open(input, O_RDONLY);
        int out = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) {
            _exit(127);
        }
        execve(program.c_str(), args.data(), environ);
        _exit(127);
    }
}

Process::~Process() {
    stop();
}

void Process::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Reaping right after the signal keeps the program from lingering as a zombie and means it
        // has really ended when stop returns.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

int Process::wait() {
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) {
        return -1;
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace camera_test
