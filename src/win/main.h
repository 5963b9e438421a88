#pragma once
// The program's entry: the self-test mode or a normal run of the main window.

namespace tavo {

using selfTestFn = bool (*)();

// The whole life of the UI thread; returns the process exit status: 0 for a passed self-test and
// for a normal run that ended through the message loop, 1 for a failed self-test and for a
// start-up that failed.
int main(selfTestFn selfTest);

}  // namespace tavo
