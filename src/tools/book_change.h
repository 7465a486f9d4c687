// One book read for a change and written back as the full-screen
// modification writes it: one journalled save of that book alone, so that
// a stop at any point leaves it as it was or as it is meant to be.
#pragma once

#include <cstdint>
#include <string>

#include "store/book_record.h"
#include "tools/command_tools.h"

namespace tomel {

class BookChange {
 public:
  // Opens the catalogue (directory: the operand, "" for the default one)
  // and reads the book of registration number `number` as typed. false with
  // status set after saying why: the catalogue cannot be used or read, its
  // record files disagree, or it holds no such book.
  bool Open(const ToolIo& io, const std::string& directory, const std::string& program_path,
            const std::string& number, int& status);

  BookRecord& book() { return book_; }
  int64_t number() const { return static_cast<int64_t>(n_) + 1; }

  // Writes the book back; EXIT_DONE, or EXIT_TROUBLE after saying that the
  // catalogue is as it was.
  int Save(const ToolIo& io);

 private:
  ToolCatalogue catalogue_;
  BookRecord book_{};
  int32_t n_ = 0;
};

// A book's title (Shift-JIS) for a message: UTF-8, its controls shown.
std::string ShownText(std::string_view sjis);

}  // namespace tomel
