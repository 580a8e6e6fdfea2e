#pragma once
// One face for every text of the program. Its texts mix kanji, kana and half-width
// katakana ("ﾀｲﾑｱｳﾄ!", "ｻｰﾋﾞｽNG!"): in the platform's default face, which has none of
// them, each line was drawn in whatever fallback face matched its first characters, so
// some list lines (their time stamps included) came out smaller than the others.

#include <QString>

// The Japanese faces the setup installs (Debian package fonts-ipafont-gothic), the
// proportional one first.
inline const char* const kJapaneseFaces[] = {"IPAPGothic", "IPAGothic"};

// Makes the first of those faces that is installed the application's font, at the
// application's own size. Returns its family, or "" when none is installed: the
// platform's face then stays, with Qt's usual fallback for the characters it lacks.
QString UseJapaneseFace();
