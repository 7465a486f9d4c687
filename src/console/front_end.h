// The kanji input front end. A terminal program cannot switch the user's
// input method, so the front end here only keeps its state: the dialogues
// switch it exactly as they would a real one.
#pragma once

namespace tomel {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Finds the resident front end (0: none), keeps its state as the start
  // state and switches it off. Returns the kind.
  virtual int FepInit();
  // Puts the front end back into the start state.
  virtual void FepTerm();
  virtual void FepOn();
  virtual void FepOff();

  bool IsOn() const { return on_; }
  bool Initialised() const { return initialised_; }

 private:
  bool on_ = false;
  bool start_state_ = false;
  bool initialised_ = false;
};

}  // namespace tomel
