// What stands between the virtual console and a real device: the terminal
// backend in the program, a scripted one in the tests.
#pragma once

namespace tomel {

class Console;

// Thrown from a key read when the program is asked to end (hang-up or
// termination signal): it unwinds every dialogue back to the program entry,
// which then shuts down in order. Key reads after it answer KEY_CR at once.
struct TerminationRequested {};

class Backend {
 public:
  virtual ~Backend() = default;

  // Reads the next key byte. With wait false, returns 0 at once when none is
  // waiting. Before it waits, the backend brings the device up to date with
  // the console's cells and cursor.
  virtual int ReadKey(const Console& console, bool wait) = 0;

  // Brings the device up to date with the console now, without reading a
  // key (before work that keeps the program from reading keys for a while).
  virtual void Refresh(const Console& /*console*/) {}

  // Gives the device back (the program is about to end).
  virtual void Finish() {}
};

}  // namespace tomel
