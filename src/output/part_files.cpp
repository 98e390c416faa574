#include "output/part_files.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

struct PartWatch {
  char* path;
  bool directory;  // removed with rmdir, else with unlink
  std::atomic<bool> live;
  PartWatch* next;
};

namespace {

// Every file ever watched, newest first. Entries are never freed, so a handler running on
// another thread never reads a freed one; a process watches a few dozen files at most.
std::atomic<PartWatch*> watched{nullptr};
std::atomic<int> holding{0};   // PartsHeld objects alive
std::atomic<int> held_back{0};  // the signal that came while they were
std::atomic<bool> installed{false};

const int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

void remove_watched_and_end(int sig) {
  remove_watched_part_files();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered once the handler returns, and acted on as the default
}

void on_signal(int sig) {
  if (holding.load() > 0) {
    held_back.store(sig);
    return;
  }
  remove_watched_and_end(sig);
}

// Takes the signals whose action is the default one.
void install() {
  if (installed.exchange(true)) return;
  for (int sig : SIGNALS) {
    struct sigaction now;
    if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
    struct sigaction take = {};
    take.sa_handler = on_signal;
    take.sa_flags = SA_RESTART;
    sigemptyset(&take.sa_mask);
    for (int other : SIGNALS) sigaddset(&take.sa_mask, other);
    sigaction(sig, &take, nullptr);
  }
}

PartWatch* watch(const std::string& path, bool directory) {
  install();
  PartWatch* w = new PartWatch;
  w->path = new char[path.size() + 1];
  memcpy(w->path, path.c_str(), path.size() + 1);
  w->directory = directory;
  w->live.store(true);
  w->next = watched.load();
  while (!watched.compare_exchange_weak(w->next, w)) {
  }
  return w;
}

}  // namespace

PartWatch* watch_part_file(const std::string& path) { return watch(path, false); }

PartWatch* watch_part_dir(const std::string& path) { return watch(path, true); }

void remove_watched_part_files() {
  for (PartWatch* w = watched.load(); w != nullptr; w = w->next)
    if (w->live.load()) (void)(w->directory ? rmdir(w->path) : unlink(w->path));
}

void stop_watching(PartWatch* watch) {
  if (watch != nullptr) watch->live.store(false);
}

PartsHeld::PartsHeld() { holding.fetch_add(1); }

PartsHeld::~PartsHeld() {
  if (holding.fetch_sub(1) != 1) return;
  const int sig = held_back.exchange(0);
  if (sig != 0) remove_watched_and_end(sig);
}
