// The current date, behind an interface so that tests fix it.
#pragma once

namespace tomel {

struct Date {
  int year;   // four digits
  int month;  // 1..12
  int day;    // 1..31
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date Today() const = 0;
};

// The system's local date.
class SystemClock : public Clock {
 public:
  Date Today() const override;
};

class FixedClock : public Clock {
 public:
  explicit FixedClock(Date date) : date_(date) {}
  Date Today() const override { return date_; }
  void Set(Date date) { date_ = date; }

 private:
  Date date_;
};

}  // namespace tomel
