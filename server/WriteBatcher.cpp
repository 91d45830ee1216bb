/*
 * Requests from any thread are queued under mutex_ in three deques, and wake_ is signalled; one
 * thread, started in the constructor, runs Loop and alone calls the store. Each round it takes up
 * to kMostInOneWrite tokens, as many records and the front job, then drops the lock while writing
 * so new requests can queue meanwhile. Tokens and records wait past timeout_ are failed first; the
 * rest are grouped by equal expiry or time, one store call per group. A job that wants more steps
 * goes back to the end of the queue, so batches that arrived during its step are written first.
 */
#include "WriteBatcher.h"

#include <algorithm>
#include <optional>

#include "Log.h"

namespace scores {
namespace {

// Up to `most` of the oldest waiting, taken off the queue.
template <class Item>
std::vector<Item> Take(std::deque<Item>& waiting, size_t most) {
  // With fewer than `most` waiting, all are taken; an empty deque yields an empty vector.
  const auto end = waiting.begin() + long(std::min(waiting.size(), most));
  std::vector<Item> taken(std::make_move_iterator(waiting.begin()), std::make_move_iterator(end));
  waiting.erase(waiting.begin(), end);
  return taken;
}

}  // namespace

WriteBatcher::WriteBatcher(ScoreStore& store, std::chrono::milliseconds timeout)
    : store_(store), timeout_(timeout), thread_([this] { Loop(); }) {}

WriteBatcher::~WriteBatcher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so the loop cannot miss it between its check and its wait.
    stopping_ = true;
  }
  wake_.notify_one();
  // Loop returns only after every queue is empty, so join waits until waiting tokens and records
  // are written and jobs are ended.
  thread_.join();
}

void WriteBatcher::AddToken(std::string token, std::string key, int64_t expires, TokenDone done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tokens_.push_back({std::move(token), std::move(key), expires, std::move(done), Clock::now()});
  }
  wake_.notify_one();
}

void WriteBatcher::StoreRecord(ScoreStore::Submitted submission, int64_t now, RecordDone done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back({std::move(submission), now, std::move(done), Clock::now()});
  }
  wake_.notify_one();
}

void WriteBatcher::RunJob(Step step, JobDone done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back({std::move(step), std::move(done)});
  }
  wake_.notify_one();
}

// Each round: the tokens waiting, the records waiting, and one step of the first job.
void WriteBatcher::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The predicate guards against spurious wakeups and against a notify sent before the wait
    // began.
    wake_.wait(lock, [this] { return stopping_ || !tokens_.empty() || !records_.empty() || !jobs_.empty(); });
    if (tokens_.empty() && records_.empty() && jobs_.empty()) return;  // stopping, and nothing waits
    std::vector<Token> tokens = Take(tokens_, kMostInOneWrite);
    std::vector<Record> records = Take(records_, kMostInOneWrite);
    std::optional<Job> job;
    if (!jobs_.empty()) {
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Read under the lock; the steps below run unlocked.
    const bool stopping = stopping_;
    lock.unlock();
    if (!tokens.empty()) WriteTokens(tokens);
    if (!records.empty()) WriteRecords(records);
    // Once stopping, jobs not yet begun end with an empty error instead of running a step.
    if (job && stopping)
      job->Done(nullptr);
    else if (job)
      RunStep(*job);
    lock.lock();
  }
}

void WriteBatcher::RunStep(Job& job) {
  bool more = false;
  std::exception_ptr error;
  try {
    more = job.Next();
  } catch (...) {
    error = std::current_exception();
  }
  // A step that threw leaves more false, so a failed job is never queued again.
  if (more) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopping_) {
      jobs_.push_back(std::move(job));
      return;
    }
  }
  job.Done(error);
}

namespace {

// Fails what waited in the queue past `timeout` and leaves the rest, in their order.
template <class Item, class Fail>
void DropOverdue(std::vector<Item>& items, std::chrono::milliseconds timeout, Fail fail) {
  const auto late = std::chrono::steady_clock::now() - timeout;
  // Items are queued oldest first, so if the front is in time, all are. With a 1000 ms timeout, an
  // item queued 1500 ms ago has Since < late and fails.
  if (items.empty() || items.front().Since >= late) return;  // the oldest came first
  const auto error =
      std::make_exception_ptr(StoreError("waited longer than the store's timeout for the writes before it to end"));
  const auto kept =
      std::stable_partition(items.begin(), items.end(), [late](const Item& i) { return i.Since >= late; });
  for (auto it = kept; it != items.end(); ++it) fail(*it, error);
  items.erase(kept, items.end());
}

}  // namespace

void WriteBatcher::WriteTokens(std::vector<Token>& tokens) {
  DropOverdue(tokens, timeout_, [](Token& t, std::exception_ptr error) { t.Done(error); });
  // Tokens of one batch share their expiry to the second, mostly; a write per expiry.
  for (size_t start = 0; start < tokens.size();) {
    size_t end = start;
    std::vector<ScoreStore::NewToken> added;
    // Only neighbours with equal expiry join one write: expiries 100, 100, 101 give two writes, of
    // two tokens and of one.
    for (; end < tokens.size() && tokens[end].Expires == tokens[start].Expires; ++end)
      added.push_back({std::move(tokens[end].Text), std::move(tokens[end].Key)});
    std::exception_ptr error;
    bool trimDue = false;
    try {
      trimDue = store_.InsertTokens(added, tokens[start].Expires);
    } catch (...) {
      error = std::current_exception();
    }
    for (size_t i = start; i < end; ++i) tokens[i].Done(error);
    // The trim is a job of its own: the checks above have their answer already.
    if (trimDue)
      RunJob(
          [this] {
            store_.TrimTokens();
            return false;
          },
          [](std::exception_ptr failed) {
            if (!failed) return;
            try {
              std::rethrow_exception(failed);
            } catch (const std::exception& e) {
              LogStore(std::string("the token table's trim failed: ") + e.what());
            } catch (...) {
              LogStore("the token table's trim failed");
            }
          });
    start = end;
  }
}

void WriteBatcher::WriteRecords(std::vector<Record>& records) {
  DropOverdue(records, timeout_, [](Record& r, std::exception_ptr error) { r.Done(TokenUse::Unknown, error); });
  for (size_t start = 0; start < records.size();) {
    size_t end = start;
    std::vector<ScoreStore::Submitted> submissions;
    while (end < records.size() && records[end].Now == records[start].Now)
      submissions.push_back(std::move(records[end++].Submission));
    std::vector<TokenUse> uses;
    std::exception_ptr error;
    try {
      uses = store_.StoreRecords(submissions, records[start].Now);
    } catch (...) {
      error = std::current_exception();
    }
    // The result is read by position, record i getting uses[i - start]; after a failure every
    // record in the group gets Unknown with the error.
    for (size_t i = start; i < end; ++i) records[i].Done(error ? TokenUse::Unknown : uses[i - start], error);
    start = end;
  }
}

}  // namespace scores
