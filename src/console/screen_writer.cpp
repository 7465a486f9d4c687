#include "console/screen_writer.h"

#include <string_view>
#include <utility>

namespace tomel {
namespace {

// Unchanged cells of the same colour between two changed ones are written
// again when there are at most this many: cheaper than a cursor move.
constexpr int kMaxGap = 3;

constexpr int kReverseAttribute = 2;

// A cell the terminal cannot be showing: after a clear on a terminal that
// clears in its default colours, every cell is drawn.
RenderedCell UnknownCell() {
  RenderedCell cell;
  cell.glyph = 0;
  return cell;
}

bool IsBlank(const RenderedCell& cell) { return cell.glyph == U' ' && !cell.wide && !cell.covered; }

// The parameters of a lone select-graphic-rendition sequence (ESC [ p m,
// p digits and ';'), or false for anything else.
bool SgrParameters(std::string_view s, std::string_view& parameters) {
  if (s.size() < 4 || s[0] != '\033' || s[1] != '[' || s.back() != 'm') return false;
  parameters = s.substr(2, s.size() - 3);
  for (char c : parameters) {
    if (!((c >= '0' && c <= '9') || c == ';')) return false;
  }
  return !parameters.empty();
}

// Appends a control string; two renditions in a row become one sequence
// (ESC [ 7 m ESC [ 3 3 m is ESC [ 7 ; 3 3 m). `last` is where the rendition
// just appended begins, npos when there is none.
void AppendRendition(std::string& out, const std::string& piece, std::size_t& last) {
  std::string_view now, before;
  if (SgrParameters(piece, now) && last != std::string::npos &&
      SgrParameters(std::string_view(out).substr(last), before)) {
    out.back() = ';';
    out.append(now);
    out += 'm';
    return;
  }
  last = SgrParameters(piece, now) ? out.size() : std::string::npos;
  out += piece;
}

}  // namespace

bool EndsAllAttributes(std::string_view control) {
  for (std::size_t at = control.find("\033["); at != std::string_view::npos;
       at = control.find("\033[", at + 2)) {
    std::size_t end = at + 2;
    while (end < control.size() &&
           ((control[end] >= '0' && control[end] <= '9') || control[end] == ';')) {
      ++end;
    }
    if (end >= control.size() || control[end] != 'm') continue;
    // The parameters in turn; an empty one is 0. The colour of 38 and 48
    // (5;n or 2;r;g;b) is no parameter of its own.
    std::string_view parameters = control.substr(at + 2, end - at - 2);
    std::vector<int> values{0};
    for (char c : parameters) {
      if (c == ';') {
        values.push_back(0);
      } else {
        values.back() = values.back() * 10 + (c - '0');
      }
    }
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (values[k] == 0) return true;
      if ((values[k] == 38 || values[k] == 48) && k + 1 < values.size()) {
        k += values[k + 1] == 5 ? 2 : values[k + 1] == 2 ? 4 : 0;
      }
    }
  }
  return false;
}

void AppendUtf8(char32_t ch, std::string& out) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

ScreenWriter::ScreenWriter(TerminalControls controls,
                           std::function<void(char32_t, std::string&)> encode)
    : controls_(std::move(controls)), encode_(std::move(encode)) {
  colors_ = !controls_.foreground[7].empty() && !controls_.background[0].empty();
  reverse_off_resets_ = EndsAllAttributes(controls_.reverse_off);
  normal_keeps_colors_ = colors_ && !EndsAllAttributes(controls_.normal);
}

void ScreenWriter::Invalidate() {
  valid_ = false;
  attributes_known_ = false;
  cursor_column_ = 0;
  cursor_visible_ = -1;
}

ScreenWriter::Attributes ScreenWriter::AttributesOf(const RenderedCell& cell) const {
  Attributes a;
  a.reverse = ((cell.color >> 8) & kReverseAttribute) != 0;
  if (colors_) {
    a.foreground = cell.color & 7;
    a.background = 0;
  } else {
    a.bold = !a.reverse && (cell.color & 7) != 7;  // titles and errors stand out without colours
  }
  return a;
}

