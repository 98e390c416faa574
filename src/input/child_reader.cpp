#include "input/child_reader.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <ctime>

#include "core/alloc.hpp"

namespace {

// What a child sends before its reply: one of these, then the reply's length (8 bytes).
constexpr char TAG_READ = 'R', TAG_REFUSED = 'F', TAG_NO_MEMORY = 'M';
constexpr size_t FRAME_HEAD = 9;
// The most of a child's standard error that is kept: a reader's refusal is one line.
constexpr size_t MOST_MESSAGES = 1 << 20;

double now_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Writes all of `data` to `fd`; on a socket without SIGPIPE when the other end is gone.
// Returns STATUS_FAILED, with nothing written, when the other end is gone or the write fails.
Status write_all(int fd, const char* data, size_t size, bool socket) {
  while (size > 0) {
    ssize_t n = socket ? send(fd, data, size, MSG_NOSIGNAL) : write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return STATUS_FAILED;
    data += n;
    size -= (size_t)n;
  }
  return STATUS_OK;
}

// How a wait for, or a read of, a descriptor ended.
enum Reading {
  READ_WHOLE,      // ready to read, or all read
  READ_LATE,       // the deadline passed first
  READ_FAILED,     // the descriptor failed, or ended short of what was asked
  READ_NO_MEMORY,  // what was read could not be held
};

// Waits until `fd` can be read or `deadline` passes.
Reading wait_readable(int fd, double deadline) {
  for (;;) {
    const double left = deadline - now_seconds();
    if (left <= 0.0) return READ_LATE;
    pollfd p = {fd, POLLIN, 0};
    int r = poll(&p, 1, left > 86400.0 ? 86400000 : (int)std::ceil(left * 1000.0));
    if (r > 0) return READ_WHOLE;
    if (r < 0 && errno != EINTR) return READ_FAILED;
  }
}

// Appends to `out` what `fd` holds up to its end, or up to the deadline or an error; with
// `exactly` above 0, stops once `out` holds that many bytes.
Reading read_until(int fd, double deadline, std::string& out, size_t exactly = 0) {
  constexpr size_t CHUNK = 1 << 20;
  while (exactly == 0 || out.size() < exactly) {
    const Reading ready = wait_readable(fd, deadline);
    if (ready != READ_WHOLE) return ready;
    const size_t had = out.size();
    const size_t want = exactly == 0 ? CHUNK : std::min(CHUNK, exactly - had);
    if (within_memory([&] { out.resize(had + want); }) != STATUS_OK) return READ_NO_MEMORY;
    ssize_t n = read(fd, &out[had], want);
    out.resize(had + (n > 0 ? (size_t)n : 0));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return READ_FAILED;
    if (n == 0) return exactly == 0 ? READ_WHOLE : READ_FAILED;
  }
  return READ_WHOLE;
}

void put_u64(std::string& s, uint64_t v) { s.append((const char*)&v, sizeof v); }
uint64_t get_u64(const std::string& s, size_t at) {
  uint64_t v;
  memcpy(&v, s.data() + at, sizeof v);
  return v;
}

// The child: runs the job with its standard error in `capture`, sends the frame, ends.
[[noreturn]] void run_job_here(ChildJob job, const std::string& request, int reply_fd, int capture,
                               pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // it never outlives the process that waits for it
  if (getppid() != parent) _exit(127);
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  if (capture >= 0) dup2(capture, 2);
  std::string reply;
  char tag = TAG_NO_MEMORY;
  // The job's boundary: a job whose memory cannot be had says so to the parent, which writes
  // the reader's one line.
  (void)within_memory([&] { tag = job(request, reply) == STATUS_OK ? TAG_READ : TAG_REFUSED; });
  char head[FRAME_HEAD];
  head[0] = tag;
  const uint64_t length = tag == TAG_READ ? reply.size() : 0;
  memcpy(head + 1, &length, sizeof length);
  const bool sent = write_all(reply_fd, head, FRAME_HEAD, false) == STATUS_OK &&
                    write_all(reply_fd, reply.data(), (size_t)length, false) == STATUS_OK;
  _exit(sent ? 0 : 1);
}

// Waits for `pid` until `deadline`, killing it then. Returns its wait status; *late when killed.
int reap(pid_t pid, double deadline, bool* late) {
  int status = 0;
  // A child that has sent its result ends within microseconds: look often at first.
  for (useconds_t pause = 20;; pause = std::min<useconds_t>(2 * pause, 5000)) {
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) return status;
    if (got < 0 && errno != EINTR) return 0;
    if (now_seconds() >= deadline) break;
    usleep(pause);
  }
  *late = true;
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// What the child wrote on standard error, from the start of `capture`.
std::string captured(int capture) {
  std::string text;
  if (capture < 0 || lseek(capture, 0, SEEK_SET) != 0) return text;
  char buffer[4096];
  ssize_t n;
  while (text.size() < MOST_MESSAGES && (n = read(capture, buffer, sizeof buffer)) > 0)
    text.append(buffer, (size_t)n);
  return text;
}

// The outcome from the child's frame and its end.
void settle_outcome(ChildOutcome& o, std::string& frame, Reading got, bool late, int status) {
  if (got == READ_LATE || late) {
    o.end = CHILD_TIMED_OUT;
  } else if (got == READ_NO_MEMORY) {
    o.end = CHILD_NO_MEMORY;
  } else if (WIFSIGNALED(status)) {
    o.end = CHILD_SIGNAL;
    o.code = WTERMSIG(status);
  } else if (got == READ_WHOLE && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
             frame.size() >= FRAME_HEAD &&
             get_u64(frame, 1) == frame.size() - FRAME_HEAD) {
    o.end = frame[0] == TAG_READ ? CHILD_READ : frame[0] == TAG_REFUSED ? CHILD_REFUSED : CHILD_NO_MEMORY;
    if (o.end == CHILD_READ) o.reply = frame.erase(0, FRAME_HEAD);
  } else {
    o.end = CHILD_EXIT;
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
  }
}

// Forks the child of `job` and waits for it, at most `seconds`.
ChildOutcome fork_job(ChildJob job, const std::string& request, double seconds) {
  ChildOutcome o;
  o.seconds = seconds;
  const int capture = memfd_create("vulmar-reader-messages", MFD_CLOEXEC);  // -1: not caught
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    o.code = errno;
    if (capture >= 0) close(capture);
    return o;
  }
  fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);  // fewer turns for a big result; the default else
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    run_job_here(job, request, fds[1], capture, parent);
  }
  const int fork_error = errno;
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    if (capture >= 0) close(capture);
    o.code = fork_error;
    return o;
  }
  const double deadline = now_seconds() + seconds;
  std::string frame;
  const Reading got = read_until(fds[0], deadline, frame);
  if (got == READ_NO_MEMORY) std::string().swap(frame);
  close(fds[0]);
  bool late = false;
  if (got != READ_WHOLE) kill(pid, SIGKILL);
  const int status = reap(pid, got == READ_WHOLE ? deadline : now_seconds() + 60.0, &late);
  if (got != READ_WHOLE) late = got == READ_LATE;
  o.messages = captured(capture);
  if (capture >= 0) close(capture);
  settle_outcome(o, frame, got, late, status);
  return o;
}

