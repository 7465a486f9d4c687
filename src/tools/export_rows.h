// The rows of tomel export, made stretch by stretch: one after the other, or
// on several threads that hand them to write in their order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "keywords/keyword_table.h"
#include "shell/data_paths.h"
#include "store/catalogue_reader.h"
#include "tools/catalogue_rows.h"

namespace tomel {

// How the rows are written.
struct RowForm {
  bool json = false;
  bool excel = false;
  bool ascii_json = false;
  TextEncoding encoding = TextEncoding::UTF8;
  const std::vector<int>* page_columns = nullptr;  // an HTML page's table
};

// The books are made into rows this many at a time, each stretch by one of
// several threads, and written out in their order: the reader's own blocks.
constexpr int32_t kStretchBooks = 4096;
constexpr unsigned kMostThreads = 8;

// Appends the rows of the books numbers[first] to numbers[end - 1]; false
// when the record files cannot be read.
bool AppendRows(CatalogueReader& reader, const std::vector<int32_t>& numbers, int64_t first,
                int64_t end, const KeywordTable& keywords, const RowForm& form, std::string& out,
                std::size_t& bad_bytes);

// Makes the rows of the books `numbers` names, stretch by stretch on
// several threads, each with its own reader, and hands them to write in
// order, holding a few stretches at most (two more than there are threads).
class RowMaker {
 public:
  // taken, when given, is called on a thread as it takes a stretch, before
  // it makes its rows.
  RowMaker(const DataPaths& paths, const std::vector<int32_t>& numbers,
           const KeywordTable& keywords, const RowForm& form, unsigned threads,
           int32_t stretch_books = kStretchBooks, std::function<void(int64_t)> taken = {});
  ~RowMaker();
  RowMaker(const RowMaker&) = delete;
  RowMaker& operator=(const RowMaker&) = delete;

  // The rows of the next stretch into text; false when they could not be
  // made (the record files could not be read) or there are none left.
  bool Next(std::string& text);
  // Once every stretch has been handed out: the bytes that formed no
  // character, in all of them.
  std::size_t Finish();

 private:
  struct Slot {
    std::string text;
    int64_t stretch = -1;  // whose rows it holds; -1: free
    bool ok = true;
  };

  void Join();
  void Work();

  const DataPaths& paths_;
  const std::vector<int32_t>& numbers_;
  const int64_t count_;
  const KeywordTable& keywords_;
  const RowForm form_;
  const int32_t stretch_books_;
  const int64_t stretches_;
  const std::function<void(int64_t)> taken_;
  std::vector<Slot> slots_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable ready_, free_;
  int64_t next_ = 0;     // the next stretch a thread takes
  int64_t written_ = 0;  // the next stretch handed out
  bool stop_ = false;
  std::size_t bad_bytes_ = 0;
};

}  // namespace tomel