// Every attribute off and the terminal's own colours.
void ScreenWriter::ResetAttributes(std::string& out) const {
  out += controls_.normal;
  if (normal_keeps_colors_) out += controls_.original_colors;
}

void ScreenWriter::SetAttributes(const Attributes& want, std::string& out) {
  if (attributes_known_ && attributes_ == want) return;
  std::size_t last = std::string::npos;
  auto put = [&](const std::string& piece) { AppendRendition(out, piece, last); };
  if (attributes_known_ && attributes_.reverse && !want.reverse && !controls_.reverse_off.empty() &&
      (reverse_off_resets_ || attributes_.bold == want.bold)) {
    put(controls_.reverse_off);
    // Where it ends everything, the colours are set again below.
    if (reverse_off_resets_) {
      attributes_ = Attributes{};
    } else {
      attributes_.reverse = false;
    }
  }
  bool reset = !attributes_known_ || (attributes_.reverse && !want.reverse) ||
               (attributes_.bold && !want.bold) ||
               (want.foreground < 0 && attributes_.foreground >= 0) ||
               (want.background < 0 && attributes_.background >= 0);
  if (reset) {
    std::string piece;
    ResetAttributes(piece);
    put(piece);
    attributes_ = Attributes{};
  }
  if (want.reverse && !attributes_.reverse) put(controls_.reverse);
  if (want.bold && !attributes_.bold) put(controls_.bold);
  if (want.foreground >= 0 && want.foreground != attributes_.foreground) {
    put(controls_.foreground[static_cast<std::size_t>(want.foreground)]);
  }
  if (want.background >= 0 && want.background != attributes_.background) {
    put(controls_.background[static_cast<std::size_t>(want.background)]);
  }
  attributes_ = want;
  attributes_known_ = true;
}

const std::string& ScreenWriter::CheapestMove(int column, int row) const {
  const std::string* best =
      &controls_.move_to[static_cast<std::size_t>((row - 1) * SCREEN_COLUMNS + column - 1)];
  if (cursor_column_ != 0 && cursor_row_ == row) {
    if (!controls_.to_column.empty()) {
      const std::string& c = controls_.to_column[static_cast<std::size_t>(column - 1)];
      if (c.size() < best->size()) best = &c;
    }
    int n = column - cursor_column_;
    if (n > 0 && static_cast<std::size_t>(n) < controls_.right.size() &&
        !controls_.right[static_cast<std::size_t>(n)].empty() &&
        controls_.right[static_cast<std::size_t>(n)].size() < best->size()) {
      best = &controls_.right[static_cast<std::size_t>(n)];
    }
  }
  return *best;
}

void ScreenWriter::MoveTo(int column, int row, std::string& out) {
  if (cursor_column_ == column && cursor_row_ == row) return;
  out += CheapestMove(column, row);
  cursor_column_ = column;
  cursor_row_ = row;
}

// The cheapest way to the first cell of a run: the move in `move`, and in
// `start` the cell the writing then begins at (before `first` when the
// unchanged cells before the run are written again). Returns what the move
// and those cells cost.
std::size_t ScreenWriter::Approach(const RenderedRow& cells, int row, int first, int& start,
                                   std::string& move) const {
  start = first;
  move.clear();
  if (cursor_column_ == first + 1 && cursor_row_ == row) return 0;
  move = CheapestMove(first + 1, row);
  // To the start of the row or of a row below, the carriage return (and a
  // move down), and the cells before the run written again.
  if (first == 0 || cursor_column_ == 0 || row < cursor_row_ || controls_.to_line_start.empty()) {
    return move.size();
  }
  const auto down = static_cast<std::size_t>(row - cursor_row_);
  if (down > 0 && (down >= controls_.down.size() || controls_.down[down].empty())) {
    return move.size();
  }
  std::string other = controls_.to_line_start + (down > 0 ? controls_.down[down] : "");
  std::size_t cost = other.size();
  const RenderedRow& have = shown_[static_cast<std::size_t>(row - 1)];
  const Attributes attributes = AttributesOf(cells[static_cast<std::size_t>(first)]);
  std::string glyphs;
  for (int j = 0; j < first; ++j) {
    const RenderedCell& cell = cells[static_cast<std::size_t>(j)];
    const RenderedCell& was = have[static_cast<std::size_t>(j)];
    if (cell.glyph != was.glyph || cell.wide != was.wide || cell.covered != was.covered ||
        !(AttributesOf(cell) == attributes) || !(AttributesOf(was) == attributes)) {
      return move.size();
    }
    if (!cell.covered) encode_(cell.glyph, glyphs);
    if (cost + glyphs.size() >= move.size()) return move.size();
  }
  start = 0;
  move = other;
  return cost + glyphs.size();
}

