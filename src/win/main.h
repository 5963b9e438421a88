#pragma once
// The program's entry: the self-test mode or a normal run of the main window.

#include <string>

namespace tavo {

using selfTestFn = bool (*)();

// What the training program tells the trainee besides the window: there is no scanner to type the
// answer to SX32, so the trainee types it, and this is the version its simulated scanner has.
struct trainingNotes {
  std::string version;
};

// The whole life of the UI thread; returns the process exit status: 0 for a passed self-test and
// for a normal run that ended through the message loop, 1 for a failed self-test and for a
// start-up that failed. The training program passes its notes.
int main(selfTestFn selfTest, const trainingNotes* training = nullptr);

}  // namespace tavo
