#pragma once
// The database file the program loaded, known by its identity (device and inode) as well
// as by its path. A file deleted or moved away while the program runs is told as failed
// writes are told (a notice on the status bar, a line in the box at exit), once per load;
// the program's own writes (the status columns, the 稼動 mark, the exit backup and
// compaction) then stop, and a file that later stands at that path is left alone: it is
// someone else's until a load takes it.

#include <QString>

namespace loadeddb {

// A load has opened path: from now on its writes go to this very file. When the file
// loaded before had gone, the notice goes and the exit tells ReplacedText instead.
void Remember(const QString& path);
// Nothing is known as loaded (a test starting afresh); every write goes ahead.
void Forget();

// True while path may be written: it is not the loaded database's path, nothing was
// loaded, or the file there is still the one loaded. False, after telling it once, when
// that file was deleted or moved away (whatever now stands at the path).
bool Writable(const QString& path);

// What the operator is told: while the loaded file at path is gone, and at exit once a
// load has taken a file again (the writes in between were not made; those after it were).
QString GoneText(const QString& path);
QString ReplacedText(const QString& path);

}  // namespace loadeddb