void ScreenWriter::WriteRun(const RenderedRow& cells, int row, int first, int end,
                            std::string& out) {
  std::string move;
  Approach(cells, row, first, first, move);
  out += move;
  cursor_column_ = first + 1;
  cursor_row_ = row;
  for (int j = first; j < end; ++j) {
    const RenderedCell& cell = cells[static_cast<std::size_t>(j)];
    shown_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(j)] = cell;
    if (cell.covered) continue;
    encode_(cell.glyph, out);
    cursor_column_ += cell.wide ? 2 : 1;
  }
  // Past the last column the cursor waits to wrap: where it is, is the
  // terminal's business.
  if (cursor_column_ > SCREEN_COLUMNS) cursor_column_ = 0;
}

void ScreenWriter::Update(const ScreenRows& rows, int column, int row, bool cursor_visible,
                          std::string& out) {
  if (!cursor_visible && cursor_visible_ != 0) {
    out += controls_.cursor_hidden;
    cursor_visible_ = 0;
  }
  const RenderedCell blank{};
  const Attributes blank_attributes = AttributesOf(blank);
  const bool clears_clean = !colors_ || controls_.clears_in_color;
  if (!valid_) {
    // A terminal that cannot clear its screen gets every cell written.
    const bool cleared = !controls_.clear_all.empty();
    SetAttributes(clears_clean ? blank_attributes : Attributes{}, out);
    out += controls_.clear_all;
    cursor_column_ = cleared ? 1 : 0;
    cursor_row_ = 1;
    for (RenderedRow& r : shown_) r.fill(cleared && clears_clean ? blank : UnknownCell());
    valid_ = true;
  }

  auto same = [&](const RenderedCell& a, const RenderedCell& b) {
    return a.glyph == b.glyph && a.wide == b.wide && a.covered == b.covered &&
           AttributesOf(a) == AttributesOf(b);
  };

  struct Run {
    int row, first, end;
    Attributes attributes;
    bool clear;  // clear to the end of the line from first
  };
  std::vector<Run> runs;
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
    const RenderedRow& want = rows[static_cast<std::size_t>(r - 1)];
    const RenderedRow& have = shown_[static_cast<std::size_t>(r - 1)];
    int limit = SCREEN_COLUMNS;
    if (r == SCREEN_ROWS && controls_.last_cell_scrolls) {
      limit = want[SCREEN_COLUMNS - 1].covered ? SCREEN_COLUMNS - 2 : SCREEN_COLUMNS - 1;
    }
    // A row that ends in blanks: a clear to its end where that is shorter
    // than writing the blanks that changed.
    int tail = SCREEN_COLUMNS;
    while (tail > 0 && IsBlank(want[static_cast<std::size_t>(tail - 1)]) &&
           AttributesOf(want[static_cast<std::size_t>(tail - 1)]) == blank_attributes) {
      --tail;
    }
    if (clears_clean && !controls_.clear_to_end.empty() && tail < SCREEN_COLUMNS) {
      int first_changed = -1;
      int changed = 0;
      for (int j = tail; j < SCREEN_COLUMNS; ++j) {
        if (same(want[static_cast<std::size_t>(j)], have[static_cast<std::size_t>(j)])) continue;
        if (first_changed < 0) first_changed = j;
        ++changed;
      }
      if (changed > static_cast<int>(controls_.clear_to_end.size())) {
        runs.push_back({r, first_changed, SCREEN_COLUMNS, blank_attributes, true});
        limit = std::min(limit, first_changed);
      }
    }
    for (int i = 0; i < limit;) {
      if (same(want[static_cast<std::size_t>(i)], have[static_cast<std::size_t>(i)])) {
        ++i;
        continue;
      }
      int first = i;
      if (want[static_cast<std::size_t>(first)].covered && first > 0) --first;
      const Attributes attributes = AttributesOf(want[static_cast<std::size_t>(first)]);
      int end = first;
      int gap = 0;
      for (int j = first; j < limit;) {
        const RenderedCell& cell = want[static_cast<std::size_t>(j)];
        int width = cell.wide && j + 1 < SCREEN_COLUMNS ? 2 : 1;
        if (j + width > limit || !(AttributesOf(cell) == attributes)) break;
        bool changed = false;
        for (int k = j; k < j + width; ++k) {
          if (!same(want[static_cast<std::size_t>(k)], have[static_cast<std::size_t>(k)])) {
            changed = true;
          }
        }
        if (changed) {
          end = j + width;
          gap = 0;
        } else if (++gap > kMaxGap) {
          break;
        }
        j += width;
      }
      if (end == first) end = first + 1;
      runs.push_back({r, first, end, attributes, false});
      i = end;
    }
  }

  // The runs in the colours the terminal holds first, then one colour
  // after another, each in screen order.
  std::vector<bool> done(runs.size(), false);
  for (std::size_t left = runs.size(); left > 0;) {
    std::size_t pick = runs.size();
    for (std::size_t k = 0; k < runs.size(); ++k) {
      if (done[k]) continue;
      if (pick == runs.size()) pick = k;
      if (attributes_known_ && runs[k].attributes == attributes_) {
        pick = k;
        break;
      }
    }
    const Attributes attributes = runs[pick].attributes;
    SetAttributes(attributes, out);
    // The runs of this colour, each time the one cheapest to reach.
    for (;;) {
      std::size_t k = runs.size();
      std::size_t cheapest = 0;
      for (std::size_t m = 0; m < runs.size(); ++m) {
        if (done[m] || !(runs[m].attributes == attributes)) continue;
        int start = 0;
        std::string move;
        std::size_t cost = Approach(rows[static_cast<std::size_t>(runs[m].row - 1)], runs[m].row,
                                    runs[m].first, start, move);
        if (k == runs.size() || cost < cheapest) {
          k = m;
          cheapest = cost;
        }
      }
      if (k == runs.size()) break;
      done[k] = true;
      --left;
      const Run& run = runs[k];
      if (run.clear) {
        MoveTo(run.first + 1, run.row, out);
        out += controls_.clear_to_end;
        for (int j = run.first; j < SCREEN_COLUMNS; ++j) {
          shown_[static_cast<std::size_t>(run.row - 1)][static_cast<std::size_t>(j)] = blank;
        }
      } else {
        WriteRun(rows[static_cast<std::size_t>(run.row - 1)], run.row, run.first, run.end, out);
      }
    }
  }

  // A cursor the terminal cannot hide rests where the screen has it.
  if (cursor_visible || controls_.cursor_hidden.empty()) MoveTo(column, row, out);
  if (cursor_visible) {
    if (cursor_visible_ != 1) {
      out += controls_.cursor_shown;
      cursor_visible_ = 1;
    }
  }
}

void ScreenWriter::Release(std::string& out) {
  ResetAttributes(out);
  out += controls_.move_to[0];
  Invalidate();
}

void ScreenWriter::Leave(std::string& out) {
  ResetAttributes(out);
  out += controls_.cursor_shown;
  attributes_known_ = false;
  cursor_visible_ = -1;
}

}  // namespace tomel
