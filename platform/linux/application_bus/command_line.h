#pragma once

// The command's options, which reach the Tavelin already running on this desktop through its
// application interface: what a launcher's actions and the user's key bindings run.
namespace platform::linux_desktop {

enum class Request {
    // No option: start, or, where one runs, tell the user how to reach it.
    start,
    // --toggle: show or hide the running program's overlay; with none running, start it, shown.
    toggle,
    // --quit: quit the running program; with none running, nothing.
    quit,
};

// The request of the process arguments. --help prints the usage and ends the process with status
// 0; anything else it does not know, on standard error with status 2.
Request requestFromArguments();

// Another Tavelin holds this desktop: hands it the request over the session bus and ends the
// process, with status 0 when the running program took it (a plain start always leaves with 0),
// otherwise 1 and one line on standard error that says why.
[[noreturn]] void passToRunningProgram(Request request);

// Ends the process with status 0 and one line, for --quit where no Tavelin runs.
[[noreturn]] void leaveAsNothingRuns();

}  // namespace platform::linux_desktop
