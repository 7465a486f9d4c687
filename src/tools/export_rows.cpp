#include "tools/export_rows.h"

#include <algorithm>
#include <utility>

#include "tools/html_page.h"

namespace tomel {

bool AppendRows(CatalogueReader& reader, const std::vector<int32_t>& numbers, int64_t first,
                int64_t end, const KeywordTable& keywords, const RowForm& form, std::string& out,
                std::size_t& bad_bytes) {
  BookRow row;
  BookRecord book;
  for (int64_t i = first; i < end; ++i) {
    const int32_t n = numbers[static_cast<std::size_t>(i)];
    if (!reader.Book(n, book)) return false;
    MakeBookRow(book, n, keywords, form.encoding, row, bad_bytes);
    if (form.page_columns != nullptr)
      AppendPageRow(out, row, *form.page_columns);
    else if (form.json)
      AppendJsonRow(out, row, form.ascii_json);
    else if (form.excel)
      AppendSpreadsheetRow(out, row.values);
    else
      AppendCsvRow(out, row.values);
  }
  return true;
}

RowMaker::RowMaker(const DataPaths& paths, const std::vector<int32_t>& numbers,
                   const KeywordTable& keywords, const RowForm& form, unsigned threads,
                   int32_t stretch_books, std::function<void(int64_t)> taken)
    : paths_(paths),
      numbers_(numbers),
      count_(static_cast<int64_t>(numbers.size())),
      keywords_(keywords),
      form_(form),
      stretch_books_(stretch_books),
      stretches_((count_ + stretch_books - 1) / stretch_books),
      taken_(std::move(taken)),
      slots_(threads + 2) {
  for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { Work(); });
}

RowMaker::~RowMaker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  free_.notify_all();
  Join();
}

bool RowMaker::Next(std::string& text) {
  if (written_ >= stretches_) return false;
  Slot& slot = slots_[static_cast<std::size_t>(written_ % static_cast<int64_t>(slots_.size()))];
  bool ok;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return slot.stretch == written_; });
    text.swap(slot.text);
    ok = slot.ok;
    slot.stretch = -1;
    ++written_;
  }
  free_.notify_all();
  return ok;
}

std::size_t RowMaker::Finish() {
  Join();
  return bad_bytes_;
}

void RowMaker::Join() {
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
}

void RowMaker::Work() {
  CatalogueReader reader;
  std::string error, text;
  const bool opened = reader.Open(paths_, error);
  std::size_t bad = 0;
  for (;;) {
    int64_t k;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_ || next_ >= stretches_) break;
      k = next_++;
    }
    if (taken_) taken_(k);
    text.clear();
    const int64_t first = k * stretch_books_;
    const int64_t end = std::min<int64_t>(count_, (k + 1) * stretch_books_);
    const bool ok = opened && AppendRows(reader, numbers_, first, end, keywords_, form_, text, bad);
    Slot& slot = slots_[static_cast<std::size_t>(k % static_cast<int64_t>(slots_.size()))];
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The slot is this stretch's once the one before it in the slot
      // has been handed out; a later stretch must not take it first.
      free_.wait(lock, [&] {
        return stop_ || (slot.stretch == -1 && k < written_ + static_cast<int64_t>(slots_.size()));
      });
      if (stop_) break;
      slot.text.swap(text);
      slot.ok = ok;
      slot.stretch = k;
    }
    ready_.notify_all();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  bad_bytes_ += bad;
}

}  // namespace tomel