// The outcome as bytes, between the host and the process that asked, and back.
std::string outcome_bytes(const ChildOutcome& o) {
  std::string s;
  put_u64(s, (uint64_t)o.end);
  put_u64(s, (uint64_t)(int64_t)o.code);
  put_u64(s, o.reply.size());
  put_u64(s, o.messages.size());
  return s + o.reply + o.messages;
}

// The host: forks each job it is sent and sends back its outcome, until the socket closes.
[[noreturn]] void serve_jobs(int socket) {
  for (;;) {
    std::string head;
    if (read_until(socket, INFINITY, head, 32) != READ_WHOLE) _exit(0);
    ChildJob job;
    memcpy(&job, head.data(), sizeof job);
    double seconds;
    memcpy(&seconds, head.data() + 8, sizeof seconds);
    const uint64_t length = get_u64(head, 16);
    std::string request;
    if (length > 0 && read_until(socket, INFINITY, request, length) != READ_WHOLE) _exit(0);
    ChildOutcome o = fork_job(job, request, seconds);
    const std::string bytes = outcome_bytes(o);
    if (write_all(socket, bytes.data(), bytes.size(), true) != STATUS_OK) _exit(0);
  }
}

// Asks the host to run the job; a host that does not answer is ended, and the job taken as
// not started.
ChildOutcome job_through_host(ReaderHost& host, ChildJob job, const std::string& request, double seconds) {
  ChildOutcome o;
  o.seconds = seconds;
  std::string head(32, '\0');
  memcpy(&head[0], &job, sizeof job);
  memcpy(&head[8], &seconds, sizeof seconds);
  const uint64_t length = request.size();
  memcpy(&head[16], &length, sizeof length);
  std::string answer;
  // The host kills its child at the limit: a little longer here covers its own work.
  const double deadline = now_seconds() + seconds + 30.0;
  Reading got = READ_FAILED;
  if (write_all(host.socket, head.data(), head.size(), true) == STATUS_OK &&
      write_all(host.socket, request.data(), request.size(), true) == STATUS_OK &&
      (got = read_until(host.socket, deadline, answer, 32)) == READ_WHOLE) {
    const uint64_t sizes = get_u64(answer, 16) + get_u64(answer, 24);
    if ((got = read_until(host.socket, deadline, answer, 32 + sizes)) == READ_WHOLE) {
      o.end = (ChildEnd)get_u64(answer, 0);
      o.code = (int)(int64_t)get_u64(answer, 8);
      o.reply = answer.substr(32, get_u64(answer, 16));
      o.messages = answer.substr(32 + o.reply.size());
      return o;
    }
  }
  // An answer that cannot be held leaves the rest of it in the socket: the host goes too.
  kill(host.pid, SIGKILL);
  stop_reader_host(host);
  host.start_error = EPIPE;
  o.end = got == READ_NO_MEMORY ? CHILD_NO_MEMORY : CHILD_NOT_STARTED;
  o.code = got == READ_NO_MEMORY ? 0 : EPIPE;
  return o;
}

}  // namespace

