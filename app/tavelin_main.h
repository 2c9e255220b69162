#pragma once

// The program's entry: sets up the application and its controller and runs the event loop.
int tavelinMain(int argc, char** argv);
