#pragma once
// Reading one value from a settings (.ini) file the way the installation's files are
// written: "[section]" lines, "key=value" lines, section and key names compared without
// regard to case, the first match wins, the value's outer blanks and one pair of enclosing
// quotes removed, lines starting with ";" ignored. The file is in CP932 (as written on a
// Japanese Windows system) or, when it is valid UTF-8 throughout or starts with a UTF-8
// byte order mark, in UTF-8 (as an editor here writes it); it is read afresh on every
// call; a missing file or key reads as "".

#include <QString>

// At most bufferBytes - 1 bytes of the value, in the file's encoding, count (cut at a
// character boundary).
QString ReadIniString(const QString& path, const QString& section, const QString& key, int bufferBytes = 1024);
