// Numbered messages "t<thread> m<number>" as tests log them from several threads, and the check
// that a log file holds every one of them once, each thread's in its order.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace numbered {

inline constexpr std::size_t kTextColumn = 33;  // after the time and the level column

// The lines of a log file that carry numbered messages have all of 0 to nEach - 1 of each of
// nThreads threads, once each, in order; other lines are let be.
inline ::testing::AssertionResult HasEveryMessageOnce(const std::string& strContent, int nThreads,
                                                      int nEach) {
  std::vector<int> nNext(static_cast<std::size_t>(nThreads), 0);
  std::istringstream in(strContent);
  for (std::string strLine; std::getline(in, strLine);) {
    if (strLine.size() <= kTextColumn) continue;
    int nThread = -1, nNumber = -1;
    char chEnd = 0;
    if (std::sscanf(strLine.c_str() + kTextColumn, "t%d m%d%c", &nThread, &nNumber, &chEnd) != 3 ||
        chEnd != '\r' || nThread < 0 || nThread >= nThreads) {
      continue;
    }
    int& nExpected = nNext[static_cast<std::size_t>(nThread)];
    if (nNumber != nExpected) {
      return ::testing::AssertionFailure() << "thread " << nThread << ": message " << nNumber
                                           << " where " << nExpected << " was due";
    }
    ++nExpected;
  }
  for (int t = 0; t < nThreads; ++t) {
    if (nNext[static_cast<std::size_t>(t)] != nEach) {
      return ::testing::AssertionFailure() << "thread " << t << ": " << nNext[static_cast<std::size_t>(t)]
                                           << " of " << nEach << " messages in the file";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace numbered
