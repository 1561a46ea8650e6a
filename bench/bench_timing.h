// Timing shared by the benches that race rmx against libjpeg-turbo in one process.
//
// Each call is timed by the processor time of the calling thread: on a shared
// machine the time the process waits for a core would otherwise land on whichever
// library ran then. The two sides take turns call by call (which goes first
// alternates), so that clock changes and cache state hit both alike.
#pragma once

#include <algorithm>
#include <ctime>
#include <vector>

namespace bench {

// Seconds of processor time the calling thread has used.
inline double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The median times of `turns` calls of each side.
struct MEDIANS {
  double rmx;
  double tj;
  double ratio;  // the median of the turns' time ratios, libjpeg-turbo over rmx
};

template <typename Rmx, typename Tj>
MEDIANS takeTurns(int turns, Rmx rmxCall, Tj tjCall) {
  std::vector<double> rmx_times, tj_times;
  for (int t = 0; t < turns; ++t) {
    const bool rmx_first = (t & 1) == 0;
    for (int k = 0; k < 2; ++k) {
      const double start = threadSeconds();
      if ((k == 0) == rmx_first) {
        rmxCall();
        rmx_times.push_back(threadSeconds() - start);
      } else {
        tjCall();
        tj_times.push_back(threadSeconds() - start);
      }
    }
  }
  std::vector<double> ratios;
  for (size_t t = 0; t < rmx_times.size(); ++t) ratios.push_back(tj_times[t] / rmx_times[t]);
  return {median(rmx_times), median(tj_times), median(ratios)};
}

// Enough calls per timed turn that a turn lasts about `seconds`, given the time of
// one call: the thread clock's resolution and the cost of reading it then vanish
// from rows of microsecond calls. 1 for calls that already last that long.
inline int callsPerTurn(double secondsPerCall, double seconds = 2e-3) {
  if (!(secondsPerCall > 0)) return 1;
  const double calls = seconds / secondsPerCall;
  return calls < 1 ? 1 : calls > 100000 ? 100000 : static_cast<int>(calls);
}

}  // namespace bench