Status start_reader_host(ReaderHost& host) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    host.start_error = errno;
    return STATUS_FAILED;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);
    serve_jobs(ends[1]);
  }
  const int fork_error = errno;
  close(ends[1]);
  if (pid < 0) {
    close(ends[0]);
    host.start_error = fork_error;
    return STATUS_FAILED;
  }
  host.pid = pid;
  host.socket = ends[0];
  host.start_error = 0;
  return STATUS_OK;
}

void stop_reader_host(ReaderHost& host) {
  if (host.pid < 0) return;
  close(host.socket);
  host.socket = -1;
  int status;
  while (waitpid(host.pid, &status, 0) < 0 && errno == EINTR) {
  }
  host.pid = -1;
}

ChildOutcome run_in_child(ChildJob job, const std::string& request, double seconds, ReaderHost* host) {
  ChildOutcome o;
  const Status had = within_memory([&] {
    if (host == nullptr) {
      o = fork_job(job, request, seconds);
    } else if (host->pid < 0) {
      o.code = host->start_error != 0 ? host->start_error : ECHILD;
    } else {
      o = job_through_host(*host, job, request, seconds);
    }
  });
  if (had != STATUS_OK) {
    o = ChildOutcome();
    o.end = CHILD_NO_MEMORY;
  }
  return o;
}

Status report_child_failure(const char* kind, const char* path, const char* library,
                            const ChildOutcome& o) {
  char why[256];
  switch (o.end) {
    case CHILD_SIGNAL:
      snprintf(why, sizeof why, "the %s library failed on it (signal %d); the file may be corrupt",
               library, o.code);
      break;
    case CHILD_EXIT:
      snprintf(why, sizeof why, "the %s library failed on it (exit status %d); the file may be corrupt",
               library, o.code);
      break;
    case CHILD_TIMED_OUT:
      snprintf(why, sizeof why, "the %s library did not finish with it within %.0f s; the file may be "
               "corrupt", library, o.seconds);
      break;
    case CHILD_NO_MEMORY:
      snprintf(why, sizeof why, "reading it needs more memory than there is");
      break;
    default:
      snprintf(why, sizeof why, "no process could be started to read it:[%s]", strerror(o.code));
      break;
  }
  fprintf(stderr, "%s=[%s] could not be read: %s. Exiting.\n", kind, path, why);
  return STATUS_FAILED;
}
