// A limit on how often one client may make one kind of request: a bucket per client key that
// holds up to `perMinute` requests and refills at that many a minute. The server keeps two,
// one for checks (--check-rate-limit), so a flood of them cannot make tokens without end,
// and one for submissions (--rate-limit).
#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace scores {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // perMinute 0: every request is allowed.
  explicit RateLimiter(int perMinute) : per_minute_(perMinute) {}

  // Takes one request from the client key's bucket; false when it is empty. `retryAfter` is
  // then set to the seconds until the next one is allowed.
  bool Allow(const std::string& key, Clock::time_point now, int& retryAfter);
  bool Allow(const std::string& key, int& retryAfter) { return Allow(key, Clock::now(), retryAfter); }

 private:
  struct Bucket {
    double Tokens;
    Clock::time_point Updated;
  };
  // Forgets buckets that have filled up again, which hold nothing worth keeping.
  void Prune(Clock::time_point now);

  // The keys kept before full buckets are dropped, so a flood of keys cannot grow the table
  // without bound.
  static constexpr size_t kPruneAt = 65536;

  const int per_minute_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace scores
