// The cells of a list read from the data set a block of rows at a time, the few
// blocks used last kept: a grid that shows a page asks the same block for each of
// its cells, and scrolling back finds the page it came from.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace tallymar::grid {

class CellBlocks {
 public:
  CellBlocks(int64_t blockRows, size_t kept) : blockRows_(blockRows), kept_(kept) {}

  int64_t blockRows() const { return blockRows_; }

  // The cells of the block that holds `row`, row by row; `read(first, cells)` reads
  // the block that begins at row `first` where it is not kept. Not thread-safe: its
  // owner holds its lock.
  const std::vector<std::string>& cellsOf(int64_t row,
                                          const std::function<void(int64_t first, std::vector<std::string>& cells)>& read) {
    const int64_t index = row / blockRows_;
    for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
      if (it->index != index) continue;
      blocks_.splice(blocks_.begin(), blocks_, it);
      return blocks_.front().cells;
    }
    Block fresh;
    fresh.index = index;
    read(index * blockRows_, fresh.cells);
    ++read_;
    blocks_.push_front(std::move(fresh));
    if (blocks_.size() > kept_) blocks_.pop_back();
    return blocks_.front().cells;
  }

  void clear() { blocks_.clear(); }
  // How many blocks were read from the data set so far.
  int64_t blocksRead() const { return read_.load(); }

 private:
  struct Block {
    int64_t index = 0;
    std::vector<std::string> cells;
  };
  int64_t blockRows_;
  size_t kept_;
  std::list<Block> blocks_;  // the most recently used first
  std::atomic<int64_t> read_{0};
};

}  // namespace tallymar::grid
