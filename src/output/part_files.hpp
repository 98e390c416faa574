// Files written under a temporary name until they are renamed to their own (and the directories
// made for them): a SIGINT, SIGTERM or SIGHUP that ends the process removes every one still
// watched, newest first, then ends it by that signal as
// it would have. A signal whose action was not the default one (ignored, as under nohup or in a
// background job) keeps its action.
//
// The signal may reach any thread, the hazard's idle workers included, so the handler reads only
// a list that is never freed and flags that are atomic. While a PartsHeld lives, a signal is
// noted instead and acted on when it goes: a renaming of several files is finished (or undone)
// before the process ends.
#pragma once

#include <string>

struct PartWatch;  // one file watched

// Watches `path` (which may not exist yet: it is watched before it is created). Installs the
// handlers the first time.
PartWatch* watch_part_file(const std::string& path);
// Watches the directory `path`, before it is made, for the files watched after it: a signal
// removes it once they are removed, when that leaves it empty.
PartWatch* watch_part_dir(const std::string& path);
// The file is renamed or removed: a signal leaves it alone.
void stop_watching(PartWatch* watch);
// Removes every file still watched, as a signal does, for a process that ends otherwise (its
// memory gone). Safe in any thread and in a signal handler.
void remove_watched_part_files();

// Holds SIGINT, SIGTERM and SIGHUP back for its life; one that came meanwhile is acted on when it
// goes.
struct PartsHeld {
  PartsHeld();
  ~PartsHeld();
  PartsHeld(const PartsHeld&) = delete;
  PartsHeld& operator=(const PartsHeld&) = delete;
};
